/*
 * Tests DriftReport's summary text and drift flag, and Drift::detect. Drift::detect pairs live
 * windows with saved slots on the current displays and counts windows that moved, are missing, are
 * extra or sit on another Desktop. Cases are built with the test builders and compared field by
 * field.
 */
#include "tarnhold/drift.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace tarnhold {

// Lets GoogleTest print a report in failure messages. The fields are moved, unmatched, extra and
// other-Desktop, the same order the aggregate initializers below use.
void PrintTo(const DriftReport& r, std::ostream* os) {
  *os << "{moved " << r.movedWindows << ", unmatched " << r.unmatchedSlots << ", extra " << r.extraWindows
      << ", other space " << r.otherSpaceWindows << "}";
}

namespace {

using testing::display;
using testing::slot;
using testing::window;
using testing::withTerminalHints;

TEST(DriftReport, SummaryAndDrifted) {
  struct Case {
    DriftReport report;
    const char* summary;
    bool drifted;
  };
  // Extra windows never appear in the summary and do not count as drift on their own: {0, 0, 5, 0}
  // is still in place.
  const Case cases[] = {
      {{2, 1, 0, 1}, "2 windows moved, 1 window missing, 1 window on another Desktop", true},
      {{1, 0, 3, 0}, "1 window moved", true},
      {{0, 0, 0, 0}, "in place", false},
      {{0, 0, 5, 0}, "in place", false},
      {{0, 2, 0, 0}, "2 windows missing", true},
      {{0, 0, 0, 1}, "1 window on another Desktop", true},
      {{0, 1, 0, 3}, "1 window missing, 3 windows on another Desktop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    EXPECT_EQ(c.report.summary(), c.summary);
    EXPECT_EQ(c.report.hasDrifted(), c.drifted);
  }
}

TEST(Drift, Detect) {
  struct Case {
    const char* name;
    std::vector<LiveWindow> windows;
    std::vector<WindowSlot> slots;
    std::vector<DisplayInfo> displays;
    DisplayMap map;
    DriftReport expected;
  };
  // Two side-by-side displays: M spans x 0 to 1440, and E starts at 1440.
  const std::vector<DisplayInfo> main = {display("M", 0, 0, 1440, 900), display("E", 1440, 0, 1920, 1080)};
  // Worked cases: a slot at x 1000 with width 800 on the 1440-wide display M is clamped to 1440 -
  // 800 = 640 before comparing. A slot on OLD, mapped to E, lands at E's left edge, 1440 + 100 =
  // 1540. A half-point offset counts as in place, while 200 points counts as moved.
  const Case cases[] = {
      {"in place within a point",
       {window("1", "Inbox", 100.5, 50, 800, 600)},
       {slot("Inbox", "M", 100, 50, 800, 600)},
       main,
       {},
       {0, 0, 0, 0}},
      {"moved",
       {window("1", "Inbox", 300, 50, 800, 600)},
       {slot("Inbox", "M", 100, 50, 800, 600)},
       main,
       {},
       {1, 0, 0, 0}},
      {"the target is clamped before comparing",
       {window("1", "Inbox", 640, 20, 800, 600)},
       {slot("Inbox", "M", 1000, 20, 800, 600)},
       main,
       {},
       {0, 0, 0, 0}},
      {"moved and on another Desktop count both",
       {window("1", "Inbox", 300, 50, 800, 600, 2)},
       {slot("Inbox", "M", 100, 50, 800, 600, 1)},
       main,
       {},
       {1, 0, 0, 1}},
      {"unknown Desktop is not another Desktop",
       {window("1", "Inbox", 100, 50, 800, 600)},
       {slot("Inbox", "M", 100, 50, 800, 600, 1)},
       main,
       {},
       {0, 0, 0, 0}},
      {"missing slots and extra windows",
       {window("1", "Inbox", 100, 50, 800, 600)},
       {slot("Inbox", "M", 100, 50, 800, 600), slot("Notes", "E", 0, 0, 400, 400)},
       main,
       {},
       {0, 1, 0, 0}},
      {"extra windows only",
       {window("1", "Inbox", 100, 50, 800, 600), window("2", "Notes", 0, 0, 10, 10)},
       {slot("Inbox", "M", 100, 50, 800, 600)},
       main,
       {},
       {0, 0, 1, 0}},
      {"a compatible setup's display map",
       {window("1", "Inbox", 1540, 50, 800, 600)},
       {slot("Inbox", "OLD", 100, 50, 800, 600)},
       main,
       {{"OLD", "E"}},
       {0, 0, 0, 0}},
      {"no displays: matched but counted neither way",
       {window("1", "Inbox", 300, 50, 800, 600, 2), window("2", "x", 0, 0, 1, 1)},
       {slot("Inbox", "M", 100, 50, 800, 600, 1), slot("y", "M", 0, 0, 1, 1), slot("z", "M", 0, 0, 1, 1)},
       {},
       {},
       {0, 1, 0, 0}},
      {"nothing to match", {}, {slot("Inbox", "M", 0, 0, 1, 1)}, main, {}, {0, 1, 0, 0}},
      {"a window that steps by cells stands at the cell size its hints allow",
       {withTerminalHints(window("1", "term", 100, 50, 798, 588))},
       {slot("term", "M", 100, 50, 800, 600)},
       main,
       {},
       {0, 0, 0, 0}},
      {"a cell smaller than that is moved", {withTerminalHints(window("1", "term", 100, 50, 792, 588))},
       {slot("term", "M", 100, 50, 800, 600)},
       main,
       {},
       {1, 0, 0, 0}},
      // A slot that cannot describe a window is left out: it takes no window and is not missing.
      {"a slot of negative size is left out",
       {window("1", "Inbox", 100, 50, 800, 600)},
       {slot("Inbox", "M", 5000, 5000, -10, -17), slot("", "M", 100, 50, 800, 600)},
       main,
       {},
       {0, 0, 0, 0}},
      {"a slot at an infinite position is left out",
       {window("1", "Inbox", 100, 50, 800, 600)},
       {slot("Inbox", "M", std::numeric_limits<double>::infinity(), 0, 800, 600)},
       main,
       {},
       {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without displays, windows still pair with slots, so three slots for two windows leave one
    // unmatched, but nothing is counted as moved or on another Desktop. A slot of negative size or
    // infinite position takes no window, so the window pairs with another slot or counts as extra.
    EXPECT_EQ(Drift::detect(c.windows, c.slots, c.displays, c.map), c.expected);
  }
}

}  // namespace
}  // namespace tarnhold
