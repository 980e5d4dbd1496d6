#include "tarnhold/size_hints.h"

#include <algorithm>
#include <cmath>

namespace tarnhold {

namespace {

// Rounding slack, so that a size already on a step stays there.
constexpr double kSlack = 1e-6;

struct Axis {
  double min;
  std::optional<double> max;
  double base;
  double increment;

  bool steps() const { return std::isfinite(increment) && increment > 1; }
  double limited(double v) const {
    if (max && std::isfinite(*max)) v = std::min(v, std::max(*max, min));
    return std::max(v, min);
  }
  // The largest size on a step at or below `v`; when that falls under the minimum, the smallest step above it.
  double down(double v) const {
    v = limited(v);
    if (!steps()) return v;
    double stepped = base + std::floor((v - base) / increment + kSlack) * increment;
    if (stepped < min - kSlack) stepped = base + std::ceil((min - base) / increment - kSlack) * increment;
    return stepped;
  }
  // The smallest size on a step at or above `v`.
  double up(double v) const {
    v = limited(v);
    if (!steps()) return v;
    return base + std::ceil((v - base) / increment - kSlack) * increment;
  }
  // A size a far-off target and an extreme ratio overflow to is none.
  bool fits(double v) const {
    return std::isfinite(v) && v >= min - kSlack && (!max || v <= std::max(*max, min) + kSlack);
  }
};

bool usable(const std::optional<double>& ratio) {
  return ratio && std::isfinite(*ratio) && *ratio > 0;
}

}  // namespace

Size SizeHints::allowedSize(Size wanted) const {
  if (!std::isfinite(wanted.width) || !std::isfinite(wanted.height)) return wanted;
  const Axis horizontal{minWidth, maxWidth, baseWidth, widthIncrement};
  const Axis vertical{minHeight, maxHeight, baseHeight, heightIncrement};
  double w = horizontal.down(wanted.width);
  double h = vertical.down(wanted.height);

  const double dw = w - aspectBaseWidth;
  const double dh = h - aspectBaseHeight;
  if (dw > 0 && dh > 0) {
    if (usable(minAspect) && dw < *minAspect * dh - kSlack) {
      // Too tall for its width: shorter, unless that breaks the minimum; then wider, within the maximum.
      const double shorter = aspectBaseHeight + dw / *minAspect;
      const double wider = horizontal.up(aspectBaseWidth + *minAspect * dh);
      if (shorter >= minHeight - kSlack) {
        h = vertical.down(shorter);
      } else if (horizontal.fits(wider)) {
        w = wider;
      }
    } else if (usable(maxAspect) && dw > *maxAspect * dh + kSlack) {
      // Too wide for its height: narrower, else taller.
      const double narrower = aspectBaseWidth + *maxAspect * dh;
      const double taller = vertical.up(aspectBaseHeight + dw / *maxAspect);
      if (narrower >= minWidth - kSlack) {
        w = horizontal.down(narrower);
      } else if (vertical.fits(taller)) {
        h = taller;
      }
    }
  }
  return Size{w, h};
}

}  // namespace tarnhold
