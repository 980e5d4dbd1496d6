#pragma once

#include <optional>

namespace tarnhold {

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

// An axis-aligned rectangle: origin at the top left, y growing downward.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const;
  double maxX() const;
  double minY() const;
  double maxY() const;

  // The same area with a non-negative width and height.
  Rect standardized() const;

  // The area both rectangles cover, standardized. Rectangles that only touch along an edge or at a corner
  // intersect in a rectangle of zero width or height; nullopt when they share no point at all.
  std::optional<Rect> intersection(const Rect& other) const;

  // Field by field.
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tarnhold
