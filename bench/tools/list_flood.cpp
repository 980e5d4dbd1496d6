// Another X client rewriting the root window's _NET_CLIENT_LIST, as a hostile one could: every INTERVAL ms for
// SECONDS, the windows the window manager stacks (_NET_CLIENT_LIST_STACKING, so real windows stay listed)
// followed by COUNT ids of windows that do not exist (those of clients 200 to 255, which a server with fewer
// clients never hands out). MODE same: the same ids each time; fresh: new ids each time. Prints how many
// rewrites it made; takes the absent ids off the list again when it ends.
//
// MODE made: first three rewrites with COUNT new absent ids each, an eighth of SECONDS apart, so that the program
// has found many ids gone; then the client lists COUNT ids it will give its own windows later (after the windows
// the window manager stacks), and halfway through SECONDS makes a window under each of them, unmapped, and keeps
// them until SECONDS are over. Prints the windows made. INTERVAL_MS is not used.
//
//   list_flood COUNT INTERVAL_MS SECONDS [same|fresh|made]

#include "tarnhold/x11_clients/list_flood.h"
#include "tarnhold/x11_clients/atom.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using tarnhold::clients::atom;

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: list_flood COUNT INTERVAL_MS SECONDS [same|fresh|made]\n");
    return 2;
  }
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const long interval = std::strtol(argv[2], nullptr, 10);
  const double seconds = std::strtod(argv[3], nullptr);
  const std::string mode = argc == 5 ? argv[4] : "same";
  const bool fresh = mode == "fresh";
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
  const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration<double>(seconds);
  if (mode == "made") {
    const std::vector<xcb_window_t> managed = tarnhold::list_flood::rootWindows(c, stacking);
    for (std::uint32_t k = 0; k < 3; ++k) {
      tarnhold::list_flood::rewrite(c, list, stacking, count, k * count);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds * (k + 1) / 8));
    }
    std::vector<xcb_window_t> ids = managed;
    for (std::uint32_t i = 0; i < count; ++i) ids.push_back(xcb_generate_id(c));
    tarnhold::list_flood::setRootWindows(c, list, ids);
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds / 2));
    const xcb_window_t root = tarnhold::list_flood::rootOf(c);
    for (std::size_t i = managed.size(); i < ids.size(); ++i) {
      xcb_create_window(c, XCB_COPY_FROM_PARENT, ids[i], root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::this_thread::sleep_until(until);
    tarnhold::list_flood::setRootWindows(c, list, managed);
    std::printf("%u\n", count);
    xcb_disconnect(c);
    return 0;
  }
  std::uint32_t rewrites = 0;
  while (std::chrono::steady_clock::now() < until) {
    tarnhold::list_flood::rewrite(c, list, stacking, count, fresh ? rewrites * count : 0);
    ++rewrites;
    if (interval > 0) usleep(static_cast<useconds_t>(interval) * 1000);
  }
  tarnhold::list_flood::takeAbsentOff(c, list);
  std::printf("%u\n", rewrites);
  xcb_disconnect(c);
  return 0;
}
