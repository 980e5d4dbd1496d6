#include "tarnhold/app/help_topic_view.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/help_inline.h"
#include "tarnhold/app/look.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace tarnhold::app {

namespace {

// A note: the accent colour at 10 % behind it, rounded by 8.
class NoteBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look::withOpacity(look::accent(), 0.1));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

QVBoxLayout* listLayout(QWidget* list) {
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return layout;
}

}  // namespace

HelpTopicView::HelpTopicView(HelpTopic topic, QWidget* parent) : QScrollArea(parent), topic_(std::move(topic)) {
  setObjectName("topicPage");
  setProperty("slug", QString::fromStdString(topic_.slug));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* page = new QWidget;
  page->setObjectName("topicContent");
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(28, 24, 28, 24);
  outer->setSpacing(0);
  auto* column = new QWidget(page);
  column->setObjectName("topicColumn");
  column->setMaximumWidth(640);
  outer->addWidget(column, 1);
  outer->addStretch(0);

  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);

  // Present even when the title is empty.
  QLabel* title = textLabel(topic_.document.title);
  title->setObjectName("topicTitle");
  QFont titleFont = look::font(look::TextStyle::title);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setContentsMargins(0, 0, 0, 4);
  look::setHeader(title);
  stack->addWidget(title);

  for (const HelpDocument::Block& block : topic_.document.blocks) stack->addWidget(blockView(block));
  stack->addStretch(1);
  setWidget(page);
}

QString HelpTopicView::inlineText(std::string_view text) {
  return renderInline(text).html;
}

QLabel* HelpTopicView::textLabel(std::string_view text) {
  const InlineText rendered = renderInline(text);
  auto* label = new QLabel;
  label->setTextFormat(Qt::RichText);
  label->setText(rendered.html);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(false);
  label->setAccessibleName(rendered.plain);
  label->setProperty("plainText", rendered.plain);
  connect(label, &QLabel::linkActivated, this, &HelpTopicView::linkActivated);
  return label;
}

QWidget* HelpTopicView::blockView(const HelpDocument::Block& block) {
  return std::visit(
      [this](const auto& b) -> QWidget* {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, HelpDocument::Heading>) {
          QLabel* label = textLabel(b.text);
          label->setObjectName("heading");
          QFont f = look::font(b.level <= 2 ? look::TextStyle::title2 : look::TextStyle::headline);
          f.setBold(true);
          label->setFont(f);
          label->setContentsMargins(0, b.level <= 2 ? 10 : 4, 0, 0);
          label->setProperty("level", b.level);
          look::setHeader(label);
          return label;
        } else if constexpr (std::is_same_v<B, HelpDocument::Paragraph>) {
          QLabel* label = textLabel(b.text);
          label->setObjectName("paragraph");
          return label;
        } else if constexpr (std::is_same_v<B, HelpDocument::Bullets>) {
          auto* list = new QWidget;
          list->setObjectName("bullets");
          QVBoxLayout* layout = listLayout(list);
          for (const std::string& item : b.items) layout->addWidget(row(QStringLiteral("•"), item, kMarkerWidth));
          return list;
        } else if constexpr (std::is_same_v<B, HelpDocument::Numbered>) {
          auto* list = new QWidget;
          list->setObjectName("numbered");
          QVBoxLayout* layout = listLayout(list);
          // Digits of one width, in a column as wide as the longest number, so "9." and "10." end together.
          const QFont digits = numberFont();
          const int width = std::max(
              kMarkerWidth, QFontMetrics(digits).horizontalAdvance(QString::number(b.items.size()) + QLatin1Char('.')));
          // Numbered by position: the source's own numbers are not kept.
          int position = 1;
          for (const std::string& item : b.items) {
            QWidget* line = row(QString::number(position++) + QLatin1Char('.'), item, width);
            line->findChild<QLabel*>("marker")->setFont(digits);
            layout->addWidget(line);
          }
          return list;
        } else {
          auto* note = new NoteBox;
          note->setObjectName("note");
          auto* layout = new QHBoxLayout(note);
          layout->setContentsMargins(12, 12, 12, 12);
          layout->setSpacing(8);
          QLabel* text = textLabel(b.text);
          const int iconSize = text->fontMetrics().height();
          QLabel* icon = look::symbolLabel("info.circle", iconSize, look::accent());
          icon->setObjectName("noteIcon");
          accessible::hide(icon);
          layout->addWidget(icon, 0, Qt::AlignTop);
          layout->addWidget(text, 1);
          // Read once, as "Note: " and its text; not again as its icon and its text.
          note->setAccessibleName(QStringLiteral("Note: ") + renderInline(b.text).plain);
          accessible::makeSingleElement(note, QAccessible::Note);
          return note;
        }
      },
      block);
}

QFont HelpTopicView::numberFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(look::font(look::TextStyle::body).pointSizeF());
  return f;
}

QWidget* HelpTopicView::row(const QString& marker, std::string_view item, int markerWidth) {
  auto* line = new QWidget;
  line->setObjectName("row");
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* markerLabel = new QLabel(line);
  markerLabel->setObjectName("marker");
  markerLabel->setTextFormat(Qt::PlainText);
  markerLabel->setText(marker);
  markerLabel->setFixedWidth(markerWidth);
  markerLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  look::setTone(markerLabel, look::secondary());
  QLabel* text = textLabel(item);
  layout->addWidget(markerLabel, 0, Qt::AlignTop);
  layout->addWidget(text, 1);
  // One element of both texts: the marker is not read apart from its item.
  line->setAccessibleName(marker + QLatin1Char(' ') + text->property("plainText").toString());
  accessible::makeSingleElement(line, QAccessible::ListItem);
  return line;
}

}  // namespace tarnhold::app
