#pragma once
// Data shown exactly as it is: the escaping that keeps names, titles and paths plain in every text a widget
// shows, and the shortening of a long one. The views and the shell's alerts and panels use it alike.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace tarnhold::app::look {

// A text for an action, a menu item, a check box, a button or a tab: "&" doubled so it shows as itself.
QString actionText(const std::string& text);
QString actionText(const QString& text);
inline QString actionText(const char* text) {
  return actionText(QString::fromUtf8(text));
}
// A tooltip that shows `text` exactly as it is: HTML-escaped, and marked as rich text when escaping changed
// it (a tooltip without markup is shown plain, entities and all).
QString richEscaped(const std::string& text);
QString richEscaped(const QString& text);
inline QString richEscaped(const char* text) {
  return richEscaped(QString::fromUtf8(text));
}
// A label that shows `text` exactly as it is (plain text, no mnemonics, no markup).
QLabel* plainLabel(const std::string& text, QWidget* parent = nullptr);
void setPlainText(QLabel* label, const std::string& text);

// The number of characters (grapheme clusters) of `text`, counted up to `stopAfter` (and one more).
int characterCount(const QString& text, int stopAfter);
// `text` in at most `limit` characters: a longer one keeps its start and its end around "…". `cut` tells whether
// it was shortened. Only the start and the end of a long text are looked at, and of UTF-8 text only they are
// decoded, so a text of any length costs the same.
QString elidedMiddle(const QString& text, int limit, bool* cut = nullptr);
QString elidedMiddle(std::string_view utf8, int limit, bool* cut = nullptr);

}  // namespace tarnhold::app::look
