#include "tarnhold/app/window_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace tarnhold::app {

namespace {

bool isReturn(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A visible, enabled default button of the window, or null.
QPushButton* defaultButton(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isVisible() && button->isEnabled()) return button;
  }
  return nullptr;
}

// Sees the Return that the focused widget left alone: a push button outside a dialog and a tool button do not
// answer Return themselves, and a text field passes it on after its own handling.
class ReturnKey : public QObject {
 public:
  explicit ReturnKey(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    if (!isReturn(*static_cast<QKeyEvent*>(event))) return false;
    QWidget* focus = window_->focusWidget();
    if (qobject_cast<QPushButton*>(focus) != nullptr || qobject_cast<QToolButton*>(focus) != nullptr) {
      auto* button = static_cast<QAbstractButton*>(focus);
      if (button->isEnabled()) button->click();
      return true;
    }
    if (QPushButton* button = defaultButton(window_)) {
      button->click();
      return true;
    }
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

void installWindowKeys(QWidget* window) {
  new ReturnKey(window);
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setObjectName("closeWindowShortcut");
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
}

}  // namespace tarnhold::app
