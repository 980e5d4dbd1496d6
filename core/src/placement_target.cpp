#include "tarnhold/placement_target.h"

#include <cmath>

namespace tarnhold {

bool PlacementTarget::isSatisfied(const LiveWindow& window, double tolerance) const {
  if (window.minimized || minimized) return window.minimized == minimized;
  return std::abs(window.x - x) <= tolerance && std::abs(window.y - y) <= tolerance &&
         std::abs(window.width - width) <= tolerance && std::abs(window.height - height) <= tolerance;
}

}  // namespace tarnhold
