#pragma once
// Data shown exactly as it is: the escaping that keeps names, titles and paths plain in every text a widget
// shows. The views and the shell's alerts and panels use it alike.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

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

}  // namespace tarnhold::app::look
