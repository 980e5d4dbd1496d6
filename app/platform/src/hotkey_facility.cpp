/*
 * Decides whether a shortcut may be grabbed as a global hotkey; the fixed key list is searched
 * linearly.
 */
#include "tarnhold/app/hotkey_facility.h"

#include <algorithm>
#include <array>

namespace tarnhold::app {

bool isFunctionKey(int carbonKeyCode) {
  static constexpr std::array<int, 20> kFunctionKeys = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                        103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
  return std::find(kFunctionKeys.begin(), kFunctionKeys.end(), carbonKeyCode) != kFunctionKeys.end();
}

bool isUsableHotkey(const Shortcut& shortcut) {
  // Any modifier bit outside kModifiers refuses the shortcut.
  if ((shortcut.carbonModifiers & ~Shortcut::kModifiers) != 0) return false;
  // Shift alone is enough only with a key from the fixed list.
  const bool strongModifier = (shortcut.carbonModifiers & ~Shortcut::kShift) != 0;
  return strongModifier || isFunctionKey(shortcut.carbonKeyCode);
}

}  // namespace tarnhold::app
