/*
 * Translates between Qt key events and the integer key codes and modifier masks that Shortcut
 * stores, and turns those back into display text. Two constexpr tables pair each code with a Qt
 * key, an optional second Qt key and a display name. A lookup scans kKeypad first only when the
 * caller says the key came from the keypad, and otherwise goes straight to kKeys, so one Qt key
 * can yield different codes. carbonModifiers and modifiersText convert between Qt modifier flags
 * and Shortcut's bit constants, and text() joins modifiersText with keyName into labels such as
 * "Ctrl+A".
 */
#include "tarnhold/app/shortcut_keys.h"

#include <array>

namespace tarnhold::app {

namespace {

// One row of a lookup table: the stored code, the Qt key that produces it, an optional second Qt
// key that also maps to it, and the name shown for it.
struct Key {
  // The value handed back by carbonKeyCode and matched by keyName; in kKeys, 10 has no row, so
  // keyName(10) finds nothing.
  int code;
  // The key's main Qt value; find matches this first, then shifted.
  int qtKey;
  // What Qt reports for the same key with Shift held; 0 when nothing more.
  int shifted;
  // Display text returned by keyName, decoded as UTF-8.
  const char* name;
};

// clang-format off
constexpr std::array kKeys{
    Key{0, Qt::Key_A, 0, "A"}, Key{1, Qt::Key_S, 0, "S"}, Key{2, Qt::Key_D, 0, "D"}, Key{3, Qt::Key_F, 0, "F"},
    Key{4, Qt::Key_H, 0, "H"}, Key{5, Qt::Key_G, 0, "G"}, Key{6, Qt::Key_Z, 0, "Z"}, Key{7, Qt::Key_X, 0, "X"},
    Key{8, Qt::Key_C, 0, "C"}, Key{9, Qt::Key_V, 0, "V"}, Key{11, Qt::Key_B, 0, "B"}, Key{12, Qt::Key_Q, 0, "Q"},
    Key{13, Qt::Key_W, 0, "W"}, Key{14, Qt::Key_E, 0, "E"}, Key{15, Qt::Key_R, 0, "R"}, Key{16, Qt::Key_Y, 0, "Y"},
    Key{17, Qt::Key_T, 0, "T"}, Key{31, Qt::Key_O, 0, "O"}, Key{32, Qt::Key_U, 0, "U"}, Key{34, Qt::Key_I, 0, "I"},
    Key{35, Qt::Key_P, 0, "P"}, Key{37, Qt::Key_L, 0, "L"}, Key{38, Qt::Key_J, 0, "J"}, Key{40, Qt::Key_K, 0, "K"},
    Key{45, Qt::Key_N, 0, "N"}, Key{46, Qt::Key_M, 0, "M"},
    Key{18, Qt::Key_1, Qt::Key_Exclam, "1"}, Key{19, Qt::Key_2, Qt::Key_At, "2"},
    Key{20, Qt::Key_3, Qt::Key_NumberSign, "3"}, Key{21, Qt::Key_4, Qt::Key_Dollar, "4"},
    Key{23, Qt::Key_5, Qt::Key_Percent, "5"}, Key{22, Qt::Key_6, Qt::Key_AsciiCircum, "6"},
    Key{26, Qt::Key_7, Qt::Key_Ampersand, "7"}, Key{28, Qt::Key_8, Qt::Key_Asterisk, "8"},
    Key{25, Qt::Key_9, Qt::Key_ParenLeft, "9"}, Key{29, Qt::Key_0, Qt::Key_ParenRight, "0"},
    Key{24, Qt::Key_Equal, Qt::Key_Plus, "="}, Key{27, Qt::Key_Minus, Qt::Key_Underscore, "-"},
    Key{30, Qt::Key_BracketRight, Qt::Key_BraceRight, "]"}, Key{33, Qt::Key_BracketLeft, Qt::Key_BraceLeft, "["},
    Key{39, Qt::Key_Apostrophe, Qt::Key_QuoteDbl, "'"}, Key{41, Qt::Key_Semicolon, Qt::Key_Colon, ";"},
    Key{42, Qt::Key_Backslash, Qt::Key_Bar, "\\"}, Key{43, Qt::Key_Comma, Qt::Key_Less, ","},
    Key{44, Qt::Key_Slash, Qt::Key_Question, "/"}, Key{47, Qt::Key_Period, Qt::Key_Greater, "."},
    Key{50, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, "`"},
    Key{36, Qt::Key_Return, 0, "Return"}, Key{48, Qt::Key_Tab, Qt::Key_Backtab, "Tab"},
    Key{49, Qt::Key_Space, 0, "Space"}, Key{51, Qt::Key_Backspace, 0, "Backspace"}, Key{53, Qt::Key_Escape, 0, "Esc"},
    Key{122, Qt::Key_F1, 0, "F1"}, Key{120, Qt::Key_F2, 0, "F2"}, Key{99, Qt::Key_F3, 0, "F3"},
    Key{118, Qt::Key_F4, 0, "F4"}, Key{96, Qt::Key_F5, 0, "F5"}, Key{97, Qt::Key_F6, 0, "F6"},
    Key{98, Qt::Key_F7, 0, "F7"}, Key{100, Qt::Key_F8, 0, "F8"}, Key{101, Qt::Key_F9, 0, "F9"},
    Key{109, Qt::Key_F10, 0, "F10"}, Key{103, Qt::Key_F11, 0, "F11"}, Key{111, Qt::Key_F12, 0, "F12"},
    Key{105, Qt::Key_F13, 0, "F13"}, Key{107, Qt::Key_F14, 0, "F14"}, Key{113, Qt::Key_F15, 0, "F15"},
    Key{106, Qt::Key_F16, 0, "F16"}, Key{64, Qt::Key_F17, 0, "F17"}, Key{79, Qt::Key_F18, 0, "F18"},
    Key{80, Qt::Key_F19, 0, "F19"}, Key{90, Qt::Key_F20, 0, "F20"},
    Key{114, Qt::Key_Insert, 0, "Insert"}, Key{115, Qt::Key_Home, 0, "Home"}, Key{116, Qt::Key_PageUp, 0, "Page Up"},
    Key{117, Qt::Key_Delete, 0, "Delete"}, Key{119, Qt::Key_End, 0, "End"},
    Key{121, Qt::Key_PageDown, 0, "Page Down"}, Key{123, Qt::Key_Left, 0, "Left"},
    Key{124, Qt::Key_Right, 0, "Right"}, Key{125, Qt::Key_Down, 0, "Down"}, Key{126, Qt::Key_Up, 0, "Up"},
    Key{72, Qt::Key_VolumeUp, 0, "Volume Up"}, Key{73, Qt::Key_VolumeDown, 0, "Volume Down"},
    Key{74, Qt::Key_VolumeMute, 0, "Mute"},
};

// The keypad: the key with NumLock on, and with it off.
constexpr std::array kKeypad{
    Key{82, Qt::Key_0, Qt::Key_Insert, "Keypad 0"}, Key{83, Qt::Key_1, Qt::Key_End, "Keypad 1"},
    Key{84, Qt::Key_2, Qt::Key_Down, "Keypad 2"}, Key{85, Qt::Key_3, Qt::Key_PageDown, "Keypad 3"},
    Key{86, Qt::Key_4, Qt::Key_Left, "Keypad 4"}, Key{87, Qt::Key_5, Qt::Key_Clear, "Keypad 5"},
    Key{88, Qt::Key_6, Qt::Key_Right, "Keypad 6"}, Key{89, Qt::Key_7, Qt::Key_Home, "Keypad 7"},
    Key{91, Qt::Key_8, Qt::Key_Up, "Keypad 8"}, Key{92, Qt::Key_9, Qt::Key_PageUp, "Keypad 9"},
    Key{65, Qt::Key_Period, Qt::Key_Delete, "Keypad ."}, Key{67, Qt::Key_Asterisk, 0, "Keypad *"},
    Key{69, Qt::Key_Plus, 0, "Keypad +"}, Key{75, Qt::Key_Slash, 0, "Keypad /"},
    Key{76, Qt::Key_Enter, 0, "Keypad Enter"}, Key{78, Qt::Key_Minus, 0, "Keypad -"},
    Key{81, Qt::Key_Equal, 0, "Keypad ="},
};
// clang-format on

template <class Table>
std::optional<int> find(const Table& table, int qtKey) {
  // A linear scan in table order, so when two rows could match the same Qt key, the earlier row
  // wins.
  for (const Key& k : table) {
    // The shifted != 0 test keeps a query for key 0 from matching every row that has no second
    // key.
    if (k.qtKey == qtKey || (k.shifted != 0 && k.shifted == qtKey)) return k.code;
  }
  // No row matched: the caller falls back to the next table or reports no code.
  return std::nullopt;
}

}  // namespace

// Keypad events search kKeypad before kKeys. For example, Qt::Key_Home with keypad set matches
// Keypad 7's second key and gives 89; without keypad it matches kKeys' Home row and gives 115.
std::optional<int> ShortcutKeys::carbonKeyCode(int qtKey, bool keypad) {
  if (keypad) {
    if (std::optional<int> code = find(kKeypad, qtKey)) return code;
  }
  // kKeys has only Return, so an Enter that is not flagged as keypad still gets 76, the code
  // kKeypad gives Keypad Enter.
  if (qtKey == Qt::Key_Enter) return 76;
  return find(kKeys, qtKey);
}

// Reads the keypad flag from the event's own modifiers, so the table choice follows where Qt says
// the key came from.
std::optional<int> ShortcutKeys::carbonKeyCode(const QKeyEvent& event) {
  return carbonKeyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Maps each Qt flag to one Shortcut bit (Control to kControl, Alt to kOption, Shift to kShift,
// Meta to kCommand). Other flags, including KeypadModifier, are dropped. For example, Ctrl+Shift
// gives kControl | kShift.
int ShortcutKeys::carbonModifiers(Qt::KeyboardModifiers modifiers) {
  int out = 0;
  if (modifiers.testFlag(Qt::ControlModifier)) out |= Shortcut::kControl;
  if (modifiers.testFlag(Qt::AltModifier)) out |= Shortcut::kOption;
  if (modifiers.testFlag(Qt::ShiftModifier)) out |= Shortcut::kShift;
  if (modifiers.testFlag(Qt::MetaModifier)) out |= Shortcut::kCommand;
  return out;
}

// Searches kKeys, then kKeypad. An unknown code returns an empty QString, which text() replaces
// with a numbered label.
QString ShortcutKeys::keyName(int carbonKeyCode) {
  for (const Key& k : kKeys) {
    if (k.code == carbonKeyCode) return QString::fromUtf8(k.name);
  }
  for (const Key& k : kKeypad) {
    if (k.code == carbonKeyCode) return QString::fromUtf8(k.name);
  }
  return {};
}

// Builds the prefix in a fixed order (Ctrl, Alt, Shift, Super), each part ending in "+", so a key
// name can be appended directly; a mask of 0 gives an empty string.
QString ShortcutKeys::modifiersText(int carbonModifiers) {
  QString out;
  if ((carbonModifiers & Shortcut::kControl) != 0) out += "Ctrl+";
  if ((carbonModifiers & Shortcut::kOption) != 0) out += "Alt+";
  if ((carbonModifiers & Shortcut::kShift) != 0) out += "Shift+";
  if ((carbonModifiers & Shortcut::kCommand) != 0) out += "Super+";
  return out;
}

// Example: code 0 with kControl | kShift gives "Ctrl+Shift+A"; code 10 with no modifiers has no
// name and gives "Key 10".
QString ShortcutKeys::text(const Shortcut& shortcut) {
  QString key = keyName(shortcut.carbonKeyCode);
  if (key.isEmpty()) key = QString("Key %1").arg(shortcut.carbonKeyCode);
  return modifiersText(shortcut.carbonModifiers) + key;
}

// Codes in table order, kKeys first and then kKeypad; the result is not sorted.
std::vector<int> ShortcutKeys::allKeyCodes() {
  std::vector<int> out;
  for (const Key& k : kKeys) out.push_back(k.code);
  for (const Key& k : kKeypad) out.push_back(k.code);
  return out;
}

}  // namespace tarnhold::app
