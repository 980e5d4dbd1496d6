#include "tarnhold/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnhold {
namespace {

using namespace std::string_literals;

TEST(WebAddress, AnAbsoluteAddressWithNothingThatControlsOrSeparatesText) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"https://tarnhold.example/help/", true},
      {"https://example.com/a?b=1&c=%20#top", true},
      {"mailto:someone@example.com", true},
      {"x-probe:payload?arg=--evil", true},
      {"file:///home/me/plan.txt", true},
      {"https://[::1]:8080/", true},
      {"https://user:pw@example.com/", true},
      {"https://de.example/wiki/Köln", true},
      {"a:", true},
      // No scheme, or not at the start.
      {"tarnhold.example", false},
      {"://example.com", false},
      {"1http://example.com", false},
      {"-x:y", false},
      {"--new-window", false},
      {"", false},
      // White space and control characters anywhere, the ends included.
      {"x-probe:payload?arg=--evil\n", false},
      {"https://example.com/a b", false},
      {" https://example.com", false},
      {"https://example.com\t", false},
      {"https://example.com/\r\nHost: x", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\0x"s, false},
      {"https://example.com/\u00a0x", false},  // no-break space
      {"https://example.com/\u2028x", false},  // line separator
      {"https://example.com/\u0085x", false},  // next line, a control character
      {"https://example.com/\u200bx", false},  // zero-width space
      {"https://example.com/\u202ex", false},  // right-to-left override
      {"https://example.com/\u3000", false},   // ideographic space
      // Outside the syntax.
      {"https://example.com/a|b", false},
      {"https://example.com/a\"b", false},
      {"https://example.com/<b>", false},
      {"https://example.com/a\\b", false},
      {"https://example.com/{a}", false},
      {"https://example.com/a^b", false},
      {"https://example.com/a`b", false},
      {"https://example.com/%zz", false},
      {"https://example.com/%4", false},
      {"https://example.com/a#b#c", false},
      {"https://example.com/[x]", false},
      {"mailto:[x]", false},
      // Not UTF-8.
      {"https://example.com/\xc3", false},
      {"https://example.com/\xff\xfe", false},
      {"https://example.com/\xed\xa0\x80", false},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WebAddress::isValid(c.text), c.valid);
  }
}

TEST(WebAddress, NoLongerThan32KiB) {
  std::string address = "https://example.com/";
  address.resize(32 * 1024, 'a');
  EXPECT_TRUE(WebAddress::isValid(address));
  EXPECT_FALSE(WebAddress::isValid(address + "a"));
  EXPECT_FALSE(WebAddress::isValid(address + std::string(1 << 20, 'a')));
}

}  // namespace
}  // namespace tarnhold
