#pragma once
// System-wide key combinations: grabbed so that their key release reaches the program whatever window has the
// keyboard focus.

#include <functional>
#include <optional>
#include <string>

namespace tarnhold::os {

// A key and its modifiers in the convention of the stored shortcuts: the key code of the key's position on a
// US keyboard (A is 0, S is 1, Return 36, F1 122, ...) and a mask of the modifier bits below.
struct KeyCombination {
  static constexpr int kCommand = 256;  // Super
  static constexpr int kShift = 512;
  static constexpr int kOption = 2048;  // Alt
  static constexpr int kControl = 4096;
  static constexpr int kModifiers = kCommand | kShift | kOption | kControl;

  int carbonKeyCode = 0;
  int carbonModifiers = 0;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
  // Ordered for sets and maps (written out: Qt's moc cannot read the <compare> header).
  friend bool operator<(const KeyCombination& a, const KeyCombination& b) {
    if (a.carbonKeyCode != b.carbonKeyCode) return a.carbonKeyCode < b.carbonKeyCode;
    return a.carbonModifiers < b.carbonModifiers;
  }
};

class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;

  // Grabs the combination. None when it is grabbed (or already was); else a sentence for the user saying why
  // it cannot be, e.g. that another program uses it. A refused combination holds no grab at all.
  virtual std::optional<std::string> grab(const KeyCombination& combination) = 0;
  // Lets the combination go; nothing when it is not grabbed.
  virtual void ungrab(const KeyCombination& combination) = 0;

  // Called on the main thread, on a later turn of the loop, once each time a grabbed combination is pressed
  // and released; a key held down until it repeats still counts once.
  std::function<void(const KeyCombination&)> onRelease;
};

}  // namespace tarnhold::os
