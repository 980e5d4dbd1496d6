#include "restore_wait.h"

#include <algorithm>

namespace tarnhold::os {

namespace {

// Readings come after short pauses first (most window managers act within a millisecond or two), then longer.
constexpr double kFirstPause = 0.00025;
constexpr double kLongestPause = 0.005;
// Once the state is gone, the frame is restored when it stays the same this long after it changed: the window
// manager may still be changing it (decorations, then position and size, in separate steps).
constexpr double kSettledFor = 0.010;
// While the frame is still the one from before, the window manager may move the window only some time after it
// dropped the state: it gets as long again as it took to drop it, within these bounds.
constexpr double kShortestUnmovedFor = 0.020;
constexpr double kLongestUnmovedFor = 0.100;

bool sameFrame(const WindowGeometry& a, const WindowGeometry& b) {
  return a.frame == b.frame && a.extents == b.extents;
}

}  // namespace

RestoreWaitResult awaitRestored(const std::function<std::optional<StateReading>()>& read, const WindowGeometry& before,
                                Clock& clock, double limitSeconds) {
  const MonotonicTime asked = clock.now();
  const MonotonicTime until = asked + seconds(limitSeconds);
  RestoreWaitResult out;
  double pause = kFirstPause;
  std::optional<WindowGeometry> standing;  // the frame read since `since`, the state gone
  MonotonicTime since;
  std::optional<double> dropped;  // seconds the window manager took to drop the state
  while (clock.now() < until) {
    const std::optional<StateReading> r = read();
    ++out.readings;
    if (!r) return RestoreWaitResult{std::nullopt, out.held, out.readings};
    out.geometry = r->geometry;
    out.held = r->held;
    double wait = pause;
    if (r->held) {
      standing.reset();
    } else {
      if (!dropped) dropped = toSeconds(clock.now() - asked);
      if (!standing || !sameFrame(*standing, r->geometry)) {
        standing = r->geometry;
        since = clock.now();
        pause = wait = kFirstPause;
      }
      const double needed =
          sameFrame(*standing, before) ? std::clamp(*dropped, kShortestUnmovedFor, kLongestUnmovedFor) : kSettledFor;
      const double stood = toSeconds(clock.now() - since);
      if (stood >= needed) break;
      wait = std::min(wait, needed - stood);
    }
    clock.sleepFor(std::min(wait, toSeconds(until - clock.now())));
    pause = std::min(pause * 2, kLongestPause);
  }
  return out;
}

}  // namespace tarnhold::os
