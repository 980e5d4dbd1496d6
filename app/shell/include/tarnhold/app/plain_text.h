#pragma once
// Data shown exactly as it is: the escaping that keeps names, titles and paths plain in every text a widget
// shows, and the shortening of a long one. The views and the shell's alerts and panels use it alike.

#include "tarnhold/text.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace tarnhold::app::look {

// The most characters a window, a menu or a tooltip shows of a whole text that quotes texts from data (a notice,
// a status, a tooltip, an alert); of each text it quotes (a name, a title, an address, a path) it shows at most
// text::kMostQuotedCharacters. A longer one is cut in the middle. What is stored keeps the whole text; only what
// is shown is cut, so that a name of megabytes costs no more to show than one of a line.
inline constexpr int kMostShownChars = 1200;

// A text for an action, a menu item, a check box, a button or a tab: "&" doubled so it shows as itself, and at
// most kMostShownChars characters.
QString actionText(const std::string& text);
QString actionText(const QString& text);
inline QString actionText(const char* text) {
  return actionText(QString::fromUtf8(text));
}
// A tooltip that shows `text` exactly as it is (at most kMostShownChars characters of it): HTML-escaped, and
// marked as rich text when escaping changed it (a tooltip without markup is shown plain, entities and all).
QString richEscaped(const std::string& text);
QString richEscaped(const QString& text);
inline QString richEscaped(const char* text) {
  return richEscaped(QString::fromUtf8(text));
}
// A label that shows `text` exactly as it is (plain text, no mnemonics, no markup; at most kMostShownChars
// characters).
QLabel* plainLabel(const std::string& text, QWidget* parent = nullptr);
void setPlainText(QLabel* label, const std::string& text);

// The number of characters (grapheme clusters) of `text`, counted up to `stopAfter` (and one more).
int characterCount(const QString& text, int stopAfter);
// `text` in at most `limit` characters: a longer one keeps its start and its end around "…". `cut` tells whether
// it was shortened. Only the start and the end of a long text are looked at, and of UTF-8 text only they are
// decoded, so a text of any length costs the same.
QString elidedMiddle(const QString& text, int limit, bool* cut = nullptr);
QString elidedMiddle(std::string_view utf8, int limit, bool* cut = nullptr);
// One text that came from data as views quote it: at most text::kMostQuotedCharacters characters.
inline QString quoted(std::string_view utf8) {
  return elidedMiddle(utf8, static_cast<int>(text::kMostQuotedCharacters));
}
inline QString quoted(const QString& text) {
  return elidedMiddle(text, static_cast<int>(text::kMostQuotedCharacters));
}
// A whole text as views show it: at most kMostShownChars characters.
inline QString shown(std::string_view utf8) {
  return elidedMiddle(utf8, kMostShownChars);
}
inline QString shown(const QString& text) {
  return elidedMiddle(text, kMostShownChars);
}

}  // namespace tarnhold::app::look
