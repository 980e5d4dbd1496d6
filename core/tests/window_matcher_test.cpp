#include "tarnhold/window_matcher.h"

#include "builders.h"
#include "tarnhold/bounded_regex.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unordered_set>

namespace tarnhold {

void PrintTo(const WindowMatch& m, std::ostream* os) {
  *os << "{" << m.windowID << " -> " << m.slotIndex << "}";
}

namespace {

using testing::patternSlot;
using testing::sized;
using testing::sizedSlot;
using Matches = std::vector<WindowMatch>;

struct Case {
  const char* name;
  std::vector<LiveWindow> windows;
  std::vector<WindowSlot> slots;
  Matches expected;
  WindowIDSet excluding = {};
  SlotIndexSet used = {};
};

void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowMatcher::match(c.windows, c.slots, c.excluding, c.used), c.expected);
  }
}

TEST(WindowMatcher, EqualTitlesPreferTheSlotsDesktop) {
  runCases({
      {"the window on the slot's Desktop even when listed second",
       {sized("w1", "Inbox", 800, 600, 1), sized("w2", "Inbox", 800, 600, 2)},
       {sizedSlot("Inbox", 800, 600, 2)},
       {{"w2", 0}}},
      {"else the one whose Desktop is unknown",
       {sized("w1", "Inbox", 800, 600, 1), sized("w2", "Inbox", 800, 600)},
       {sizedSlot("Inbox", 800, 600, 2)},
       {{"w2", 0}}},
      {"else the first",
       {sized("w1", "Inbox", 800, 600, 1), sized("w2", "Inbox", 800, 600, 3)},
       {sizedSlot("Inbox", 800, 600, 2)},
       {{"w1", 0}}},
      {"a slot without a Desktop takes the first candidate",
       {sized("w1", "Inbox", 800, 600, 4), sized("w2", "Inbox", 800, 600)},
       {sizedSlot("Inbox", 800, 600)},
       {{"w1", 0}}},
      {"an untitled window fills a slot saved untitled before any size pairing",
       {sized("big", "Other", 800, 600), sized("blank", "", 10, 10)},
       {sizedSlot("", 800, 600)},
       {{"blank", 0}}},
      {"titles compare under canonical equivalence",
       {sized("w1", "Cafe\u0301 menu", 1, 1), sized("w2", "Caf\u00e9 menu", 1, 1)},
       {sizedSlot("Caf\u00e9 menu", 500, 500), sizedSlot("Cafe\u0301 menu", 500, 500)},
       {{"w1", 0}, {"w2", 1}}},
  });
}

TEST(WindowMatcher, TitlePatterns) {
  std::string pathological(4096, 'a');
  pathological.push_back('!');
  runCases({
      {"a pattern searches anywhere in the title",
       {sized("w1", "Notes", 10, 10), sized("w2", "My Draft 2", 10, 10)},
       {patternSlot("Old", "Draft \\d", 500, 500)},
       {{"w2", 0}}},
      {"anchors in the pattern decide",
       {sized("w1", "My Draft 2", 500, 500), sized("w2", "Draft 3", 10, 10)},
       {patternSlot("Old", "^Draft", 500, 500)},
       {{"w2", 0}}},
      {"a title beats a pattern of the same slot",
       {sized("draft", "Draft 1", 800, 600), sized("inbox", "Inbox", 10, 10)},
       {patternSlot("Inbox", "^Draft", 800, 600)},
       {{"inbox", 0}}},
      {"the pattern is tried when no window has the title",
       {sized("other", "Other", 800, 600), sized("draft", "Draft 1", 10, 10)},
       {patternSlot("Inbox", "^Draft", 800, 600)},
       {{"draft", 0}}},
      {"a pattern that does not compile is skipped; size pairs the slot",
       {sized("near", "Near", 790, 600), sized("(", "(", 10, 10)},
       {patternSlot("Old", "(", 800, 600)},
       {{"near", 0}}},
      {"an empty pattern is no pattern",
       {sized("near", "Near", 800, 600), sized("far", "Far", 10, 10)},
       {patternSlot("Old", "", 800, 600)},
       {{"near", 0}}},
      {"pattern candidates prefer the slot's Desktop",
       {sized("w1", "Doc 1", 10, 10, 1), sized("w2", "Doc 2", 10, 10, 2)},
       {patternSlot("", "^Doc", 10, 10, 2)},
       {{"w2", 0}}},
      {"a runaway pattern stops at the time limit and matches nothing",
       {sized("runaway", pathological, 10, 10), sized("sized", "zzz", 500, 500)},
       {patternSlot("Old", "(a+)+$", 500, 500)},
       {{"sized", 0}}},
      {"the same pattern matches an ordinary title",
       {sized("plain", "aaaa", 10, 10), sized("sized", "zzz", 500, 500)},
       {patternSlot("Old", "(a+)+$", 500, 500)},
       {{"plain", 0}}},
  });
}

