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

TEST(JsonWriter, StringsAreEscapedInTheSharedForm) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a/b\\c\"d", R"("a\/b\\c\"d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f)"
                                         "\x7f\""},
      {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80/", "\"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\\/\""},
      // Bytes that are not UTF-8 (a stray continuation, a truncated sequence, a surrogate, an overlong form).
      {"a\x80"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    json::Writer w;
    w.string(c.in);
    std::string text = w.take();
    EXPECT_EQ(text, c.out) << c.in;
    EXPECT_NO_THROW(json::parse(text)) << text;
  }
}

}  // namespace
}  // namespace tarnhold
