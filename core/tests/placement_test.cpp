/*
 * Tests how live window frames become saved slots and how slots become placement targets.
 * Capture::display picks the display holding a window's centre, then the one with most overlap,
 * then the first in the list. Capture::makeSlots stores each frame as offsets from that display's
 * origin. Placement::display resolves a slot's display by its own uuid, then through a DisplayMap,
 * then the first display. Placement::target adds the offsets to that origin, clamps the frame
 * inside the display, and refuses slots whose numbers cannot describe a window.
 * PlacementTarget::isSatisfied decides whether a live window already stands where a target puts
 * it.
 */
#include "tarnhold/placement.h"
#include "tarnhold/capture.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace tarnhold {

// Failure messages show a target as position, size and, when set, minimized.
void PrintTo(const PlacementTarget& t, std::ostream* os) {
  *os << "(" << t.x << ", " << t.y << ", " << t.width << "x" << t.height << (t.minimized ? ", minimized)" : ")");
}

namespace {

using testing::display;
using testing::slot;
using testing::window;
using testing::withTerminalHints;

// L is 1920 x 1080 at the origin and R, 1280 x 720, sits to its right. Below R, from y 720 to 1080
// and x 1920 on, lies a gap that belongs to neither display.
const std::vector<DisplayInfo> kSideBySide = {display("L", 0, 0, 1920, 1080), display("R", 1920, 0, 1280, 720)};

TEST(Capture, DisplayOfAWindow) {
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    LiveWindow window;
    const char* expected;
  };
  const std::vector<DisplayInfo> halves = {display("A", 0, 0, 1000, 500), display("B", 1000, 0, 1000, 500)};
  // Worked: 2000,100 400x300 has centre (2200, 250), inside R. 1720,100 has centre x 1920, R's
  // left edge, so a display owns its left edge but not its right. 1800,700 400x400 has centre
  // (2000, 900) in the gap and overlaps L by 120 x 380 = 45600 against R's 280 x 20 = 5600.
  const Case cases[] = {
      {"centre inside", kSideBySide, window("w", "", 2000, 100, 400, 300), "R"},
      {"centre on the shared edge belongs to the right-hand display", kSideBySide, window("w", "", 1720, 100, 400, 300),
       "R"},
      {"centre in the gap under the shorter display: most overlap", kSideBySide, window("w", "", 1800, 700, 400, 400),
       "L"},
      {"equal overlaps: the earlier display", halves, window("w", "", 900, 450, 200, 100), "A"},
      {"equal overlaps, other list order", {halves[1], halves[0]}, window("w", "", 900, 450, 200, 100), "B"},
      {"touching no display: the first", kSideBySide, window("w", "", -900, 0, 800, 600), "L"},
  };
  // With halves the centre (1000, 500) lies on both displays' bottom edge, which neither owns.
  // Each overlap is 100 x 50, so the tie goes to whichever display is listed first. The window at
  // -900 overlaps nothing and gets the first display.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Capture::display(c.window, c.displays).uuid, c.expected);
  }
}

TEST(Capture, MakeSlotsStoresOffsetsFromTheWindowsDisplay) {
  // Window 1 at 2020,50 lies on R, which starts at x 1920, giving offsets (100, 50). Window 2
  // touches no display, falls to L at the origin, and keeps its coordinates as offsets. Title,
  // size, desktop and minimized state carry over.
  const std::vector<LiveWindow> windows = {
      window("1", "Inbox", 2020, 50, 640, 480, 2),
      window("2", "", -900, 10, 800, 600, std::nullopt, true),
  };
  const std::vector<WindowSlot> expected = {
      slot("Inbox", "R", 100, 50, 640, 480, 2),
      slot("", "L", -900, 10, 800, 600, std::nullopt, true),
  };
  EXPECT_EQ(Capture::makeSlots(windows, kSideBySide), expected);
  // With no displays, or no windows, there are no slots.
  EXPECT_TRUE(Capture::makeSlots(windows, {}).empty());
  EXPECT_TRUE(Capture::makeSlots({}, kSideBySide).empty());
}

