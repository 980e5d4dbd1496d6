#include "tarnhold/tombstone.h"
#include "tarnhold/layout_file.h"

#include <gtest/gtest.h>

namespace tarnhold {
namespace {

using Kind = Tombstone::Kind;

Tombstone stone(Kind kind, std::string key, Date at = date::utc(2025, 1, 1), std::string machine = "m") {
  return Tombstone(kind, std::move(key), at, std::move(machine));
}

TEST(Tombstone, AppLayoutKeyJoinsSetupAndBundleWithABar) {
  EXPECT_EQ(Tombstone::appLayoutKey("A+B", "x.y"), "A+B|x.y");
  EXPECT_EQ(Tombstone::appLayoutKey("", ""), "|");
  EXPECT_EQ(stone(Kind::configuration, "A+B").identityKey(), "configuration:A+B");
  EXPECT_EQ(stone(Kind::appLayout, "A|x").identityKey(), "appLayout:A|x");
}

TEST(Tombstone, KindStringsAreExact) {
  for (Kind k : {Kind::group, Kind::configuration, Kind::appLayout}) {
    EXPECT_EQ(Tombstone::kindFromRawValue(Tombstone::rawValue(k)), k);
  }
  for (const char* other : {"Group", "applayout", "app-layout", ""}) {
    EXPECT_EQ(Tombstone::kindFromRawValue(other), std::nullopt) << other;
  }
}

TEST(Tombstone, NewestPerKeySortsByKindStringThenKey) {
  EXPECT_TRUE(LayoutFile::newestPerKey({}).empty());
  auto out = LayoutFile::newestPerKey({stone(Kind::group, "B"), stone(Kind::appLayout, "Z|x"),
                                       stone(Kind::configuration, "A"), stone(Kind::appLayout, "A|y"),
                                       stone(Kind::configuration, "a"), stone(Kind::group, "A")});
  std::vector<std::string> keys;
  for (const auto& t : out) keys.push_back(t.identityKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"appLayout:A|y", "appLayout:Z|x", "configuration:A", "configuration:a",
                                            "group:A", "group:B"}));
}

TEST(Tombstone, NewestPerKeyKeepsTheLatestDeletionAndTheFirstOnATie) {
  Date early = date::utc(2025, 1, 1), late = date::utc(2025, 1, 2);
  struct Case {
    std::vector<Tombstone> in;
    Tombstone kept;
  } cases[] = {
      {{stone(Kind::group, "G", early, "first"), stone(Kind::group, "G", early, "second")},
       stone(Kind::group, "G", early, "first")},
      {{stone(Kind::group, "G", early, "a"), stone(Kind::group, "G", late, "b")}, stone(Kind::group, "G", late, "b")},
      {{stone(Kind::group, "G", late, "b"), stone(Kind::group, "G", early, "a")}, stone(Kind::group, "G", late, "b")},
      {{stone(Kind::group, "G", early, "a"), stone(Kind::group, "G", late, "b"), stone(Kind::group, "G", late, "c"),
        stone(Kind::group, "G", early + std::chrono::microseconds(1), "d")},
       stone(Kind::group, "G", late, "b")},
      // Canonically equivalent keys name the same thing.
      {{stone(Kind::appLayout, "A|Caf\xC3\xA9", early, "a"), stone(Kind::appLayout, "A|Cafe\xCC\x81", late, "b")},
       stone(Kind::appLayout, "A|Cafe\xCC\x81", late, "b")},
  };
  for (const auto& c : cases) {
    auto out = LayoutFile::newestPerKey(c.in);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].machineID, c.kept.machineID);
    EXPECT_EQ(out[0], c.kept);
  }

  // The same key under two kinds is two different things.
  EXPECT_EQ(LayoutFile::newestPerKey({stone(Kind::group, "X"), stone(Kind::configuration, "X")}).size(), 2u);
}

TEST(Tombstone, EqualityCoversAllFourFields) {
  Tombstone t = stone(Kind::group, "K", date::utc(2025, 1, 1), "m");
  EXPECT_EQ(t, stone(Kind::group, "K", date::utc(2025, 1, 1), "m"));
  EXPECT_NE(t, stone(Kind::configuration, "K", date::utc(2025, 1, 1), "m"));
  EXPECT_NE(t, stone(Kind::group, "k", date::utc(2025, 1, 1), "m"));
  EXPECT_NE(t, stone(Kind::group, "K", date::utc(2025, 1, 1, 0, 0, 1), "m"));
  EXPECT_NE(t, stone(Kind::group, "K", date::utc(2025, 1, 1), "n"));
  EXPECT_EQ(std::hash<Tombstone>{}(t), std::hash<Tombstone>{}(stone(Kind::group, "K", date::utc(2025, 1, 1), "m")));
}

}  // namespace
}  // namespace tarnhold
