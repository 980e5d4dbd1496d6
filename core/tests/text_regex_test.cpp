#include "tarnhold/bounded_regex.h"
#include "tarnhold/text.h"

#include <gtest/gtest.h>

namespace tarnhold {
namespace {

const char* kComposed = "Caf\xC3\xA9";      // é as one scalar
const char* kDecomposed = "Cafe\xCC\x81";  // e + combining acute

TEST(Text, CanonicallyEquivalentTextsAreEqual) {
  EXPECT_TRUE(text::equal(kComposed, kDecomposed));
  EXPECT_FALSE(text::equal(kComposed, "Cafe"));
  EXPECT_FALSE(text::equal("a", "A"));
  EXPECT_TRUE(text::equal("\xE2\x84\xAA", "K"));  // KELVIN SIGN decomposes to K
  EXPECT_EQ(text::hash(kComposed), text::hash(kDecomposed));
  EXPECT_EQ(text::hash("\xE2\x84\xAA"), text::hash("K"));
}

TEST(Text, OrdersByScalarValuesOfComposedForms) {
  EXPECT_TRUE(text::less("B", "a"));  // upper case before lower case
  EXPECT_TRUE(text::less("display-1", "display-2"));
  EXPECT_FALSE(text::less(kComposed, kDecomposed));
  EXPECT_FALSE(text::less(kDecomposed, kComposed));
  EXPECT_TRUE(text::less("Cafe", kDecomposed));
  EXPECT_TRUE(text::less(kDecomposed, "Cag"));
}

TEST(BoundedRegex, SearchesUnanchoredWithNoOptions) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"Inbox", "Inbox (3) - Mail", true},
      {"inbox", "Inbox (3) - Mail", false},  // case-sensitive
      {"^Mail$", "Inbox - Mail", false},
      {"\\(\\d+\\)", "Inbox (3)", true},
      {"x*", "", true},  // an empty match counts
      {"caf\\u00e9", "my caf\xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(regexSearch(c.pattern, c.text), c.found) << c.pattern << " / " << c.text;
}

TEST(BoundedRegex, InvalidPatternsDoNotCompile) {
  for (const char* bad : {"(", "[a-", "*x", "a{2,1}"}) {
    EXPECT_FALSE(regexCompiles(bad)) << bad;
    EXPECT_FALSE(regexSearch(bad, "anything")) << bad;
  }
  EXPECT_TRUE(regexCompiles(""));
}

TEST(BoundedRegex, RunawayPatternIsStoppedAsNoMatch) {
  std::string title(64, 'a');
  title += '!';
  EXPECT_FALSE(regexSearch("(a+)+$", title));
  EXPECT_FALSE(regexSearch("(a|aa)*(a|aa)*(a|aa)*$", title));
}

}  // namespace
}  // namespace tarnhold
