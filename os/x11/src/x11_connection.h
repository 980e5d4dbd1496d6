#pragma once
// One connection to the X server: the atoms the back end reads, replies awaited with a deadline (so a grabbed
// or stuck server cannot block the main thread for ever), and the events that arrive meanwhile.

#include "x11_properties.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

using Deadline = std::chrono::steady_clock::time_point;

// A deadline `seconds` from now.
Deadline deadlineIn(double seconds);

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeDeleter>;

// Atoms beyond those of the EWMH helper.
struct X11Atoms {
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  xcb_atom_t compoundText = XCB_ATOM_NONE;
  xcb_atom_t wmChangeState = XCB_ATOM_NONE;
  xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
  xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t edid = XCB_ATOM_NONE;
};

// How a request ended when it gave no reply.
enum class X11Failure {
  none,
  serverError,  // the server answered with an error (see errorCode)
  timedOut,     // no answer before the deadline
  broken,       // the connection is gone
};

struct X11Status {
  X11Failure failure = X11Failure::none;
  std::uint8_t errorCode = 0;  // XCB_WINDOW (3) for a window that no longer exists
  bool ok() const { return failure == X11Failure::none; }
  bool windowGone() const { return failure == X11Failure::serverError && errorCode == XCB_WINDOW; }
};

class X11Connection {
 public:
  struct Opened {
    std::unique_ptr<X11Connection> connection;
    std::string error;  // set when there is no connection
  };
  // Connects to `displayName` (nullptr: the DISPLAY variable) and interns the atoms.
  static Opened open(const char* displayName);

  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* xcb() const { return c_; }
  xcb_window_t root() const { return root_; }
  std::uint16_t rootWidth() const { return rootWidth_; }
  std::uint16_t rootHeight() const { return rootHeight_; }
  xcb_ewmh_connection_t& ewmh() { return ewmh_; }
  const X11Atoms& atoms() const { return atoms_; }
  // The first event code of RandR, when the server has RandR 1.5 (monitors); nullopt otherwise.
  std::optional<std::uint8_t> randrFirstEvent() const { return randrFirstEvent_; }
  bool hasRes() const { return hasRes_; }
  bool broken() const { return xcb_connection_has_error(c_) != 0; }
  int fileDescriptor() const { return xcb_get_file_descriptor(c_); }

  // The reply to the request numbered `sequence`, waited for until `deadline`; null when there is none
  // (`status` says why). A reply that comes after the deadline is discarded.
  void* awaitRaw(unsigned int sequence, Deadline deadline, X11Status* status);
  template <class R, class Cookie>
  XReply<R> await(Cookie cookie, Deadline deadline, X11Status* status = nullptr) {
    return XReply<R>(static_cast<R*>(awaitRaw(cookie.sequence, deadline, status)));
  }
  // Waits until the server has handled every request sent so far; false when it did not answer in time.
  bool sync(Deadline deadline);

  // Sends a client message to the root window, as window managers expect requests from pagers and tools.
  // Every change this program asks of a window is one of these.
  void sendRootMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                       std::uint32_t d2 = 0, std::uint32_t d3 = 0, std::uint32_t d4 = 0);

  // How many client messages were sent: a count that changes whenever this program asked for a change.
  std::uint64_t messagesSent() const { return messagesSent_; }
  // The bytes of every request sent so far (requests still in the output buffer are sent first).
  std::uint64_t bytesSent();

  // Events: those read while awaiting replies are kept here until taken, then the socket's.
  xcb_generic_event_t* nextEvent();
  // Called (at most once per batch) when awaiting a reply queued events that the socket no longer signals.
  std::function<void()> onEventsQueued;

 private:
  X11Connection() = default;
  void keepQueuedEvents();

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::uint16_t rootWidth_ = 0;
  std::uint16_t rootHeight_ = 0;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  X11Atoms atoms_;
  std::optional<std::uint8_t> randrFirstEvent_;
  bool hasRes_ = false;
  std::deque<xcb_generic_event_t*> events_;
  std::uint64_t messagesSent_ = 0;
};

// Readers of property replies (see x11_properties.h). Each answers nothing for a missing property or one of
// another format.
PropertyValue propertyValue(const xcb_get_property_reply_t* reply);
std::optional<std::uint32_t> propertyCardinal(const xcb_get_property_reply_t* reply);
std::vector<std::uint32_t> propertyCardinals(const xcb_get_property_reply_t* reply);
std::optional<std::string> propertyBytes(const xcb_get_property_reply_t* reply);

}  // namespace tarnhold::os
