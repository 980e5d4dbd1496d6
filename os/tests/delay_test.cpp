#include "tarnhold/os/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnhold::os {
namespace {

TEST(Delay, ClampsBeforeAnyConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    double clamped;
    long long ms;
  };
  const Case cases[] = {
      {nan, 0, 0},
      {-nan, 0, 0},
      {-1, 0, 0},
      {-inf, 0, 0},
      {0, 0, 0},
      {0.0001, 0.0001, 1},
      {0.001, 0.001, 1},
      {0.0011, 0.0011, 2},
      {0.3, 0.3, 300},
      {3, 3, 3000},
      {86400, 86400, 86400000},
      {86400.5, 86400, 86400000},
      {1e300, 86400, 86400000},
      {inf, 86400, 86400000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(clampDelaySeconds(c.in), c.clamped);
    EXPECT_EQ(wholeMillisecondsRoundedUp(c.in), c.ms);
    EXPECT_GE(toSeconds(seconds(c.in)), c.clamped);
  }
}

TEST(Delay, DurationIsNeverShorterThanAsked) {
  for (double s : {1e-10, 0.03, 0.1, 0.25, 0.6, 1.0 / 3.0, 59.999999999}) {
    SCOPED_TRACE(s);
    EXPECT_GE(toSeconds(seconds(s)), s);
    EXPECT_LT(toSeconds(seconds(s)) - s, 1e-8);
  }
}

}  // namespace
}  // namespace tarnhold::os
