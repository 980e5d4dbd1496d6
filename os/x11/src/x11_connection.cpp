/*
 * Opens and holds the one xcb connection. open checks DISPLAY, connects, picks the screen, interns
 * the EWMH and extra atoms in one round and probes RandR 1.5 and Res 1.2; each failure leaves
 * `error` set and no connection. awaitRaw waits for a single reply by polling the socket until a
 * deadline and moves events read meanwhile into events_, which nextEvent hands out before reading
 * the socket again. sendRootMessage sends client messages to the root window and counts them; the
 * accessibility code uses the count to tell that a write happened.
 */
#include "x11_connection.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace tarnhold::os {

namespace {

// An empty value counts as unset.
bool isSet(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr && v[0] != '\0';
}

bool waylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  // Only changes the wording of the error when no display is set.
  return isSet("WAYLAND_DISPLAY") || (type != nullptr && std::strcmp(type, "wayland") == 0);
}

xcb_atom_t internReply(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  XReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
  // A failed intern gives XCB_ATOM_NONE rather than an error.
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t intern(xcb_connection_t* c, const char* name) {
  return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

}  // namespace

// Fractional seconds become a steady-clock duration, so 0.25 gives a deadline 250 ms from now.
Deadline deadlineIn(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

X11Connection::Opened X11Connection::open(const char* displayName) {
  Opened out;
  const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    out.error = waylandSession() ? "Tarnhold needs an X11 session: this is a Wayland session without an X11 display "
                                   "(DISPLAY is not set)."
                                 : "Tarnhold needs an X11 session: no X11 display is set (DISPLAY is not set).";
    return out;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(name, &screenNumber);
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    // A connection that has failed is still freed.
    if (c != nullptr) xcb_disconnect(c);
    out.error = std::string("Tarnhold needs an X11 session: cannot connect to the X11 display \"") + name + "\".";
    return out;
  }
  std::unique_ptr<X11Connection> x(new X11Connection());
  x->c_ = c;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen number taken from the display name; for ":0.1" the number is 1, one step.
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0 || it.data == nullptr) {
    out.error = std::string("Tarnhold needs an X11 session: the X11 display \"") + name + "\" has no such screen.";
    // Returning here frees the connection, through x's destructor.
    return out;
  }
  x->root_ = it.data->root;
  x->rootWidth_ = it.data->width_in_pixels;
  x->rootHeight_ = it.data->height_in_pixels;

  // Every atom in one batch: the EWMH helper's and ours.
  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &x->ewmh_);
  const xcb_intern_atom_cookie_t utf8 = intern(c, "UTF8_STRING");
  const xcb_intern_atom_cookie_t compound = intern(c, "COMPOUND_TEXT");
  const xcb_intern_atom_cookie_t changeState = intern(c, "WM_CHANGE_STATE");
  const xcb_intern_atom_cookie_t gtkId = intern(c, "_GTK_APPLICATION_ID");
  const xcb_intern_atom_cookie_t gtkExtents = intern(c, "_GTK_FRAME_EXTENTS");
  const xcb_intern_atom_cookie_t edid = intern(c, "EDID");
  x->ewmhReady_ = xcb_ewmh_init_atoms_replies(&x->ewmh_, ewmhCookies, nullptr) != 0;
  x->atoms_.utf8String = internReply(c, utf8);
  x->atoms_.compoundText = internReply(c, compound);
  x->atoms_.wmChangeState = internReply(c, changeState);
  x->atoms_.gtkApplicationId = internReply(c, gtkId);
  x->atoms_.gtkFrameExtents = internReply(c, gtkExtents);
  x->atoms_.edid = internReply(c, edid);
  // Failed EWMH atoms or a broken connection fail the open.
  if (!x->ewmhReady_ || x->broken()) {
    out.error = std::string("Tarnhold needs an X11 session: the X11 display \"") + name + "\" did not answer.";
    return out;
  }

  // randrFirstEvent_ stays empty unless the server has RandR 1.5 or later.
  if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
      randr != nullptr && randr->present) {
    XReply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5))) {
      x->randrFirstEvent_ = randr->first_event;
    }
  }
  if (const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id); res != nullptr && res->present) {
    XReply<xcb_res_query_version_reply_t> v(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    // hasRes_ is true only for Res 1.2 or later.
    x->hasRes_ = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  out.connection = std::move(x);
  return out;
}

X11Connection::~X11Connection() {
  // Events kept and never taken are freed here; ewmh is wiped only if its atoms were set up.
  for (xcb_generic_event_t* e : events_) std::free(e);
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  if (c_ != nullptr) xcb_disconnect(c_);
}

// Flushes so that the request is on the wire, then loops: polls for the reply without blocking;
// failing that, checks for a broken connection, then the deadline, then waits on the socket for at
// most the time left.
void* X11Connection::awaitRaw(unsigned int sequence, Deadline deadline, X11Status* status) {
  X11Status local;
  X11Status& st = status != nullptr ? *status : local;
  st = X11Status{};
  xcb_flush(c_);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c_, sequence, &reply, &error) != 0) {
      // xcb may have queued events while reading; the socket will not signal them again, so they
      // move to events_.
      keepQueuedEvents();
      if (error != nullptr) {
        st.failure = X11Failure::serverError;
        st.errorCode = error->error_code;
        std::free(error);
        std::free(reply);
        return nullptr;
      }
      // No reply and no error: broken if the connection is gone, otherwise counted as a server
      // error.
      if (reply == nullptr) st.failure = broken() ? X11Failure::broken : X11Failure::serverError;
      return reply;
    }
    if (broken()) {
      st.failure = X11Failure::broken;
      return nullptr;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      // Discarding lets xcb drop the reply if it comes late.
      xcb_discard_reply(c_, sequence);
      keepQueuedEvents();
      st.failure = X11Failure::timedOut;
      return nullptr;
    }
    // Adding 1 ms keeps poll from waking just short of the deadline and spinning; 0.4 ms left
    // gives 1 ms. The 1000 ms cap rechecks at least once a second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    pollfd p{fileDescriptor(), POLLIN, 0};
    (void)poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1000)));
  }
}

