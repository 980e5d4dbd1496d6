#pragma once
// The wait for a window manager to restore a window that was asked to leave the maximized or full-screen state:
// it drops the state, then gives the window its earlier frame and decorations, one after the other and in its own
// time. Plain logic on readings taken by the caller, timed by a clock.

#include "tarnhold/os/clock.h"
#include "x11_properties.h"

#include <functional>
#include <optional>

namespace tarnhold::os {

// One look at the window: whether it still holds one of the states, and its frame.
struct StateReading {
  bool held = false;
  WindowGeometry geometry;
};

struct RestoreWaitResult {
  // The frame last read; nullopt when a reading failed (the window is gone, or the server did not answer).
  std::optional<WindowGeometry> geometry;
  bool held = false;  // a state was still held when the wait ended
  int readings = 0;
};

// Reads the window through `read` until the states are gone and two readings find the same frame, with none
// other between them: 10 ms apart once the frame has changed from `before` (the frame it had when it was asked to
// leave them), 20 to 100 ms apart while it has not (as long again as the window manager took to drop the states);
// or until `limitSeconds` have passed on `clock`. Pauses between readings on `clock`, short ones first.
RestoreWaitResult awaitRestored(const std::function<std::optional<StateReading>()>& read, const WindowGeometry& before,
                                Clock& clock, double limitSeconds);

}  // namespace tarnhold::os
