#include "tarnhold/app/commit_text_field.h"

#include "tarnhold/app/look.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tarnhold::app {

namespace {

// QLineEdit's own margin on each side of its text.
constexpr int kTextMargin = 2;

}  // namespace

CommitTextField::CommitTextField(const std::string& placeholder, const std::string& value, OnCommit onCommit,
                                 QWidget* parent)
    : QLineEdit(look::shown(value), parent), value_(value), shownValue_(text()), onCommit_(std::move(onCommit)) {
  setPlaceholderText(QString::fromStdString(placeholder));
  // A name longer than the field shows its beginning.
  setCursorPosition(0);
  connect(this, &QLineEdit::returnPressed, this, &CommitTextField::commit);
  connect(this, &QLineEdit::textChanged, this, &CommitTextField::updateToolTip);
  connect(this, &QLineEdit::textEdited, this, [this] { typing_ = true; });
  // Typing waits for the end of the edit. Any other change is whole as it comes (the text setValue puts in is
  // the stored value, so it commits nothing).
  connect(this, &QLineEdit::textChanged, this, [this] {
    const bool typed = typing_;
    typing_ = false;
    if (!typed) commitIfChanged();
  });
  updateToolTip();
}

void CommitTextField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  updateToolTip();
}

void CommitTextField::setWholeTextToolTip(bool on) {
  wholeTextToolTip_ = on;
  updateToolTip();
}

void CommitTextField::updateToolTip() {
  if (!wholeTextToolTip_) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const int room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
  const bool fits = fontMetrics().horizontalAdvance(text()) <= room - 2 * kTextMargin;
  setToolTip(fits ? QString() : look::richEscaped(text()));
}

std::string CommitTextField::draft() const {
  return text() == shownValue_ ? value_ : text().toStdString();
}

void CommitTextField::setValue(const std::string& value) {
  if (value == value_) return;
  value_ = value;
  const QString text = look::shown(value);
  shownValue_ = text;
  // Setting the same text again would move the caret to the end under the user's hands.
  if (this->text() != text) {
    setText(text);
    if (!hasFocus()) setCursorPosition(0);
  }
}

void CommitTextField::commit() {
  if (onCommit_) onCommit_(draft());
}

void CommitTextField::commitIfChanged() {
  if (draft() != value_) commit();
}

void CommitTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Shown from its beginning while it is not edited; given the focus other than by a click (which places the
  // caret itself) or Tab (which selects the whole text), typing goes on at its end.
  if (event->reason() != Qt::MouseFocusReason && !hasSelectedText()) end(false);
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