TEST(Placement, DisplayOfASlot) {
  struct Case {
    const char* name;
    const char* slotDisplay;
    DisplayMap map;
    const char* expected;
  };
  // A slot's own display wins when present, even if the map points elsewhere. A map entry counts
  // only when the display it names is present; otherwise the first display is used.
  const Case cases[] = {
      {"its own display", "R", {{"R", "L"}}, "R"},
      {"the display the map names", "OLD", {{"OLD", "R"}}, "R"},
      {"a map entry naming a missing display: the first", "OLD", {{"OLD", "GONE"}}, "L"},
      {"neither present nor mapped: the first", "OLD", {}, "L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Placement::display(slot("", c.slotDisplay, 0, 0, 1, 1), kSideBySide, c.map);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->uuid, c.expected);
  }
  // Without any display there is neither a display nor a target.
  EXPECT_FALSE(Placement::display(slot("", "L", 0, 0, 1, 1), {}, {}));
  EXPECT_FALSE(Placement::target(slot("", "L", 0, 0, 1, 1), {}, {}));
}

TEST(Placement, TargetIsClampedInsideTheDisplay) {
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    WindowSlot slot;
    DisplayMap map;
    PlacementTarget expected;
  };
  const std::vector<DisplayInfo> laptop = {display("M", 0, 0, 1440, 900)};
  const std::vector<DisplayInfo> offset = {display("M", 0, 0, 1440, 900), display("E", 1440, -200, 1920, 1080)};
  // Worked on the 1440 x 900 laptop: x -50 rises to 0. x 1000 with width 800 would end at 1800, so
  // x becomes 1440 - 800 = 640. y 500 with height 600 ends at 1100, so y becomes 900 - 600 = 300.
  // A frame larger than its display shrinks to the display's size at its origin. On E, with origin
  // (1440, -200), offsets (100, 50) give (1540, -150).
  const Case cases[] = {
      {"left of the display: pushed right", laptop, slot("", "M", -50, 20, 800, 600), {}, {0, 20, 800, 600, false}},
      {"past the right edge: pulled back", laptop, slot("", "M", 1000, 20, 800, 600), {}, {640, 20, 800, 600, false}},
      {"past the bottom edge", laptop, slot("", "M", 10, 500, 800, 600), {}, {10, 300, 800, 600, false}},
      {"larger than the display: display size at its origin",
       {display("M", 0, 0, 1920, 1080)},
       slot("", "M", 300, 300, 3000, 2000),
       {},
       {0, 0, 1920, 1080, false}},
      {"offsets are added to the display's origin",
       offset,
       slot("", "E", 100, 50, 800, 600),
       {},
       {1540, -150, 800, 600, false}},
      {"a mapped display takes the slot",
       offset,
       slot("", "OLD", 100, 50, 800, 600),
       {{"OLD", "E"}},
       {1540, -150, 800, 600, false}},
      {"minimized is carried", laptop, slot("", "M", 0, 0, 800, 600, std::nullopt, true), {}, {0, 0, 800, 600, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Placement::target(c.slot, c.displays, c.map), c.expected);
  }
}

// Slots come from other computers' documents and imported files, so any number can arrive.
TEST(Placement, ASlotThatCannotDescribeAWindowHasNoTarget) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<DisplayInfo> screen = {display("M", 0, 0, 1920, 1080)};
  struct Case {
    const char* name;
    WindowSlot slot;
  };
  // A width or height at or below zero, or any non-finite coordinate or size, makes
  // describesWindow false and leaves no target.
  const Case cases[] = {
      {"negative width", slot("", "M", 2, 36, -10, 600)}, {"negative height", slot("", "M", 2, 36, 800, -17)},
      {"zero width", slot("", "M", 2, 36, 0, 600)},       {"zero height", slot("", "M", 2, 36, 800, 0)},
      {"infinite width", slot("", "M", 2, 36, inf, 600)}, {"NaN height", slot("", "M", 2, 36, 800, nan)},
      {"infinite x", slot("", "M", inf, 36, 800, 600)},   {"-infinite y", slot("", "M", 2, -inf, 800, 600)},
      {"NaN x", slot("", "M", nan, 36, 800, 600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.slot.describesWindow());
    EXPECT_EQ(Placement::target(c.slot, screen, {}), std::nullopt);
  }
}

// Whatever finite numbers a slot holds, its window ends up wholly inside one display.
TEST(Placement, EveryTargetLiesInsideItsDisplay) {
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<DisplayInfo> displays = {display("L", 0, 0, 1920, 1080), display("R", 1920, -200, 1280, 1024)};
  // The slots sit at the limits of double: offsets near the largest value, a denormal size, sizes
  // far beyond any display, and a display named GONE that falls to L. One frame sits a thousandth
  // of a point from L's far corner, and one slot uses negative zero.
  const std::vector<WindowSlot> slots = {
      slot("", "L", 1e308, 1e308, 10, 17),     slot("", "L", -big, -big, big, big),
      slot("", "R", big, -big, 1, 1),          slot("", "R", 1910, 1070, tiny, tiny),
      slot("", "GONE", -1e9, 1e9, 400, 300),   slot("", "R", 0.5, 0.5, 1e-3, 5e9),
      slot("", "L", 1919.999, 1079.999, 2, 2), slot("", "L", -0.0, -0.0, 1920, 1080),
  };
  for (const WindowSlot& s : slots) {
    // The trace shows the slot's numbers, since these slots carry no titles.
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{s.x, s.y, s.width, s.height}));
    ASSERT_TRUE(s.describesWindow());
    const std::optional<PlacementTarget> t = Placement::target(s, displays, {});
    ASSERT_TRUE(t.has_value());
    // The target is checked against the display Placement::display resolves, which is L for GONE.
    const DisplayInfo d = *Placement::display(s, displays, {});
    // Even a denormal size must come out above zero, and all four edges must lie within the
    // display.
    EXPECT_GT(t->width, 0);
    EXPECT_GT(t->height, 0);
    EXPECT_GE(t->x, d.x);
    EXPECT_GE(t->y, d.y);
    EXPECT_LE(t->x + t->width, d.x + d.width);
    EXPECT_LE(t->y + t->height, d.y + d.height);
  }
}

