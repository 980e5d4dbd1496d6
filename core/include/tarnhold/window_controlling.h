#pragma once
// The core's only way to reach windows. Every call returns when the operation is over (an implementation
// may block while a window settles) and is made on the one thread the restore session runs on.

#include "tarnhold/desktop_move_result.h"
#include "tarnhold/live_window.h"
#include "tarnhold/placement_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnhold {

class WindowControlling {
 public:
  virtual ~WindowControlling() = default;

  // The application's current windows in the implementation's order (matching ties follow it). An
  // identifier stays the same for as long as its window exists; an application that is not running has
  // none. Titles may be empty; spaceIndex is absent when the window's Desktop is unknown.
  virtual std::vector<LiveWindow> windowsForApp(const std::string& bundleID) = 0;

  // Gives a window from the latest listing the target's frame and minimized state. False for an unknown
  // identifier, a refused write or a window that did not settle where it was sent.
  virtual bool apply(const PlacementTarget& target, const std::string& windowID) = 0;

  // Moves a window to Desktop `desktop` (from 1) of the display `displayUUID`. Implementations that cannot
  // move windows between Desktops leave this as it is.
  virtual DesktopMoveResult moveWindow(const std::string& /*windowID*/, std::int64_t /*desktop*/,
                                       const std::string& /*displayUUID*/) {
    return DesktopMoveResult::unsupported();
  }
};

}  // namespace tarnhold
