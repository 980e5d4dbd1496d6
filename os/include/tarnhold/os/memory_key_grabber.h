#pragma once
// Key grabs in memory: tests say which combinations other programs hold and press the grabbed ones.

#include "tarnhold/os/key_grabber.h"

#include <set>

namespace tarnhold::os {

class MemoryKeyGrabber : public KeyGrabber {
 public:
  static constexpr const char* kTakenReason = "This shortcut is already used by another program.";

  // Combinations another program holds: grabbing them is refused.
  std::set<KeyCombination> takenByOthers;

  std::optional<std::string> grab(const KeyCombination& combination) override {
    if (takenByOthers.count(combination) > 0) return std::string(kTakenReason);
    grabbed_.insert(combination);
    return std::nullopt;
  }
  void ungrab(const KeyCombination& combination) override { grabbed_.erase(combination); }

  const std::set<KeyCombination>& grabbed() const { return grabbed_; }
  // The user presses and releases the combination: it reaches onRelease only while grabbed. Delivered at once
  // (the tests' stand-in for the later turn of the loop).
  void release(const KeyCombination& combination) {
    if (grabbed_.count(combination) > 0 && onRelease) onRelease(combination);
  }

 private:
  std::set<KeyCombination> grabbed_;
};

}  // namespace tarnhold::os
