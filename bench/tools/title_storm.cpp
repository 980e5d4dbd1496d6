// An application whose windows change their titles without pause: COUNT windows of one process (class
// "title-storm", "TitleStorm"), each with a title of TITLE_BYTES bytes, cascaded from X,Y with sizes that differ
// a little; every INTERVAL ms each window gets a new title (_NET_WM_NAME), for SECONDS or until it is terminated
// (SIGTERM). Then it keeps its windows until it is terminated. Prints how many titles it set once the storm is
// over. SECONDS 0: no storm at all.
//
//   title_storm COUNT TITLE_BYTES INTERVAL_MS SECONDS X Y

#include "tarnhold/x11_clients/atom.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopped = 0;

// A title of `bytes` bytes that names the window and the round, padded with words.
std::string title(std::size_t window, std::uint64_t round, std::size_t bytes) {
  std::string t = "Window " + std::to_string(window) + " round " + std::to_string(round) + " - ";
  static const std::string filler = "lorem ipsum dolor sit amet ";
  while (t.size() < bytes) t += filler;
  t.resize(bytes);
  return t;
}

}  // namespace

using tarnhold::clients::atom;

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: title_storm COUNT TITLE_BYTES INTERVAL_MS SECONDS X Y\n");
    return 2;
  }
  const auto count = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  const auto bytes = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  const auto interval = std::chrono::milliseconds(std::strtol(argv[3], nullptr, 10));
  const double seconds = std::strtod(argv[4], nullptr);
  const auto x0 = static_cast<std::int16_t>(std::strtol(argv[5], nullptr, 10));
  const auto y0 = static_cast<std::int16_t>(std::strtol(argv[6], nullptr, 10));

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
  const auto pid = static_cast<std::uint32_t>(getpid());
  static const char wmClass[] = "title-storm\0TitleStorm";

  std::vector<xcb_window_t> windows;
  for (std::size_t i = 0; i < count; ++i) {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t background = screen->white_pixel;
    const auto offset = static_cast<std::int16_t>(8 * i);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x0 + offset),
                      static_cast<std::int16_t>(y0 + offset), static_cast<std::uint16_t>(300 + 4 * i),
                      static_cast<std::uint16_t>(200 + 2 * i), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &background);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    const std::string t = title(i, 0, bytes);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, static_cast<std::uint32_t>(t.size()),
                        t.data());
    // The position asked for is the one the window manager should keep.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // user position, user size
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c, w);
    windows.push_back(w);
  }
  xcb_flush(c);

  struct sigaction stop {};
  stop.sa_handler = [](int) { stopped = 1; };
  sigaction(SIGTERM, &stop, nullptr);
  std::uint64_t set = 0;
  if (seconds > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t round = 0;
    for (auto next = std::chrono::steady_clock::now(); next < until && stopped == 0; next += interval) {
      std::this_thread::sleep_until(next);
      ++round;
      for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::string t = title(i, round, bytes);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], netWmName, utf8, 8,
                            static_cast<std::uint32_t>(t.size()), t.data());
        ++set;
      }
      xcb_flush(c);
      if (xcb_connection_has_error(c) != 0) return 1;
    }
  }
  std::printf("%llu\n", static_cast<unsigned long long>(set));
  std::fflush(stdout);
  // Keeps the windows until terminated.
  while (stopped == 0) pause();
  xcb_disconnect(c);
  return 0;
}
