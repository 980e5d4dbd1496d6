#include "restore_wait.h"

#include <algorithm>

namespace tarnhold::os {

namespace {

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

std::optional<double> RestoreWait::take(const StateReading& r, MonotonicTime now) {
  if (!last_) pause_ = kFirstPause;
  last_ = r;
  double wait = pause_;
  pause_ = std::min(pause_ * 2, kLongestPause);
  if (r.held) {
    standing_.reset();
    return wait;
  }
  if (!dropped_) dropped_ = toSeconds(now - asked_);
  if (!standing_ || !sameFrame(*standing_, r.geometry)) {
    standing_ = r.geometry;
    since_ = now;
    wait = kFirstPause;
    pause_ = kFirstPause * 2;
  }
  const double needed =
      sameFrame(*standing_, before_) ? std::clamp(*dropped_, kShortestUnmovedFor, kLongestUnmovedFor) : kSettledFor;
  const double stood = toSeconds(now - since_);
  if (stood >= needed) return std::nullopt;
  return std::min(wait, needed - stood);
}

}  // namespace tarnhold::os
