#include "tarnhold/app/add_url_sheet.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/look.h"
#include "tarnhold/web_address.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

constexpr int kSheetSpacing = 12;
constexpr int kSheetPadding = 20;

bool isBlank(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

std::optional<QUrl> AddURLSheet::parse(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text.at(begin))) ++begin;
  while (end > begin && isBlank(text.at(end - 1))) --end;
  const QString trimmed = text.mid(begin, end - begin);
  // The rule every opened address keeps, then Qt's strict reading (which also checks hosts and ports) for
  // the form it is stored in.
  if (!WebAddress::isValid(trimmed.toStdString())) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

std::string AddURLSheet::storedText(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

AddURLSheet::AddURLSheet(OnAdd onAdd, QWidget* parent) : QDialog(parent), onAdd_(std::move(onAdd)) {
  setObjectName("addURLSheet");
  setWindowTitle(QStringLiteral("Add URL"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(kWidth);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
  layout->setSpacing(kSheetSpacing);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QLabel* title = look::plainLabel("Add URL", this);
  title->setObjectName("sheetTitle");
  look::apply(title, look::TextStyle::headline);
  accessible::markHeading(title);
  layout->addWidget(title);

  QLabel* note = look::plainLabel(
      "This web address opens whenever you restore the group. Include the scheme (for example, https://).", this);
  note->setObjectName("sheetNote");
  note->setWordWrap(true);
  note->setFixedWidth(kWidth - 2 * kSheetPadding);
  look::setTone(note, look::secondary());
  layout->addWidget(note);

  field_ = new QLineEdit(this);
  field_->setObjectName("urlField");
  field_->setPlaceholderText(QStringLiteral("https://…"));
  field_->setAccessibleName(QStringLiteral("URL"));
  layout->addWidget(field_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(look::actionText("Cancel"), this);
  cancel_->setObjectName("cancelButton");
  // Focused, it takes Return itself: the default button answers only while no other button has the focus.
  buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
  add_ = new QPushButton(look::actionText("Add"), this);
  add_->setObjectName("addButton");
  // Return anywhere in the sheet presses it, and only while it is enabled.
  add_->setDefault(true);
  buttons->addWidget(add_, 0, Qt::AlignVCenter);
  layout->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, &AddURLSheet::add);
  connect(field_, &QLineEdit::textChanged, this, &AddURLSheet::updateAddButton);
  updateAddButton();
  field_->setFocus();
}

void AddURLSheet::updateAddButton() {
  add_->setEnabled(parse(field_->text()).has_value());
}

void AddURLSheet::add() {
  const std::optional<QUrl> url = parse(field_->text());
  if (!url) return;
  if (onAdd_) onAdd_(*url);
  accept();
}

}  // namespace tarnhold::app
