#include "tarnhold/app/commit_text_field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHideEvent>

namespace tarnhold::app {

CommitTextField::CommitTextField(const std::string& placeholder, const std::string& value, OnCommit onCommit,
                                 QWidget* parent)
    : QLineEdit(QString::fromStdString(value), parent), value_(value), onCommit_(std::move(onCommit)) {
  setPlaceholderText(QString::fromStdString(placeholder));
  connect(this, &QLineEdit::returnPressed, this, &CommitTextField::commit);
}

std::string CommitTextField::draft() const {
  return text().toStdString();
}

void CommitTextField::setValue(const std::string& value) {
  if (value == value_) return;
  value_ = value;
  const QString text = QString::fromStdString(value);
  // Setting the same text again would move the caret to the end under the user's hands.
  if (this->text() != text) setText(text);
}

void CommitTextField::commit() {
  if (onCommit_) onCommit_(draft());
}

void CommitTextField::commitIfChanged() {
  if (draft() != value_) commit();
}

void CommitTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  switch (event->reason()) {
    // The window lost the focus to another window, a popup or the menu: the field keeps the window's focus and
    // the user comes back to it.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      return;
    default:
      break;
  }
  // A field that went away has committed in its hide already; the focus leaving it afterwards is the same end.
  if (!isVisible()) return;
  // Focus taken by a widget of another window (without a window activation, e.g. a tool window).
  if (QWidget* next = QApplication::focusWidget(); next != nullptr && next->window() != window()) return;
  commitIfChanged();
}

void CommitTextField::hideEvent(QHideEvent* event) {
  QLineEdit::hideEvent(event);
  // A spontaneous hide comes from the window system (minimising): the field comes back as it was.
  if (event->spontaneous()) return;
  commitIfChanged();
}

}  // namespace tarnhold::app