std::uint64_t X11Connection::bytesSent() {
  // Flushing first makes the count include requests still buffered.
  xcb_flush(c_);
  return xcb_total_written(c_);
}

bool X11Connection::sync(Deadline deadline) {
  // The server answers requests in order, so this reply comes only after all earlier requests were
  // handled.
  return await<xcb_get_input_focus_reply_t>(xcb_get_input_focus(c_), deadline) != nullptr;
}

void X11Connection::sendRootMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                                    std::uint32_t d2, std::uint32_t d3, std::uint32_t d4) {
  xcb_client_message_event_t event;
  // Zeroes the unused bytes of the fixed-size event.
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = d3;
  event.data.data32[4] = d4;
  // Sent to the root with substructure masks, so the message reaches a client that selects
  // substructure redirect there.
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c_);
  ++messagesSent_;
}

void X11Connection::keepQueuedEvents() {
  bool any = false;
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
    events_.push_back(e);
    any = true;
  }
  // The callback runs only when at least one event moved, once per call.
  if (any && onEventsQueued) onEventsQueued();
}

xcb_generic_event_t* X11Connection::nextEvent() {
  // Events kept during awaits come first, so events are handed out in the order they arrived.
  if (!events_.empty()) {
    xcb_generic_event_t* e = events_.front();
    events_.pop_front();
    return e;
  }
  return xcb_poll_for_event(c_);
}

// bytes is a view into the reply and is valid only while the reply lives; a null reply gives an
// empty PropertyValue.
PropertyValue propertyValue(const xcb_get_property_reply_t* reply) {
  PropertyValue v;
  if (reply == nullptr) return v;
  v.type = reply->type;
  v.format = reply->format;
  const int length = xcb_get_property_value_length(reply);
  if (length > 0)
    v.bytes = std::string_view(static_cast<const char*>(xcb_get_property_value(reply)), std::size_t(length));
  return v;
}

std::optional<std::uint32_t> propertyCardinal(const xcb_get_property_reply_t* reply) {
  return propertyCardinal(propertyValue(reply));
}

std::vector<std::uint32_t> propertyCardinals(const xcb_get_property_reply_t* reply) {
  return propertyCardinals(propertyValue(reply));
}

std::optional<std::string> propertyBytes(const xcb_get_property_reply_t* reply) {
  return propertyBytes(propertyValue(reply));
}

}  // namespace tarnhold::os
