// An X client whose window only takes certain sizes, as a terminal's does, with larger steps than any font gives:
//
//   hints_client TITLE WIDTH HEIGHT BASE_W BASE_H INC_W INC_H [MIN_W MIN_H [MAX_W MAX_H]]
//
// It states its process (_NET_WM_PID), its class ("hints-client", "HintsClient") and WM_NORMAL_HINTS with a base
// size, increments and, when given, a minimum and a maximum; maps the window and runs until its connection
// ends or it is terminated.

#include "tarnhold/x11_clients/atom.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using tarnhold::clients::atom;

int main(int argc, char** argv) {
  if (argc != 8 && argc != 10 && argc != 12) return 2;
  auto number = [&](int i) { return static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
  const std::string title = argv[1];
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t background = screen->white_pixel;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, static_cast<std::uint16_t>(number(2)),
                    static_cast<std::uint16_t>(number(3)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, &background);

  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  static const char wmClass[] = "hints-client\0HintsClient";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(title.size()), title.data());

  // WM_SIZE_HINTS: flags, x, y, width, height (obsolete), minimum, maximum, increments, aspect ratios, base size,
  // gravity. Flags: 8 program size, 16 minimum, 32 maximum, 64 increments, 256 base size.
  std::array<std::uint32_t, 18> hints{};
  hints[0] = 8 | 64 | 256;
  hints[3] = number(2);
  hints[4] = number(3);
  hints[15] = number(4);
  hints[16] = number(5);
  hints[9] = number(6);
  hints[10] = number(7);
  if (argc >= 10) {
    hints[0] |= 16;
    hints[5] = number(8);
    hints[6] = number(9);
  }
  if (argc == 12) {
    hints[0] |= 32;
    hints[7] = number(10);
    hints[8] = number(11);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_map_window(c, w);
  xcb_flush(c);
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
  xcb_disconnect(c);
  return 0;
}
