/*
 * Checks ConfigurationMatcher::match, which picks a saved DisplayConfiguration for the current
 * displays, along with its display pairing, sizeKey and ConfigurationMatch equality. A setup whose
 * stored id equals the current displays' id, as "L+M" for L and M or "A" for A alone, is exact,
 * and the first one found beats any earlier compatible setup. Failing that, the first setup whose
 * truncated display sizes form the same collection is compatible, and it carries a map from saved
 * to current uuids paired by position.
 */
#include "tarnhold/configuration_matcher.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnhold {
namespace {

using testing::display;
using Displays = std::vector<DisplayInfo>;

// Stores the given id as is and names the setup "setup " followed by the id.
DisplayConfiguration setup(std::string id, Displays displays) {
  return DisplayConfiguration(std::move(id), "setup " + id, std::move(displays));
}

// A saved setup whose identifier is its displays' own.
DisplayConfiguration setup(Displays displays) {
  return DisplayConfiguration(std::move(displays));
}

// A built-in 1440 x 900 laptop at the origin with a 2560 x 1440 monitor to its right.
const Displays kLaptopAndMonitor = {display("L", 0, 0, 1440, 900, true), display("M", 1440, 0, 2560, 1440)};

TEST(ConfigurationMatcher, ChoosesSetup) {
  struct Case {
    const char* name;
    Displays current;
    std::vector<DisplayConfiguration> saved;
    ConfigurationMatch expected;
  };
  // Unusable stored sizes make a setup compatible with nothing, but later setups are still tried
  // and an exact id still matches.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Truncation makes 1920.9 x 1080.2 and 1920.4 x 1080.7 both 1920 x 1080, while 1921 against 1920
  // differs. A display count that differs never matches compatibly. No current displays against an
  // empty setup is compatible with an empty map, while no setups at all gives none.
  const Case cases[] = {
      {"exact by stored id even with other sizes and positions",
       kLaptopAndMonitor,
       {setup("L+M", {display("L", 500, 500, 800, 600), display("M", 0, 0, 1024, 768)})},
       ConfigurationMatch::exact(0)},
      {"two setups with the same id: the first wins",
       kLaptopAndMonitor,
       {setup("X", {}), setup("L+M", {}), setup("L+M", {})},
       ConfigurationMatch::exact(1)},
      {"exact anywhere beats an earlier compatible setup",
       kLaptopAndMonitor,
       {setup({display("A", 0, 0, 1440, 900), display("B", 1440, 0, 2560, 1440)}), setup("other", {}),
        setup("L+M", {})},
       ConfigurationMatch::exact(2)},
      {"stored id is used, never recomputed from its displays",
       kLaptopAndMonitor,
       {setup("stale", kLaptopAndMonitor)},
       ConfigurationMatch::compatible(0, {{"L", "L"}, {"M", "M"}})},
      {"same sizes listed in another order",
       {display("A", 0, 0, 1920, 1080), display("B", 1920, 0, 2560, 1440)},
       {setup({display("C", 0, 0, 2560, 1440), display("D", 2560, 0, 1920, 1080)})},
       ConfigurationMatch::compatible(0, {{"C", "A"}, {"D", "B"}})},
      {"fractions are truncated away",
       {display("A", 0, 0, 1920.9, 1080.2)},
       {setup({display("B", 0, 0, 1920.4, 1080.7)})},
       ConfigurationMatch::compatible(0, {{"B", "A"}})},
      {"one point apart is another size",
       {display("A", 0, 0, 1921, 1080)},
       {setup({display("B", 0, 0, 1920, 1080)})},
       ConfigurationMatch::none()},
      {"one display more never matches compatibly",
       {display("A", 0, 0, 1920, 1080)},
       {setup({display("B", 0, 0, 1920, 1080), display("C", 1920, 0, 1920, 1080)})},
       ConfigurationMatch::none()},
      {"a shared display does not make the setup exact",
       {display("A", 0, 0, 1920, 1080), display("N", 1920, 0, 1280, 1024)},
       {setup({display("A", 0, 0, 1920, 1080), display("OLD", 1920, 0, 1280, 1024)})},
       ConfigurationMatch::compatible(0, {{"A", "A"}, {"OLD", "N"}})},
      {"first compatible setup wins",
       {display("A", 0, 0, 800, 600)},
       {setup({display("B", 0, 0, 1024, 768)}), setup({display("C", 0, 0, 800, 600)}),
        setup({display("D", 0, 0, 800, 600)})},
       ConfigurationMatch::compatible(1, {{"C", "A"}})},
      {"no current displays against an empty setup", {}, {setup("X", {})}, ConfigurationMatch::compatible(0, {})},
      {"no current displays against no setups", {}, {}, ConfigurationMatch::none()},
      {"an infinite stored size is compatible with nothing, later setups still are",
       {display("A", 0, 0, 800, 600)},
       {setup({display("B", 0, 0, inf, 600)}), setup({display("C", 0, 0, 800, 600)})},
       ConfigurationMatch::compatible(1, {{"C", "A"}})},
      {"NaN stored size",
       {display("A", 0, 0, 800, 600)},
       {setup({display("B", 0, 0, 800, nan)})},
       ConfigurationMatch::none()},
      {"stored size beyond 64 bits",
       {display("A", 0, 0, 800, 600)},
       {setup({display("B", 0, 0, 1e300, 600)})},
       ConfigurationMatch::none()},
      {"exact still works when stored sizes are unusable",
       {display("A", 0, 0, 800, 600)},
       {setup("A", {display("A", 0, 0, -inf, nan)})},
       ConfigurationMatch::exact(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConfigurationMatcher::match(c.current, c.saved), c.expected);
  }
}

// Both lists are ordered by x, then by y, with ties kept in list order, and zipped pairwise. For
// example old-z at -1920 is the leftmost saved display and pairs with cur-a at 0. Sizes only
// decide compatibility, not pairing. A uuid saved twice keeps its later pair.
TEST(ConfigurationMatcher, PairsDisplaysLeftToRightThenTopToBottom) {
  struct Case {
    const char* name;
    Displays current;
    Displays saved;
    DisplayMap expected;
  };
  const Case cases[] = {
      {"positions decide, not identifiers",
       {display("cur-b", 1920, 0, 1920, 1080), display("cur-a", 0, 0, 1920, 1080)},
       {display("old-z", -1920, 0, 1920, 1080), display("old-y", 0, 0, 1920, 1080)},
       {{"old-z", "cur-a"}, {"old-y", "cur-b"}}},
      {"stacked at the same x: top first",
       {display("low", 0, 1080, 1920, 1080), display("high", 0, 0, 1920, 1080)},
       {display("s1", 0, -1080, 1920, 1080), display("s2", 0, 0, 1920, 1080)},
       {{"s1", "high"}, {"s2", "low"}}},
      {"equal positions keep list order",
       {display("c1", 0, 0, 800, 600), display("c2", 0, 0, 800, 600)},
       {display("s1", 5, 5, 800, 600), display("s2", 5, 5, 800, 600)},
       {{"s1", "c1"}, {"s2", "c2"}}},
      {"sizes play no part: swapped sides pair across sizes",
       {display("big", 0, 0, 2560, 1440), display("small", 2560, 0, 1920, 1080)},
       {display("s-small", 0, 0, 1920, 1080), display("s-big", 1920, 0, 2560, 1440)},
       {{"s-small", "big"}, {"s-big", "small"}}},
      {"a saved uuid listed twice keeps its later pair",
       {display("c1", 0, 0, 800, 600), display("c2", 800, 0, 800, 600)},
       {display("dup", 0, 0, 800, 600), display("dup", 800, 0, 800, 600)},
       {{"dup", "c2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The id "never" equals no current id, so match has to take the compatible path.
    auto m = ConfigurationMatcher::match(c.current, {setup("never", c.saved)});
    ASSERT_EQ(m.kind, ConfigurationMatch::Kind::compatible);
    EXPECT_TRUE(displayMapsEqual(m.displayMap, c.expected));
  }
}

// Each display becomes "WxH" with both sides truncated toward zero as 64-bit integers, and the
// list is sorted as strings.
TEST(ConfigurationMatcher, SizeKeyTruncatesAndSortsAsStrings) {
  using Key = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    Displays displays;
    Key expected;
  };
  // "1440x900" sorts before "800x600" because '1' comes before '8'. -1.5 and -0.5 become -1 and 0,
  // and -2^63 fits while 2^63 does not. A side that does not fit, or an infinite one, makes the
  // whole key empty, while no displays give an empty list.
  const Case cases[] = {
      {"string order, not numeric",
       {display("a", 0, 0, 800, 600), display("b", 0, 0, 1920, 1080), display("c", 0, 0, 1440, 900)},
       Key{{"1440x900", "1920x1080", "800x600"}}},
      {"truncated toward zero", {display("a", 0, 0, 1440.9, 899.99)}, Key{{"1440x899"}}},
      {"negative sizes keep their sign", {display("a", 0, 0, -1.5, -0.5)}, Key{{"-1x0"}}},
      {"lowest 64-bit value fits", {display("a", 0, 0, -9223372036854775808.0, 1)}, Key{{"-9223372036854775808x1"}}},
      {"2^63 does not fit", {display("a", 0, 0, 9223372036854775808.0, 1)}, std::nullopt},
      {"infinity", {display("a", 0, 0, 1, std::numeric_limits<double>::infinity())}, std::nullopt},
      {"no displays", {}, Key{std::vector<std::string>{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConfigurationMatcher::sizeKey(c.displays), c.expected);
  }
}

// Matches compare their kind and payload: the index, and for compatible matches the display map.
// The map's uuids compare canonically, so two spellings of one name count as equal.
TEST(ConfigurationMatch, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(ConfigurationMatch::exact(1), ConfigurationMatch::exact(1));
  EXPECT_NE(ConfigurationMatch::exact(1), ConfigurationMatch::exact(2));
  EXPECT_NE(ConfigurationMatch::exact(1), ConfigurationMatch::compatible(1, {}));
  EXPECT_NE(ConfigurationMatch::compatible(1, {{"a", "b"}}), ConfigurationMatch::compatible(1, {{"a", "c"}}));
  EXPECT_EQ(ConfigurationMatch::compatible(1, {{"Caf\u00e9", "b"}}),
            ConfigurationMatch::compatible(1, {{"Cafe\u0301", "b"}}));
  EXPECT_EQ(ConfigurationMatch::none(), ConfigurationMatch::none());
  EXPECT_NE(ConfigurationMatch::none(), ConfigurationMatch::exact(0));
}

}  // namespace
}  // namespace tarnhold
