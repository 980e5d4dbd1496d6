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
  // within `tolerance` (inclusive) of the target's. A window with size hints may instead stand at the size
  // its hints allow for the target's size (SizeHints::allowedSize), within the same tolerance.
  bool isSatisfied(const LiveWindow& window, double tolerance) const;
  // The target's size as a window with these hints takes it; the target's own without hints.
  Size allowedSize(const std::optional<SizeHints>& hints) const;

  friend bool operator==(const PlacementTarget&, const PlacementTarget&) = default;
};

}  // namespace tarnhold
