#pragma once
// The stored shortcuts' key codes (positions on a US keyboard) and the X keysyms they stand for.

#include <cstdint>
#include <optional>

namespace tarnhold::os {

// The keysym a key code is grabbed by (the unshifted one: "a", "1", "minus"); none for a code without one.
std::optional<std::uint32_t> keysymForCarbonKeyCode(int carbonKeyCode);
// The key code of a keysym, shifted or not ("A" and "a", "exclam" and "1" give one code), keypad keys with
// NumLock on or off alike; none for a keysym without one.
std::optional<int> carbonKeyCodeForKeysym(std::uint32_t keysym);

}  // namespace tarnhold::os
