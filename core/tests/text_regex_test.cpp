#include "tarnhold/bounded_regex.h"
#include "tarnhold/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnhold {
namespace {

const char* kComposed = "Caf\xC3\xA9";     // é as one scalar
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

// Long texts keep their beginning and end around an ellipsis, counted in characters and never cut inside one.
TEST(Text, ElidesInTheMiddleBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string elided;
  };
  const Case cases[] = {
      {"", 5, ""},
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "ab\u2026ef"},
      {"abcdefg", 6, "abc\u2026fg"},
      // Five characters in more than five bytes fit whole.
      {"\u00e9t\u00e9\u00e9t", 5, "\u00e9t\u00e9\u00e9t"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u2026\u00e9\u00e9"},
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 3, "\U0001F600\u2026\U0001F600"},
      {"abcdef", 1, "\u2026"},
      {"abcdef", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::elidedMiddle(c.text, c.most), c.elided) << c.text << " " << c.most;
  }
  const std::string address = "https://tarnhold.example/" + std::string(1 << 20, 'a') + "/end";
  const std::string quoted = text::elidedMiddle(address);
  EXPECT_EQ(quoted.size(), text::kMostQuotedCharacters - 1 + std::string("\u2026").size());
  EXPECT_TRUE(quoted.starts_with("https://tarnhold.example/aaa"));
  EXPECT_TRUE(quoted.ends_with("aaa/end"));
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

TEST(BoundedRegex, PatternsLongerThanAnyTitlePatternNeedsDoNotCompile) {
  EXPECT_TRUE(regexCompiles(std::string(1000, 'a')));
  EXPECT_FALSE(regexCompiles(std::string(1001, 'a')));
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";  // characters, not bytes, are counted
  EXPECT_TRUE(regexCompiles(accents));
  EXPECT_FALSE(regexCompiles(accents + "e"));
  // Megabytes of "a*", which would take many seconds to compile, are refused by their length: they neither
  // compile nor match.
  std::string huge;
  while (huge.size() < (2 << 20)) huge += "a*";
  EXPECT_FALSE(regexCompiles(huge));
  EXPECT_FALSE(regexSearch(huge, "aaaa"));
}

TEST(BoundedRegex, LegitimatePatternsMatchLongTitles) {
  for (std::size_t length : {900u, 1800u}) {
    std::string title;
    while (title.size() < length) title += title.size() % 2 ? 'x' : 'y';
    title += " - Editor";
    EXPECT_TRUE(regexSearch("(x|y)*Editor", title)) << length;
  }
}

TEST(BoundedRegex, SearchesChargedToOneBudgetStopWhenItIsSpent) {
  const auto runaway = BoundedRegex::compile("(a+)+$");
  const auto plain = BoundedRegex::compile("Inbox");
  ASSERT_TRUE(runaway && plain);
  const std::string title = std::string(40, 'a') + "!";

  RegexBudget budget(50);
  const std::int64_t before = BoundedRegex::unitsRun();
  EXPECT_FALSE(runaway->search(title, budget));
  EXPECT_EQ(budget.left(), 0);
  EXPECT_LE(BoundedRegex::unitsRun() - before, 50);
  // Nothing more runs on a spent budget, not even a search that would find its match.
  EXPECT_FALSE(plain->search("Inbox", budget));
  EXPECT_FALSE(runaway->search(title, budget));
  EXPECT_LE(BoundedRegex::unitsRun() - before, 50);

  // Every search costs a unit, however cheap.
  RegexBudget small(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(plain->search("Inbox", small));
  EXPECT_FALSE(plain->search("Inbox", small));
}

TEST(BoundedRegex, RunawayPatternIsStoppedAsNoMatch) {
  std::string title(64, 'a');
  title += '!';
  EXPECT_FALSE(regexSearch("(a+)+$", title));
  EXPECT_FALSE(regexSearch("(a|aa)*(a|aa)*(a|aa)*$", title));
}

}  // namespace
}  // namespace tarnhold
