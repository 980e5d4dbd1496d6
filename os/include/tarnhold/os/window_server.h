#pragma once
// The window server's list of windows (window numbers, owners, layers, bounds) and its private Desktop calls.

#include "tarnhold/os/ax_types.h"
#include "tarnhold/os/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

class DesktopServer;

enum class WindowListOption {
  allWindows,    // every window, on screen or not, without desktop elements
  onScreenOnly,  // windows on screen only
  singleWindow,  // just the window given as `relativeTo`
};

// One entry of the window list. Each field is absent when the entry lacks it or holds a value of another
// type; callers skip such entries.
struct WindowInfo {
  std::optional<WindowNumber> number;
  std::optional<Pid> ownerPid;
  std::optional<std::int64_t> layer;  // 0 for ordinary application windows
  std::optional<Rect> bounds;         // global, origin at the top left of the first screen, y downward
  std::optional<std::string> ownerName;

  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The window list in front-to-back order; nullopt when the window server gives none.
  virtual std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOption option,
                                                                WindowNumber relativeTo = 0) = 0;

  // The private Desktop calls, present only as a whole; nullptr when they are not available. The object
  // lives as long as the window server.
  virtual DesktopServer* lookUpDesktopServer() = 0;
};

}  // namespace tarnhold::os
