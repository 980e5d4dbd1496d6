// Maximizes windows as a user's button would: a _NET_WM_STATE client message to the window manager for each
// window (hex or decimal ids).
//   Usage: maximize_windows WINDOW...

#include "tarnhold/x11_clients/list_flood.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using tarnhold::clients::atom;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: maximize_windows WINDOW...\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.type = atom(c, "_NET_WM_STATE");
  e.data.data32[0] = 1;  // add
  e.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  e.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  e.data.data32[3] = 2;  // from a pager, as a user's action
  for (int i = 1; i < argc; ++i) {
    e.window = static_cast<xcb_window_t>(std::strtoul(argv[i], nullptr, 0));
    xcb_send_event(c, 0, tarnhold::list_flood::rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}
