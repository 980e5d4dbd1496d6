#include "tarnhold/title_pattern.h"

#include "tarnhold/bounded_regex.h"

#include <gtest/gtest.h>

namespace tarnhold {
namespace {

TEST(TitlePattern, Suggest) {
  struct Case {
    const char* title;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Notes - Editor", "^.* - Editor$"},
      {"a - b - c", "^.* - c$"},
      {"A / B \u2014 C", "^.* \u2014 C$"},
      {"main.c \u2014 Project", "^.* \u2014 Project$"},
      {"Mail | Inbox", "^.* \\| Inbox$"},
      {"Song \u00B7 Artist", "^.* \u00B7 Artist$"},
      {"x / y | z - w", "^.* - w$"},
      {"Rest keeps its spaces -  two ", "^.* -  two $"},
      {"Doc - a.b*[c]{2}^$|?+(x)\\", "^.* - a\\.b\\*\\[c\\]\\{2\\}\\^\\$\\|\\?\\+\\(x\\)\\\\$"},
      {"Notes -", std::nullopt},
      {"ends with a separator - ", std::nullopt},
      {"Report", std::nullopt},
      {"a-b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(TitlePattern::suggest(c.title), c.expected);
  }
}

TEST(TitlePattern, SuggestionMatchesOnlyTitlesWithTheSameEnding) {
  struct Case {
    const char* title;
    const char* sameEnding;
    const char* otherEnding;
  };
  const Case cases[] = {
      {"Notes - Editor", "Letter - Editor", "Notes - Editor 2"},
      {"Doc - a.b*[c]{2}^$|?+(x)\\", "Other - a.b*[c]{2}^$|?+(x)\\", "Other - aXb*[c]{2}^$|?+(x)\\"},
      {"Inbox \u2014 Mail", "Sent \u2014 Mail", "Sent - Mail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto pattern = TitlePattern::suggest(c.title);
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(TitlePattern::isValid(*pattern));
    EXPECT_TRUE(regexSearch(*pattern, c.title));
    EXPECT_TRUE(regexSearch(*pattern, c.sameEnding));
    EXPECT_FALSE(regexSearch(*pattern, c.otherEnding));
  }
}

TEST(TitlePattern, IsValid) {
  struct Case {
    const char* pattern;
    bool valid;
  };
  const Case cases[] = {
      {"", false},      {"(", false},     {"[abc", false},    {"a{2", false},
      {"^Notes", true}, {"(a+)+$", true}, {"\\d+ - x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(TitlePattern::isValid(c.pattern), c.valid);
  }
}

TEST(TitlePattern, PatternsAndSuggestionsStayWithinTheLengthLimit) {
  EXPECT_EQ(TitlePattern::maxLength, 1000u);
  EXPECT_TRUE(TitlePattern::isValid(std::string(1000, 'a')));
  EXPECT_FALSE(TitlePattern::isValid(std::string(1001, 'a')));

  // "^.* - " and "$" take 7 characters; escaping doubles the special ones.
  const std::string fits = "Doc - " + std::string(993, 'e');
  ASSERT_TRUE(TitlePattern::suggest(fits));
  EXPECT_EQ(TitlePattern::suggest(fits)->size(), 1000u);
  EXPECT_EQ(TitlePattern::suggest(fits + "e"), std::nullopt);
  EXPECT_EQ(TitlePattern::suggest("Doc - " + std::string(500, '.')), std::nullopt);
  EXPECT_TRUE(TitlePattern::suggest("Doc - " + std::string(496, '.')));
}

TEST(TitlePattern, SeparatorsInTieOrder) {
  const std::vector<std::string_view> expected = {" / ", " - ", " \u2014 ", " | ", " \u00B7 "};
  EXPECT_EQ(std::vector<std::string_view>(TitlePattern::separators.begin(), TitlePattern::separators.end()), expected);
}

}  // namespace
}  // namespace tarnhold