TEST(WindowMatcher, OneMatchingSpendsAtMostOneBudgetOnPatterns) {
  // Twenty slots whose pattern runs away on every one of twenty windows: twenty times twenty searches, each of
  // which would run until its own time limit, share one budget.
  std::vector<LiveWindow> windows;
  std::vector<WindowSlot> slots;
  for (int i = 0; i < 20; ++i) {
    windows.push_back(sized("w" + std::to_string(i), std::string(30 + i, 'a') + "!", 100 + i, 100));
    slots.push_back(patternSlot("", "(a+)+$", 100 + i, 100));
  }
  const std::int64_t before = BoundedRegex::unitsRun();
  const Matches matches = WindowMatcher::match(windows, slots);
  EXPECT_LE(BoundedRegex::unitsRun() - before, RegexBudget::matchingUnits);
  // Sizes still pair every window.
  ASSERT_EQ(matches.size(), 20u);
  for (const WindowMatch& m : matches) EXPECT_EQ(m.windowID, "w" + std::to_string(m.slotIndex));
}

TEST(WindowMatcher, NearestSize) {
  runCases({
      {"equal distances: lower slot first, then smaller window id",
       {sized("b", "x", 800, 600), sized("a", "y", 800, 600)},
       {sizedSlot("s0", 800, 600), sizedSlot("s1", 800, 600)},
       {{"a", 0}, {"b", 1}}},
      {"nearest pair first, whatever the list order",
       {sized("small", "x", 400, 300), sized("large", "y", 1900, 1000)},
       {sizedSlot("s0", 2000, 1000), sizedSlot("s1", 500, 300)},
       {{"large", 0}, {"small", 1}}},
      {"another Desktop costs more than 50 points of size",
       {sized("same-size", "x", 800, 600, 1), sized("unknown-space", "y", 750, 600)},
       {sizedSlot("s0", 800, 600, 3)},
       {{"unknown-space", 0}}},
      {"no threshold: a far size still pairs", {sized("w", "x", 100, 100)}, {sizedSlot("s0", 2000, 1000)}, {{"w", 0}}},
      {"more windows than slots",
       {sized("w1", "x", 10, 10), sized("w2", "y", 20, 20)},
       {sizedSlot("s", 20, 20)},
       {{"w2", 0}}},
      {"more slots than windows",
       {sized("w1", "x", 20, 20)},
       {sizedSlot("s0", 10, 10), sizedSlot("s1", 20, 20)},
       {{"w1", 1}}},
  });
}

TEST(WindowMatcher, ResultFollowsPassOrder) {
  runCases(
      {{"title, then pattern, then size",
        {sized("by-size", "zzz", 700, 500), sized("by-pattern", "Report 7", 1, 1), sized("by-title", "Inbox", 1, 1)},
        {sizedSlot("Gone", 700, 500), patternSlot("", "^Report", 1, 1), sizedSlot("Inbox", 1, 1)},
        {{"by-title", 2}, {"by-pattern", 1}, {"by-size", 0}}}});
}

TEST(WindowMatcher, ExclusionsAndDuplicates) {
  runCases({
      {"a matched identifier takes its duplicates out",
       {sized("A", "x", 100, 100), sized("A", "y", 200, 200), sized("B", "z", 300, 300)},
       {sizedSlot("y", 200, 200), sizedSlot("s1", 100, 100)},
       {{"A", 0}, {"B", 1}}},
      {"excluded windows and used slots never appear; used indices past the list do nothing",
       {sized("placed", "Inbox", 800, 600), sized("free", "Notes", 10, 10)},
       {sizedSlot("Inbox", 800, 600), sizedSlot("Notes", 10, 10), sizedSlot("", 10, 10)},
       {{"free", 2}},
       {"placed"},
       {1, 99, -1}},
      {"nothing left", {sized("w", "x", 1, 1)}, {sizedSlot("s", 1, 1)}, {}, {"w"}, {}},
  });
}

TEST(WindowMatch, EqualityAndHash) {
  std::unordered_set<WindowMatch> set{{"Caf\u00e9", 1}};
  EXPECT_TRUE(set.contains(WindowMatch{"Cafe\u0301", 1}));
  EXPECT_FALSE(set.contains(WindowMatch{"Caf\u00e9", 2}));
}

}  // namespace
}  // namespace tarnhold
