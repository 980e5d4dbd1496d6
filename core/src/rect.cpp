/*
 * Rectangle helpers that treat a negative width or height as extending left or up, so edges,
 * standardizing and intersection work either way.
 */
#include "tarnhold/rect.h"

#include <algorithm>

namespace tarnhold {

double Rect::minX() const {
  return std::min(x, x + width);
}
double Rect::maxX() const {
  return std::max(x, x + width);
}
double Rect::minY() const {
  return std::min(y, y + height);
}
double Rect::maxY() const {
  return std::max(y, y + height);
}

Rect Rect::standardized() const {
  return Rect{minX(), minY(), maxX() - minX(), maxY() - minY()};
}

std::optional<Rect> Rect::intersection(const Rect& other) const {
  const double left = std::max(minX(), other.minX());
  const double right = std::min(maxX(), other.maxX());
  const double top = std::max(minY(), other.minY());
  const double bottom = std::min(maxY(), other.maxY());
  // Rects that only touch give a zero-size result rather than none; a NaN edge fails this test and
  // gives none.
  if (!(left <= right && top <= bottom)) return std::nullopt;
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace tarnhold
