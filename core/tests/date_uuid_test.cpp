/*
 * Checks the date and UUID helpers through their public calls. date::parseISO8601 runs against a
 * table of accepted and rejected texts, and date::formatISO8601 is checked for truncation and
 * range. Uuid is checked for parsing either case, writing upper case, and drawing random version 4
 * identifiers.
 */
#include "tarnhold/date.h"
#include "tarnhold/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnhold {
namespace {

using namespace std::chrono;

TEST(Date, ParsesTheStoredFormAndFriendlyVariants) {
  struct Case {
    const char* text;
    std::optional<Date> value;
  };
  // Offsets are subtracted to reach UTC: 10:30+01:00 gives 09:30Z and 09:30-00:30 gives 10:00Z.
  // The two offset cases near the end are rejected because the shift carries the instant outside
  // years 0000 to 9999.
  const Case cases[] = {
      {"2025-03-01T09:30:00Z", date::utc(2025, 3, 1, 9, 30, 0)},
      {"2025-03-01T09:30:00.25Z", date::utc(2025, 3, 1, 9, 30, 0) + milliseconds(250)},
      {"2025-03-01T10:30:00+01:00", date::utc(2025, 3, 1, 9, 30, 0)},
      {"2025-03-01T09:30:00-00:30", date::utc(2025, 3, 1, 10, 0, 0)},
      {"0000-01-01T00:00:00Z", date::utc(0, 1, 1)},
      {"9999-12-31T23:59:59Z", date::utc(9999, 12, 31, 23, 59, 59)},
      {"2024-02-29T00:00:00Z", date::utc(2024, 2, 29)},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T23:59:60Z", std::nullopt},
      {"2025-03-01T09:30:00", std::nullopt},
      {"2025-03-01 09:30:00Z", std::nullopt},
      {"2025-03-01T09:30:00.Z", std::nullopt},
      {"2025-03-01T09:30:00Zjunk", std::nullopt},
      {"9999-12-31T23:59:59-01:00", std::nullopt},
      {"0000-01-01T00:00:00+01:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date::parseISO8601(c.text), c.value) << c.text;
}

TEST(Date, WritesWholeSecondsInUtc) {
  EXPECT_EQ(date::formatISO8601(date::utc(2025, 3, 1, 9, 30, 5) + microseconds(999999)), "2025-03-01T09:30:05Z");
  // Fractions drop toward the earlier second, not toward the epoch, so half a second before 1970
  // still writes 23:59:59 on 1969-12-31.
  EXPECT_EQ(date::formatISO8601(date::utc(1969, 12, 31, 23, 59, 59) + milliseconds(500)), "1969-12-31T23:59:59Z");
  // Year 10000 has no four-digit form, so writing answers nullopt instead of a string.
  EXPECT_EQ(date::formatISO8601(date::utc(10000, 1, 1)), std::nullopt);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
  auto u = Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->string(), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(Uuid::parse(u->string()), u);
  for (const char* bad : {"", "0F1E2D3C4B5A69788796A5B4C3D2E1F0", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F",
                          "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
                          "0F1E2D3C-4B5A6-978-8796-A5B4C3D2E1F0"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    Uuid u = Uuid::random();
    // Position 14 of the written form holds the version digit, and position 19 holds the variant
    // digit, which must be 8, 9, A or B.
    EXPECT_EQ(u.string()[14], '4');
    EXPECT_NE(std::string("89AB").find(u.string()[19]), std::string::npos);
    seen.insert(u);
  }
  // The set keeps only distinct values, so a size of 1000 proves that no two draws repeated; it
  // relies on Uuid having an ordering.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace tarnhold
