#pragma once

#include "tarnhold/live_window.h"

namespace tarnhold {

// The absolute frame and minimized state a window is to be given.
struct PlacementTarget {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool minimized = false;

  // When either side is minimized only the flags count; otherwise each of x, y, width and height lies
  // within `tolerance` (inclusive) of the target's.
  bool isSatisfied(const LiveWindow& window, double tolerance) const;

  friend bool operator==(const PlacementTarget&, const PlacementTarget&) = default;
};

}  // namespace tarnhold
