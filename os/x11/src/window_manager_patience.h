#pragma once
// How long a wait for the window manager goes on. A window manager acts in its own time: most within a millisecond
// or two, a compositing one that draws without a GPU, or one on a busy machine or busy with other windows, only
// after a second or more. One fixed limit either fails writes such a window manager is still carrying out or waits
// long for one that will never act (it keeps the window where it is, and says nothing). So the wait is judged by
// what the window manager does: it gets kQuietSeconds at a time, and another such spell for as long as it showed at
// the end of the last one that it is working (events on the window came, or its process used the processor or was
// waiting for it), up to kLongestSeconds in all; once it shows no sign of work, the wait ends. A window manager that
// worked through a whole such wait without acting on the request is behind (busy with other windows, its queue
// long): the waits after it get one quiet spell each, until it acts on one of them again, so that a busy window
// manager that will not get to the requests soon does not make each of them wait the longest.
// Plain logic: the caller looks at the window manager when told to.

#include "tarnhold/os/delay.h"

namespace tarnhold::os {

class WindowManagerPatience {
 public:
  static constexpr double kQuietSeconds = 0.5;
  static constexpr double kLongestSeconds = 5.0;

  // `behind`: the window manager left an earlier wait unanswered while it worked; this one gets one quiet spell.
  WindowManagerPatience(MonotonicTime asked, bool behind)
      : asked_(asked), check_(asked + seconds(kQuietSeconds)), behind_(behind) {}

  // When the caller next looks at whether the window manager worked.
  MonotonicTime nextCheck() const { return check_; }
  // The look, at nextCheck() or later: whether it worked since the last one. Answers whether to wait on.
  bool keepWaiting(bool worked, MonotonicTime now);
  // Whether the window manager was waited for beyond the first quiet spell because it worked.
  bool waitedOn() const { return waitedOn_; }

 private:
  MonotonicTime asked_;
  MonotonicTime check_;
  bool behind_;
  bool waitedOn_ = false;
};

}  // namespace tarnhold::os
