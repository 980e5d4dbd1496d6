// The placement race, measured from a connection of its own to the X server: starts an X client again and
// again and times each run from the moment its first window is mapped (the window manager lists it in
// _NET_CLIENT_LIST) to the moment its frame stands at the target (within 1 in x, y, width and height; the
// frame is the client's position less the window manager's _NET_FRAME_EXTENTS, its size with them, as the
// window controller sees it). Event driven: every change of the client list, of the window's configuration
// and of its properties is checked as it arrives.
//
// With --sleep-log FILE (the log of bench/preload/sleep_log.cpp preloaded into the placing program) each run
// also tells how much of the race went to the placement's settle waits (sleeps of --settle-ms, 30 by default:
// the settle poll interval), and the rest: the placing program's own work and other sleeps, the X server's
// and the window manager's.
//
//   placement_race --frame-of CLASS
//       prints the frame of the first listed window whose WM_CLASS instance or class is CLASS: X,Y,W,H
//   placement_race --target X,Y,W,H [--runs N] [--gap SECONDS] [--sleep-log FILE] [--settle-ms MS]
//                  -- CLIENT [ARG...]

#include "tarnhold/x11_clients/atom.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

bool within(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
         std::abs(a.height - b.height) <= 1;
}

std::string text(const Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f,%.0f,%.0f,%.0f", r.x, r.y, r.width, r.height);
  return buf;
}

