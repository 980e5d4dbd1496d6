#pragma once
// One help topic rendered as a page: its title and its blocks in a column at most 640 wide, in a vertical
// scroll area. Made anew for each topic shown, so every topic starts at the top. Text is selectable; links
// are reported, not opened.

#include "tarnhold/app/help_library.h"

#include <QScrollArea>
#include <QString>

#include <string_view>

class QLabel;

namespace tarnhold::app {

class HelpTopicView : public QScrollArea {
  Q_OBJECT

 public:
  explicit HelpTopicView(HelpTopic topic, QWidget* parent = nullptr);

  const HelpTopic& topic() const { return topic_; }

  // One text of a help document as escaped rich text (see help_inline.h).
  static QString inlineText(std::string_view text);
  // The view of one block.
  QWidget* blockView(const HelpDocument::Block& block);
  // The width of the markers' column, at the least.
  static constexpr int kMarkerWidth = 18;
  // A list row: the marker ("•", "1.") right-aligned in a column `markerWidth` wide, then the item.
  QWidget* row(const QString& marker, std::string_view item, int markerWidth = kMarkerWidth);
  // The numbers of a numbered list: digits of one width.
  static QFont numberFont();

 signals:
  // A link in the text was clicked.
  void linkActivated(const QString& address);

 private:
  QLabel* textLabel(std::string_view text);

  HelpTopic topic_;
};

}  // namespace tarnhold::app
