#pragma once
// Qt's keys and modifiers in the stored shortcuts' terms, and a shortcut as the user reads it
// ("Ctrl+Alt+R"; Super is the command modifier, Alt the option modifier).

#include "tarnhold/app/hotkey_facility.h"

#include <QKeyEvent>
#include <QString>

#include <optional>
#include <vector>

namespace tarnhold::app {

class ShortcutKeys {
 public:
  // The key code of a Qt key (shifted keys give their key: "!" is the "1" key); `keypad` for keys of the
  // keypad. None for keys a shortcut cannot use (modifiers, locks, keys without a code).
  static std::optional<int> carbonKeyCode(int qtKey, bool keypad);
  static std::optional<int> carbonKeyCode(const QKeyEvent& event);
  static int carbonModifiers(Qt::KeyboardModifiers modifiers);
  // "R", "F5", "Page Up", "Keypad 1"; empty for an unknown code.
  static QString keyName(int carbonKeyCode);
  // The modifiers followed by "+" each, in the order Ctrl, Alt, Shift, Super.
  static QString modifiersText(int carbonModifiers);
  static QString text(const Shortcut& shortcut);
  // Every key code a shortcut can use.
  static std::vector<int> allKeyCodes();
};

}  // namespace tarnhold::app
