/*
 * Table-driven tests of SizeHints::allowedSize. Each case pairs hints with a wanted size and
 * checks the size handed back. The cases cover resize steps, minimum and maximum limits, aspect
 * ranges measured over a base size, and inputs with no finite answer.
 */
#include "tarnhold/size_hints.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace tarnhold {

void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

namespace {

// Wraps the shared terminal hints. In the cases below, 486x419 lies on a step and 18x55 is the
// smallest allowed size.
SizeHints terminal() {
  return testing::terminalHints();
}

TEST(SizeHints, AllowedSize) {
  struct Case {
    const char* name;
    SizeHints hints;
    Size wanted;
    Size expected;
  };
  SizeHints limits;
  limits.minWidth = 200;
  limits.minHeight = 100;
  limits.maxWidth = 800;
  limits.maxHeight = 600;
  SizeHints brokenLimits = limits;
  brokenLimits.maxWidth = 50;  // below the minimum: the minimum wins
  SizeHints wide;              // between 4:3 and 16:9, over a base of 10 by 20
  // Aspect here is (width − 10)/(height − 20). For 410x820 that is 400/800 = 0.5, under 4/3, so
  // height becomes 20 + 400·3/4 = 320. For 1810x520 it is 3.6, over 16/9, so width becomes 10 +
  // 500·16/9 ≈ 898.89.
  wide.minAspect = 4.0 / 3.0;
  wide.maxAspect = 16.0 / 9.0;
  wide.aspectBaseWidth = 10;
  wide.aspectBaseHeight = 20;
  SizeHints wideWithMinimum = wide;
  // For 410x620, shortening to 320 would break this minimum, so width grows to 10 + 600·4/3 = 810.
  wideWithMinimum.minHeight = 500;
  SizeHints noSteps = terminal();
  noSteps.widthIncrement = 1;
  noSteps.heightIncrement = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The most extreme ratios X's 32-bit hints can give, with a minimum that keeps the long side as it is:
  // the other side would have to grow past any number.
  SizeHints narrowest;
  // At 1e300 tall with minHeight 100, the width would need to be 1e300 × 2147483647, which is past
  // the largest double.
  narrowest.minAspect = 2147483647.0;
  narrowest.minHeight = 100;
  SizeHints flattest;
  flattest.maxAspect = 1.0 / 2147483647.0;
  flattest.minWidth = 100;

  const Case cases[] = {
      {"no hints to speak of", SizeHints{}, {801.5, 600.25}, {801.5, 600.25}},
      {"a size on a step stays", terminal(), {486, 419}, {486, 419}},
      {"between steps: the step below", terminal(), {491, 430}, {486, 419}},
      {"just under the next step: still the step below", terminal(), {491.9, 431.9}, {486, 419}},
      {"below the minimum: the first step at or above it", terminal(), {3, 5}, {18, 55}},
      {"within the limits", limits, {500, 300}, {500, 300}},
      {"beyond the maximum", limits, {1000, 700}, {800, 600}},
      {"below the minimum", limits, {10, 10}, {200, 100}},
      {"a maximum under the minimum", brokenLimits, {700, 300}, {200, 300}},
      {"an aspect within range", wide, {810, 520}, {810, 520}},
      {"too tall: shorter", wide, {410, 820}, {410, 320}},
      {"too wide: narrower", wide, {1810, 520}, {898.888888888889, 520}},
      {"too tall, and shorter would break the minimum: wider", wideWithMinimum, {410, 620}, {810, 620}},
      {"increments of 1 or not a number step nothing", noSteps, {490.5, 430.5}, {490.5, 430.5}},
      {"a size that is not a number is left as it is", terminal(), {inf, 400}, {inf, 400}},
      {"too tall for the widest ratio, far off: left as it is", narrowest, {1000, 1e300}, {1000, 1e300}},
      {"too wide for the flattest ratio, far off: left as it is", flattest, {1e300, 1000}, {1e300, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Size got = c.hints.allowedSize(c.wanted);
    // EXPECT_NEAR can't take an infinite expectation because inf − inf is NaN, so these cases
    // compare exactly.
    if (!std::isfinite(c.expected.width)) {
      EXPECT_EQ(got, c.expected);
      continue;
    }
    // The tolerance scales with the value: 898.888888888889 allows about 0.0009, and 1e300 allows
    // 1e294.
    EXPECT_NEAR(got.width, c.expected.width, 1e-6 * std::max(1.0, std::abs(c.expected.width)));
    EXPECT_NEAR(got.height, c.expected.height, 1e-6 * std::max(1.0, std::abs(c.expected.height)));
  }
}

}  // namespace
}  // namespace tarnhold