class Display {
 public:
  Display() {
    int screen = 0;
    c_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c_) != 0) {
      std::fprintf(stderr, "placement_race: no X display\n");
      std::exit(1);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    clientList_ = atom("_NET_CLIENT_LIST");
    extents_ = atom("_NET_FRAME_EXTENTS");
    pid_ = atom("_NET_WM_PID");
  }
  ~Display() { xcb_disconnect(c_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  xcb_connection_t* c() const { return c_; }
  xcb_window_t root() const { return root_; }
  xcb_atom_t clientListAtom() const { return clientList_; }

  xcb_atom_t atom(const char* name) { return tarnhold::clients::atom(c_, name); }

  std::vector<std::uint32_t> cardinals(xcb_window_t w, xcb_atom_t property) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_ATOM_ANY, 0, 1024), nullptr);
    if (r != nullptr && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  std::vector<xcb_window_t> clientList() { return cardinals(root_, clientList_); }

  std::optional<int> pidOf(xcb_window_t w) {
    const std::vector<std::uint32_t> v = cardinals(w, pid_);
    if (v.empty()) return std::nullopt;
    return static_cast<int>(v.front());
  }

  std::vector<std::string> wmClass(xcb_window_t w) {
    std::vector<std::string> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (r != nullptr) {
      const char* v = static_cast<const char*>(xcb_get_property_value(r));
      const int n = xcb_get_property_value_length(r);
      for (int start = 0, i = 0; i <= n; ++i) {
        if (i == n || v[i] == '\0') {
          if (i > start) out.emplace_back(v + start, v + i);
          start = i + 1;
        }
      }
    }
    std::free(r);
    return out;
  }

  // The frame as the window controller has it; none until the window manager has decorated the window.
  std::optional<Rect> frame(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
    const std::vector<std::uint32_t> e = cardinals(w, extents_);
    std::optional<Rect> out;
    if (g != nullptr && t != nullptr && e.size() == 4) {
      out = Rect{double(t->dst_x) - e[0], double(t->dst_y) - e[2], double(g->width) + e[0] + e[1],
                 double(g->height) + e[2] + e[3]};
    }
    std::free(g);
    std::free(t);
    return out;
  }

  void select(xcb_window_t w, std::uint32_t mask) {
    xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
  }

  // Waits up to `until` for events; answers the arrival time of the first, after taking every queued one.
  std::optional<Clock::time_point> waitForEvents(Clock::time_point until, bool* clientListChanged) {
    for (;;) {
      if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const Clock::time_point at = Clock::now();
        do {
          const std::uint8_t type = e->response_type & 0x7F;
          if (type == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window == root_ && p->atom == clientList_) *clientListChanged = true;
          }
          std::free(e);
        } while ((e = xcb_poll_for_event(c_)) != nullptr);
        return at;
      }
      if (xcb_connection_has_error(c_) != 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t clientList_ = 0, extents_ = 0, pid_ = 0;
};

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long long monotonicNs(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// What the placing program slept within [from, to): its settle waits (sleeps asked for `settle` ms, give or
// take 2 ms) and its other sleeps, each in all and in how many, and when the first settle wait began (ms after
// `from`; the first placement step has been sent by then).
struct Sleeps {
  double settle = 0;
  int settleCount = 0;
  double other = 0;
  int otherCount = 0;
  double firstSettleAfter = -1;
};

Sleeps sleptWithin(const std::string& log, Clock::time_point from, Clock::time_point to, double settle) {
  std::ifstream in(log);
  long long start = 0, duration = 0, requested = 0;
  Sleeps out;
  const long long a = monotonicNs(from), b = monotonicNs(to);
  while (in >> start >> duration >> requested) {
    const long long s = std::max(start, a), e = std::min(start + duration, b);
    if (e <= s) continue;
    const double overlap = double(e - s) / 1e6;
    if (std::abs(double(requested) / 1e6 - settle) <= 2) {
      out.settle += overlap;
      ++out.settleCount;
      if (out.firstSettleAfter < 0) out.firstSettleAfter = double(s - a) / 1e6;
    } else {
      out.other += overlap;
      ++out.otherCount;
    }
  }
  return out;
}

struct Stats {
  double min = 0, median = 0, p95 = 0, max = 0;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto rank = [&](double q) { return v[static_cast<std::size_t>(std::max(0.0, std::ceil(q * double(v.size())) - 1))]; };
  return {v.front(), rank(0.5), rank(0.95), v.back()};
}

void print(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  const Stats s = stats(v);
  std::printf("%-32s min %7.1f  median %7.1f  p95 %7.1f  max %7.1f  ms (%zu runs)\n", what, s.min, s.median, s.p95,
              s.max, v.size());
}

int frameOf(const std::string& cls) {
  Display d;
  for (xcb_window_t w : d.clientList()) {
    for (const std::string& name : d.wmClass(w)) {
      if (name != cls) continue;
      if (std::optional<Rect> f = d.frame(w)) {
        std::printf("%s\n", text(*f).c_str());
        return 0;
      }
    }
  }
  std::fprintf(stderr, "placement_race: no listed window of class %s\n", cls.c_str());
  return 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: placement_race --frame-of CLASS\n"
               "       placement_race --target X,Y,W,H [--runs N] [--gap SECONDS] [--sleep-log FILE] [--settle-ms MS] "
               "-- CLIENT [ARG...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Rect> target;
  int runs = 50;
  double gap = 0.5;
  std::string sleepLog;
  double settleMs = 30;
  std::vector<char*> client;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frame-of" && i + 1 < argc) return frameOf(argv[i + 1]);
    if (a == "--target" && i + 1 < argc) {
      Rect r;
      if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &r.x, &r.y, &r.width, &r.height) != 4) return usage();
      target = r;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--gap" && i + 1 < argc) {
      gap = std::atof(argv[++i]);
    } else if (a == "--sleep-log" && i + 1 < argc) {
      sleepLog = argv[++i];
    } else if (a == "--settle-ms" && i + 1 < argc) {
      settleMs = std::atof(argv[++i]);
    } else if (a == "--") {
      client.assign(argv + i + 1, argv + argc);
      break;
    } else {
      return usage();
    }
  }
  if (!target || client.empty() || runs <= 0) return usage();
  client.push_back(nullptr);

  Display d;
  d.select(d.root(), XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  std::vector<double> races, others, firstSteps;
  int missed = 0;
  for (int run = 1; run <= runs; ++run) {
    const std::vector<xcb_window_t> before = d.clientList();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, client[0], &actions, nullptr, client.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      std::fprintf(stderr, "placement_race: cannot start %s: %s\n", client[0], std::strerror(spawned));
      return 1;
    }

    std::optional<xcb_window_t> window;
    std::optional<Rect> firstFrame;
    Clock::time_point listedAt{}, placedAt{};
    bool placed = false;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    bool clientListChanged = true;  // look once before any event
    std::optional<Clock::time_point> at = Clock::now();
    while (at && !placed) {
      if (!window && clientListChanged) {
        for (xcb_window_t w : d.clientList()) {
          if (std::find(before.begin(), before.end(), w) != before.end()) continue;
          if (d.pidOf(w).value_or(pid) != pid) continue;
          window = w;
          listedAt = *at;
          d.select(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
          break;
        }
      }
      if (window) {
        if (std::optional<Rect> f = d.frame(*window)) {
          if (!firstFrame) firstFrame = f;
          if (within(*f, *target)) {
            placedAt = *at;
            placed = true;
            break;
          }
        }
      }
      clientListChanged = false;
      at = d.waitForEvents(until, &clientListChanged);
    }

    if (placed) {
      const double race = ms(placedAt - listedAt);
      races.push_back(race);
      if (!sleepLog.empty()) {
        const Sleeps slept = sleptWithin(sleepLog, listedAt, placedAt, settleMs);
        others.push_back(race - slept.settle);
        if (slept.firstSettleAfter >= 0) firstSteps.push_back(slept.firstSettleAfter);
        std::printf(
            "run %2d: placed %6.1f ms after mapping; settle waits %5.1f ms (%d), the first from %5.1f ms; "
            "other sleeps %4.1f ms (%d); all but the settle waits %5.1f ms; mapped at %s\n",
            run, race, slept.settle, slept.settleCount, slept.firstSettleAfter, slept.other, slept.otherCount,
            race - slept.settle, firstFrame ? text(*firstFrame).c_str() : "?");
      } else {
        std::printf("run %2d: placed %7.1f ms after mapping; mapped at %s\n", run, race,
                    firstFrame ? text(*firstFrame).c_str() : "?");
      }
    } else {
      ++missed;
      std::printf("run %2d: not placed within 10 s (%s, last seen at %s)\n", run, window ? "mapped" : "never mapped",
                  firstFrame ? text(*firstFrame).c_str() : "?");
    }
    std::fflush(stdout);

    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Until the window manager has let go of the window, then the pause for the placing program.
    const Clock::time_point gone = Clock::now() + std::chrono::seconds(2);
    while (window && Clock::now() < gone) {
      const std::vector<xcb_window_t> now = d.clientList();
      if (std::find(now.begin(), now.end(), *window) == now.end()) break;
      bool ignored = false;
      d.waitForEvents(gone, &ignored);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(gap));
  }

  std::printf("target %s; %zu placed, %d not placed\n", text(*target).c_str(), races.size(), missed);
  print("mapped -> placed", races);
  print("mapped -> placed, less settle waits", others);
  print("mapped -> first settle wait", firstSteps);
  return missed == 0 ? 0 : 1;
}
