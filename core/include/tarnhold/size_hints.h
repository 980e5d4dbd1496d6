#pragma once
// The sizes a window can take, as its application declares them (under X11 its WM_NORMAL_HINTS: minimum and
// maximum, a base size with increments, aspect ratios), in the terms of the frames the window controller reads
// and writes: decorations included. A terminal, for one, only takes whole character cells, so a saved size
// between two cells cannot be given back exactly; the window counts as placed at the size its hints allow.

#include "tarnhold/rect.h"

#include <optional>

namespace tarnhold {

struct SizeHints {
  double minWidth = 0;
  double minHeight = 0;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  // Sizes are the base plus whole increments; an increment of 1 or less steps nothing.
  double baseWidth = 0;
  double baseHeight = 0;
  double widthIncrement = 1;
  double heightIncrement = 1;
  // The width over the height, each less its aspect base, lies between these.
  std::optional<double> minAspect;
  std::optional<double> maxAspect;
  double aspectBaseWidth = 0;
  double aspectBaseHeight = 0;

  // The size the window takes when asked for `wanted`, as window managers give it: within the minimum and the
  // maximum, stepped down to the increment below (so a window never outgrows the frame it was given, unless
  // its minimum does), then brought within the aspect ratios by shortening the side that is too long (or, when
  // that would break the minimum, lengthening the other).
  Size allowedSize(Size wanted) const;

  friend bool operator==(const SizeHints&, const SizeHints&) = default;
};

}  // namespace tarnhold
