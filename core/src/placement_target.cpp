/*
 * Decides whether a live window already matches a placement target within a tolerance, accepting
 * either the exact target size or the size the window's size hints allow.
 */
#include "tarnhold/placement_target.h"

#include <cmath>

namespace tarnhold {

bool PlacementTarget::isSatisfied(const LiveWindow& window, double tolerance) const {
  // Once either side is minimized, only the minimized state is compared, not the frame.
  if (window.minimized || minimized) return window.minimized == minimized;
  if (std::abs(window.x - x) > tolerance || std::abs(window.y - y) > tolerance) return false;
  auto sized = [&](Size s) {
    return std::abs(window.width - s.width) <= tolerance && std::abs(window.height - s.height) <= tolerance;
  };
  return sized(Size{width, height}) || (window.sizeHints && sized(allowedSize(window.sizeHints)));
}

Size PlacementTarget::allowedSize(const std::optional<SizeHints>& hints) const {
  const Size wanted{width, height};
  return hints ? hints->allowedSize(wanted) : wanted;
}

}  // namespace tarnhold