TEST(PlacementTarget, IsSatisfiedWithinTolerance) {
  struct Case {
    const char* name;
    PlacementTarget target;
    LiveWindow window;
    bool expected;
  };
  const PlacementTarget t{100, 200, 800, 600, false};
  const PlacementTarget minimized{100, 200, 800, 600, true};
  // At tolerance 1.0 each of x, y, width and height may differ by up to 1.0 inclusive: 101 passes,
  // while 101.01 and a height of 601.5 fail. When both sides are minimized the frames are ignored,
  // and a mismatch in minimized state fails whatever the frames.
  const Case cases[] = {
      {"exact", t, window("w", "", 100, 200, 800, 600), true},
      {"1.0 off in x still in place", t, window("w", "", 101, 200, 800, 600), true},
      {"1.01 off in x is not", t, window("w", "", 101.01, 200, 800, 600), false},
      {"1.0 off in every field", t, window("w", "", 99, 201, 799, 601), true},
      {"1.5 off in height", t, window("w", "", 100, 200, 800, 601.5), false},
      {"both minimized: frames do not matter", minimized, window("w", "", 0, 0, 10, 10, std::nullopt, true), true},
      {"minimized window, normal target", t, window("w", "", 100, 200, 800, 600, std::nullopt, true), false},
      {"normal window, minimized target", minimized, window("w", "", 100, 200, 800, 600), false},
      {"a cell-sized window at the cell size below the target", t, withTerminalHints(window("w", "", 100, 200, 798, 588)), true},
      {"the same without its hints", t, window("w", "", 100, 200, 798, 588), false},
      {"a cell-sized window at the exact target", t, withTerminalHints(window("w", "", 100, 200, 800, 600)), true},
      {"a cell-sized window a cell short", t, withTerminalHints(window("w", "", 100, 200, 792, 588)), false},
      {"a cell-sized window in place but moved", t, withTerminalHints(window("w", "", 102, 200, 798, 588)), false},
  };
  // With the builder's terminal hints, the 800 x 600 target is taken as 798 x 588, so a window of
  // that size counts as placed, as does one at the full target. 792 x 588 still fails, and the
  // hints relax only the size, so x 102 fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.target.isSatisfied(c.window, 1.0), c.expected);
  }
}

}  // namespace
}  // namespace tarnhold
