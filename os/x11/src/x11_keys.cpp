/*
 * Translates between the program's key codes and X keysyms through one constant table. Each entry
 * gives a code, the keysym grabbed for it, and the keysym the same key gives with Shift or, on the
 * keypad, with NumLock off. The lookup from code to keysym gives what the key grabber grabs, and
 * the reverse lookup accepts either keysym of a key.
 */
#include "tarnhold/os/x11/x11_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace tarnhold::os {

namespace {

// One key: its code and the keysym it gives unshifted.
struct Key {
  int code;
  std::uint32_t keysym;
  // What the same key gives with Shift (or with NumLock off, on the keypad); 0 when nothing more.
  std::uint32_t other;
};

// clang-format off
constexpr std::array kKeys{
    Key{0, XK_a, XK_A}, Key{1, XK_s, XK_S}, Key{2, XK_d, XK_D}, Key{3, XK_f, XK_F}, Key{4, XK_h, XK_H},
    Key{5, XK_g, XK_G}, Key{6, XK_z, XK_Z}, Key{7, XK_x, XK_X}, Key{8, XK_c, XK_C}, Key{9, XK_v, XK_V},
    Key{11, XK_b, XK_B}, Key{12, XK_q, XK_Q}, Key{13, XK_w, XK_W}, Key{14, XK_e, XK_E}, Key{15, XK_r, XK_R},
    Key{16, XK_y, XK_Y}, Key{17, XK_t, XK_T}, Key{31, XK_o, XK_O}, Key{32, XK_u, XK_U}, Key{34, XK_i, XK_I},
    Key{35, XK_p, XK_P}, Key{37, XK_l, XK_L}, Key{38, XK_j, XK_J}, Key{40, XK_k, XK_K}, Key{45, XK_n, XK_N},
    Key{46, XK_m, XK_M},
    Key{18, XK_1, XK_exclam}, Key{19, XK_2, XK_at}, Key{20, XK_3, XK_numbersign}, Key{21, XK_4, XK_dollar},
    Key{23, XK_5, XK_percent}, Key{22, XK_6, XK_asciicircum}, Key{26, XK_7, XK_ampersand},
    Key{28, XK_8, XK_asterisk}, Key{25, XK_9, XK_parenleft}, Key{29, XK_0, XK_parenright},
    Key{24, XK_equal, XK_plus}, Key{27, XK_minus, XK_underscore}, Key{30, XK_bracketright, XK_braceright},
    Key{33, XK_bracketleft, XK_braceleft}, Key{39, XK_apostrophe, XK_quotedbl}, Key{41, XK_semicolon, XK_colon},
    Key{42, XK_backslash, XK_bar}, Key{43, XK_comma, XK_less}, Key{44, XK_slash, XK_question},
    Key{47, XK_period, XK_greater}, Key{50, XK_grave, XK_asciitilde},
    Key{36, XK_Return, 0}, Key{48, XK_Tab, XK_ISO_Left_Tab}, Key{49, XK_space, 0}, Key{51, XK_BackSpace, 0},
    Key{53, XK_Escape, 0},
    Key{65, XK_KP_Decimal, XK_KP_Delete}, Key{67, XK_KP_Multiply, 0}, Key{69, XK_KP_Add, 0},
    Key{75, XK_KP_Divide, 0}, Key{76, XK_KP_Enter, 0}, Key{78, XK_KP_Subtract, 0}, Key{81, XK_KP_Equal, 0},
    Key{82, XK_KP_0, XK_KP_Insert}, Key{83, XK_KP_1, XK_KP_End}, Key{84, XK_KP_2, XK_KP_Down},
    Key{85, XK_KP_3, XK_KP_Next}, Key{86, XK_KP_4, XK_KP_Left}, Key{87, XK_KP_5, XK_KP_Begin},
    Key{88, XK_KP_6, XK_KP_Right}, Key{89, XK_KP_7, XK_KP_Home}, Key{91, XK_KP_8, XK_KP_Up},
    Key{92, XK_KP_9, XK_KP_Prior},
    Key{122, XK_F1, 0}, Key{120, XK_F2, 0}, Key{99, XK_F3, 0}, Key{118, XK_F4, 0}, Key{96, XK_F5, 0},
    Key{97, XK_F6, 0}, Key{98, XK_F7, 0}, Key{100, XK_F8, 0}, Key{101, XK_F9, 0}, Key{109, XK_F10, 0},
    Key{103, XK_F11, 0}, Key{111, XK_F12, 0}, Key{105, XK_F13, 0}, Key{107, XK_F14, 0}, Key{113, XK_F15, 0},
    Key{106, XK_F16, 0}, Key{64, XK_F17, 0}, Key{79, XK_F18, 0}, Key{80, XK_F19, 0}, Key{90, XK_F20, 0},
    // Code 114 is the key in Insert's place on a PC keyboard.
    Key{114, XK_Insert, 0}, Key{115, XK_Home, 0}, Key{116, XK_Prior, 0}, Key{117, XK_Delete, 0},
    Key{119, XK_End, 0}, Key{121, XK_Next, 0}, Key{123, XK_Left, 0}, Key{124, XK_Right, 0},
    Key{125, XK_Down, 0}, Key{126, XK_Up, 0},
    Key{72, XF86XK_AudioRaiseVolume, 0}, Key{73, XF86XK_AudioLowerVolume, 0}, Key{74, XF86XK_AudioMute, 0},
};
// clang-format on

}  // namespace

// A linear scan that answers the first entry with this code; a code missing from the table, such
// as 10, gives nullopt, and a grab of it is refused.
std::optional<std::uint32_t> keysymForCarbonKeyCode(int carbonKeyCode) {
  for (const Key& k : kKeys) {
    if (k.code == carbonKeyCode) return k.keysym;
  }
  return std::nullopt;
}

std::optional<int> carbonKeyCodeForKeysym(std::uint32_t keysym) {
  // Zero marks "nothing more" in other, so without this check keysym 0 would match the first entry
  // whose other is 0, Return's, and give 36.
  if (keysym == 0) return std::nullopt;
  for (const Key& k : kKeys) {
    // Either keysym of a key finds its code: XK_a and XK_A both give 0, and XK_KP_1 and XK_KP_End
    // both give 83.
    if (k.keysym == keysym || k.other == keysym) return k.code;
  }
  return std::nullopt;
}

}  // namespace tarnhold::os
