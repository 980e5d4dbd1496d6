#pragma once
// The real desktop under X11: the os interfaces over an X server with an EWMH window manager. Windows come from
// the window manager's client list, Desktops are its workspaces, displays are RandR monitors, applications are
// the processes owning client windows and the desktop's application entries (launched through GIO, never a
// shell). Accessibility trust is always granted.
//
// Everything runs on the main thread of `mainQueue`, which must outlive the session: the X connection is watched
// there, and notifications are delivered there on a later turn of the loop.

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/screens.h"
#include "tarnhold/os/window_server.h"
#include "tarnhold/os/workspace.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnhold::os {

class X11Session {
 public:
  struct Opened {
    std::unique_ptr<X11Session> session;
    // Set when there is no session: a sentence for the user, e.g. that the program needs an X11 session
    // and this is a Wayland session without an X11 display.
    std::string error;
  };
  // Connects to the display named by `displayName`, or by the DISPLAY variable when it is null.
  static Opened open(MainQueue& mainQueue, const char* displayName = nullptr);
  // Whether a session could be opened, without opening one: empty when the display answers, else the
  // sentence open() would give. Needs no main queue, so a program can ask before it builds its event loop.
  static std::string check(const char* displayName = nullptr);

  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  Accessibility& accessibility();
  WindowServer& windowServer();
  Workspace& workspace();
  Screens& screens();

  // What the session has asked of the X server so far, for its tests and benchmarks: the bytes of its requests,
  // how often it read the window manager's client list, and how many title changes of windows it was told of.
  struct Traffic {
    std::uint64_t bytesSent = 0;
    std::uint64_t clientListReads = 0;
    std::uint64_t titleChangesRead = 0;
  };
  Traffic traffic() const;

  class Impl;

 private:
  explicit X11Session(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace tarnhold::os
