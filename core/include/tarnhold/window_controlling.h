#pragma once
// The core's only way to reach windows. Every call is made on the one thread the restore session runs on.
//
// Placing a window and moving it to another Desktop wait for another process (a window manager acts in its own
// time), so they answer through a completion instead of a return value: the thread goes back to its loop while
// they wait, and the completion goes on with the restore when the answer comes.

#include "tarnhold/desktop_move_result.h"
#include "tarnhold/live_window.h"
#include "tarnhold/placement_target.h"
#include "tarnhold/scheduling.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnhold {

class WindowControlling {
 public:
  using ApplyCompletion = std::function<void(bool placed)>;
  using MoveCompletion = std::function<void(DesktopMoveResult result)>;

  virtual ~WindowControlling() = default;

  // The application's current windows in the implementation's order (matching ties follow it). An
  // identifier stays the same for as long as its window exists; an application that is not running has
  // none. Titles may be empty; spaceIndex is absent when the window's Desktop is unknown.
  virtual std::vector<LiveWindow> windowsForApp(const std::string& bundleID) = 0;

  // Gives a window from the latest listing the target's frame and minimized state, and calls `completion`
  // exactly once: false for an unknown identifier, a refused write or a window that did not settle where it was
  // sent. The completion runs on the caller's thread, inside this call when the answer is known at once (the
  // handle is then null), else on a later turn of the thread's loop. The work lasts as long as the caller keeps the
  // handle: cancelling it, or letting it go, stops the work at its next step, and the completion is then never
  // called.
  virtual std::shared_ptr<ScheduledTask> apply(const PlacementTarget& target, const std::string& windowID,
                                               ApplyCompletion completion) = 0;

  // Moves a window to Desktop `desktop` (from 1) of the display `displayUUID`, answering as apply() does.
  // Implementations that cannot move windows between Desktops leave this as it is.
  virtual std::shared_ptr<ScheduledTask> moveWindow(const std::string& /*windowID*/, std::int64_t /*desktop*/,
                                                    const std::string& /*displayUUID*/, MoveCompletion completion) {
    completion(DesktopMoveResult::unsupported());
    return nullptr;
  }
};

}  // namespace tarnhold
