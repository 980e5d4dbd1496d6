#pragma once
// Global key grabs under X11, on a connection of their own watched on the main queue. Each combination is
// grabbed on the root window for every keycode of its key and with each NumLock and CapsLock state, so it
// works whatever the locks; XKB's detectable auto-repeat makes a held key one press and one release; a change
// of the keyboard mapping grabs everything again. A grab another client already holds is refused (the server
// answers BadAccess) and reported, never fatal.

#include "tarnhold/os/key_grabber.h"
#include "tarnhold/os/main_queue.h"

#include <memory>
#include <string>

namespace tarnhold::os {

class X11KeyGrabber : public KeyGrabber {
 public:
  static constexpr const char* kTakenReason = "This shortcut is already used by another program.";
  static constexpr const char* kNoKeyReason = "This shortcut's key is not on this keyboard.";
  static constexpr const char* kNoAnswerReason = "The X server did not accept this shortcut.";

  struct Opened {
    std::unique_ptr<X11KeyGrabber> grabber;
    std::string error;  // set when there is no grabber
  };
  // Connects to `displayName` (nullptr: the DISPLAY variable). `mainQueue` outlives the grabber.
  static Opened open(MainQueue& mainQueue, const char* displayName = nullptr);

  ~X11KeyGrabber() override;
  X11KeyGrabber(const X11KeyGrabber&) = delete;
  X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

  std::optional<std::string> grab(const KeyCombination& combination) override;
  void ungrab(const KeyCombination& combination) override;

  // Whether the server turned on detectable auto-repeat (without it a held key repeats its release).
  bool detectsAutoRepeat() const;

  class Impl;

 private:
  explicit X11KeyGrabber(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnhold::os
