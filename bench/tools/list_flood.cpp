// Another X client rewriting the root window's _NET_CLIENT_LIST, as a hostile one could: every INTERVAL ms for
// SECONDS, the windows the window manager stacks (_NET_CLIENT_LIST_STACKING, so real windows stay listed)
// followed by COUNT ids of windows that do not exist (those of clients 200 to 255, which a server with fewer
// clients never hands out). MODE same: the same ids each time; fresh: new ids each time. Prints how many
// rewrites it made; takes the absent ids off the list again when it ends.
//
//   list_flood COUNT INTERVAL_MS SECONDS [same|fresh]

#include "clients/atom.h"
#include "clients/list_flood.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tarnhold::clients::atom;

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: list_flood COUNT INTERVAL_MS SECONDS [same|fresh]\n");
    return 2;
  }
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const long interval = std::strtol(argv[2], nullptr, 10);
  const double seconds = std::strtod(argv[3], nullptr);
  const bool fresh = argc == 5 && std::string(argv[4]) == "fresh";
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
  const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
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
