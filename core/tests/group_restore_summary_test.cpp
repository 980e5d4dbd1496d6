#include "tarnhold/group_restore_summary.h"

#include "tarnhold/text.h"

#include <gtest/gtest.h>

namespace tarnhold {
namespace {

GroupRestoreSummary counts(std::int64_t restored, std::int64_t launched, std::int64_t noLayout,
                           std::int64_t notInstalled, std::int64_t skipped, std::int64_t opened, std::int64_t missing) {
  GroupRestoreSummary s;
  s.restored = restored;
  s.launched = launched;
  s.noLayout = noLayout;
  s.notInstalled = notInstalled;
  s.skipped = skipped;
  s.opened = opened;
  s.missing = missing;
  return s;
}

TEST(GroupRestoreSummary, NoticeListsTheCountersAboveZeroInFixedOrder) {
  struct Case {
    GroupRestoreSummary summary;
    const char* name;
    const char* notice;
  } cases[] = {
      {GroupRestoreSummary(), "Work", "Work: nothing to restore"},
      {counts(2, 0, 0, 0, 0, 0, 0), "Work", "Work: restored 2"},
      {counts(1, 0, 1, 0, 0, 3, 0), "Work", "Work: restored 1, no layout for 1, opened 3"},
      {counts(0, 1, 1, 0, 0, 0, 0), "Work", "Work: launched 1, no layout for 1"},
      {counts(0, 0, 0, 1, 1, 0, 2), "Work", "Work: not installed 1, skipped 1, missing 2"},
      {counts(1, 2, 3, 4, 5, 6, 7), "Work",
       "Work: restored 1, launched 2, no layout for 3, not installed 4, skipped 5, opened 6, missing 7"},
      {counts(1, 0, 0, 0, 0, 0, 0), "", ": restored 1"},
      {GroupRestoreSummary(), "", ": nothing to restore"},
      {counts(-1, 0, 0, 0, 0, 0, 1234567), "Büro, 2", "Büro, 2: missing 1234567"},  // no grouping of digits
      {counts(0, -5, 0, 0, 0, 0, 0), "W", "W: nothing to restore"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.summary.notice(c.name), c.notice);
}

// A group's name may be as long as another computer makes it: the notice quotes its beginning and end.
TEST(GroupRestoreSummary, NoticeQuotesALongNameInPart) {
  const std::string name = "Morning " + std::string(1 << 20, 'x') + " routine";
  const std::string notice = counts(1, 0, 0, 0, 0, 0, 0).notice(name);
  EXPECT_EQ(notice, text::elidedMiddle(name) + ": restored 1");
  EXPECT_TRUE(notice.starts_with("Morning xxx"));
  EXPECT_LT(notice.size(), 400u);
}

TEST(GroupRestoreSummary, EqualWhenAllCountersAreEqual) {
  EXPECT_EQ(counts(1, 2, 3, 4, 5, 6, 7), counts(1, 2, 3, 4, 5, 6, 7));
  EXPECT_NE(counts(1, 2, 3, 4, 5, 6, 7), counts(1, 2, 3, 4, 5, 6, 8));
  EXPECT_EQ(GroupRestoreSummary(), counts(0, 0, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace tarnhold
