#pragma once
// How long a wait for the window manager goes on. A window manager acts in its own time: most within a millisecond
// or two, a compositing one that draws without a GPU, or one on a busy machine or busy with other windows, only
// after a second or more. One fixed limit either fails writes such a window manager is still carrying out or waits
// long for one that will never act (it keeps the window where it is, and says nothing). So the wait is judged by
// what the window manager does: it gets kQuietSeconds at a time, and another such spell for as long as it showed at
// the end of the last one that it is working (events on the window came, or its process used the processor or was
// waiting for it), up to kLongestSeconds in all; once it shows no sign of work, the wait ends.
// Plain logic: the caller looks at the window manager when told to.

#include "tarnhold/os/delay.h"

namespace tarnhold::os {

class WindowManagerPatience {
 public:
  static constexpr double kQuietSeconds = 0.5;
  static constexpr double kLongestSeconds = 5.0;

  explicit WindowManagerPatience(MonotonicTime asked) : asked_(asked), check_(asked + seconds(kQuietSeconds)) {}

  // When the caller next looks at whether the window manager worked.
  MonotonicTime nextCheck() const { return check_; }
  // The look, at nextCheck() or later: whether it worked since the last one. Answers whether to wait on.
  bool keepWaiting(bool worked, MonotonicTime now);

 private:
  MonotonicTime asked_;
  MonotonicTime check_;
};

}  // namespace tarnhold::os
