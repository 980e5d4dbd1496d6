/*
 * Shows a title-pattern text field with a Suggest button beside it, and reports commits to
 * onCommit_. An empty draft is reported as std::nullopt, so clearing the field clears the stored
 * pattern. Each change to the text checks it with TitlePattern::isValid. An invalid, non-empty
 * draft gets a red outline drawn over the field and a different tooltip. setStored replaces the
 * title and the shown value, and it enables Suggest only when TitlePattern::suggest has an answer
 * for that title.
 */
#include "tarnhold/app/pattern_field.h"

#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/look.h"
#include "tarnhold/title_pattern.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tarnhold::app {

namespace {

// Drawn over the field, its own size: the invalid mark, a red rounded outline.
class Outline : public QWidget {
 public:
  // The outline is parented to the field's parent, not to the field, so it is a sibling that can
  // be raised above it. The event filter on the field keeps its geometry in step.
  explicit Outline(QWidget* field) : QWidget(field->parentWidget()), field_(field) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    field->installEventFilter(this);
  }
  void setShown(bool shown) {
    shown_ = shown;
    update();
  }
  // Returns false so the field still handles every event itself; the filter only watches.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      setGeometry(field_->geometry());
      raise();
    }
    return false;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!shown_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-pixel pen on whole pixels inside the widget's rect.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(QPen(look::red(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(path);
  }

 private:
  QWidget* field_;
  bool shown_ = false;
};

}  // namespace

PatternField::PatternField(const std::string& title, const std::optional<std::string>& pattern, OnCommit onCommit,
                           QWidget* parent)
    : QWidget(parent), title_(title), onCommit_(std::move(onCommit)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  field_ = new CommitTextField(
      "Title pattern", pattern.value_or(""), [this](const std::string& draft) { commit(draft); }, this);
  field_->setObjectName("titlePattern");
  field_->setFont(look::font(look::TextStyle::monospacedCaption));
  row->addWidget(field_, 1);
  outline_ = new Outline(field_);
  suggest_ = new QPushButton("Suggest", this);
  suggest_->setObjectName("suggestPattern");
  suggest_->setToolTip(look::richEscaped(kSuggestHelp));
  suggest_->setAutoDefault(false);
  row->addWidget(suggest_);
  // Fires for any text change, typed or set in code, so the outline and tooltip always match the
  // text.
  connect(field_, &QLineEdit::textChanged, this, &PatternField::draftChanged);
  connect(suggest_, &QPushButton::clicked, this, &PatternField::suggestPattern);
  // This must come after field_ and suggest_ exist, since setStored sets both. draftChanged
  // follows so the first text is checked too.
  setStored(title, pattern);
  draftChanged();
}

PatternField::~PatternField() {
  // Hidden while still whole, so the field's commit on hiding reaches a live owner.
  hide();
}

void PatternField::setStored(const std::string& title, const std::optional<std::string>& pattern) {
  title_ = title;
  const QString subject = title.empty() ? QStringLiteral("untitled") : look::quoted(title);
  field_->setAccessibleName("Title pattern for " + subject);
  // One such button stands under every saved window.
  suggest_->setAccessibleName("Suggest a title pattern for " + subject);
  field_->setValue(pattern.value_or(""));
  suggest_->setEnabled(TitlePattern::suggest(title_).has_value());
}

std::string PatternField::draft() const {
  return field_->draft();
}

void PatternField::commit(const std::string& draft) {
  if (!onCommit_) return;
  if (draft.empty()) {
    onCommit_(std::nullopt);
  } else {
    onCommit_(draft);
  }
}

void PatternField::commitPending() {
  // An unchanged draft reports nothing, so repeated calls cause no extra commits.
  if (draft() != field_->value()) commit(draft());
}

void PatternField::draftChanged() {
  const std::string text = draft();
  // An empty draft means no pattern, so it is never marked invalid.
  invalid_ = !text.empty() && !TitlePattern::isValid(text);
  // outline_ is always the Outline made in the constructor.
  static_cast<Outline*>(outline_)->setShown(invalid_);
  field_->setToolTip(look::richEscaped(invalid_ ? kInvalidHelp : kValidHelp));
}

void PatternField::suggestPattern() {
  const std::optional<std::string> suggestion = TitlePattern::suggest(title_);
  if (!suggestion) return;
  const QString text = QString::fromStdString(*suggestion);
  // A text put in the field, not typed: the field commits it at once.
  if (field_->text() != text) {
    field_->setText(text);
  } else {
    commitPending();
  }
}

}  // namespace tarnhold::app
