#include "tarnhold/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnhold {
namespace {

std::string written(double d) {
  json::Writer w;
  w.number(d);
  return w.take();
}

TEST(JsonWriter, NumbersReadBackToTheSameValue) {
  for (double d : {0.0, -0.0, 1.0, -2560.0, 0.1, 1280.5, 1e21, -1e-7, 5e-324, 1.7976931348623157e308,
                   9007199254740993.0, 18446744073709551616.0}) {
    std::string text = written(d);
    double back = json::Value(json::parse(text)).number();
    EXPECT_EQ(back, d) << text;
    EXPECT_EQ(std::signbit(back), std::signbit(d)) << text;
    EXPECT_EQ(written(back), text);  // and a second trip writes the same text
  }
  EXPECT_EQ(written(1440.0), "1440");
  EXPECT_EQ(written(-0.0), "-0.0");
}

}  // namespace
}  // namespace tarnhold
