#pragma once
// The wait for a window manager to restore a window that was asked to leave the maximized or full-screen state:
// it drops the state, then gives the window its earlier frame and decorations, one after the other and in its own
// time. Plain logic on readings taken by the caller, who also decides when to stop waiting (see
// WindowManagerPatience).

#include "tarnhold/os/delay.h"
#include "x11_properties.h"

#include <optional>

namespace tarnhold::os {

// One look at the window: whether it still holds one of the states, and its frame.
struct StateReading {
  bool held = false;
  WindowGeometry geometry;
};

// The window is restored once the states are gone and two readings find the same frame, with none other between
// them: 10 ms apart once the frame has changed from `before` (the frame it had when it was asked to leave them),
// 20 to 100 ms apart while it has not (as long again as the window manager took to drop the states). Readings come
// after short pauses first (most window managers act within a millisecond or two), then longer ones.
class RestoreWait {
 public:
  RestoreWait(const WindowGeometry& before, MonotonicTime asked) : before_(before), asked_(asked) {}

  // Takes a reading made at `now`: nullopt once the window is restored, else the seconds until the next reading is
  // due (an event on the window may bring it sooner).
  std::optional<double> take(const StateReading& reading, MonotonicTime now);

  // The last reading taken.
  const std::optional<StateReading>& last() const { return last_; }

 private:
  WindowGeometry before_;
  MonotonicTime asked_;
  std::optional<StateReading> last_;
  double pause_ = 0;
  std::optional<WindowGeometry> standing_;  // the frame read since `since_`, the state gone
  MonotonicTime since_{};
  std::optional<double> dropped_;  // seconds the window manager took to drop the state
};

}  // namespace tarnhold::os
