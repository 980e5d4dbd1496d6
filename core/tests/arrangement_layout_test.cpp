/*
 * Checks Rect::intersection and two ArrangementLayout functions. fit scales displays and their
 * saved windows into a drawing of a given size with an inset. placeTitles decides which window
 * titles on that map get a number badge and where the badge sits. MapFixture builds the map of one
 * 1920 x 1080 display, derives each window's title line as its comment describes, and hands boxes,
 * lines, badge size and keep-clear areas to placeTitles. The cases cover which windows get numbers
 * and that each badge stays inside its box, clear of the display's name, written titles and other
 * badges.
 */
#include "tarnhold/arrangement_layout.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace tarnhold {

// Lets gtest print a Rect in failure messages as (x, y, wxh); it sits in namespace tarnhold so
// that argument-dependent lookup finds it.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << "x" << r.height << ")";
}

namespace {

using testing::display;
using testing::slot;
namespace AL = ArrangementLayout;

// The tolerance absorbs rounding, since fit's values come from divisions such as 440 / 4480.
void expectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.width, expected.width, 1e-9);
  EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Both orders are checked, so intersection must be symmetric. Touching edges still give a
// zero-width rect, and only a gap gives nothing. A negative size is standardized first: (100, 100,
// -100, -100) covers 0 to 100, so it meets (50, 50, 100, 100) in (50, 50, 50, 50).
TEST(Rect, Intersection) {
  struct Case {
    const char* name;
    Rect a;
    Rect b;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"overlap", {0, 0, 100, 100}, {50, 60, 100, 100}, Rect{50, 60, 50, 40}},
      {"contained", {0, 0, 100, 100}, {10, 10, 5, 5}, Rect{10, 10, 5, 5}},
      {"touching along an edge: zero width", {0, 0, 100, 100}, {100, 20, 50, 50}, Rect{100, 20, 0, 50}},
      {"apart", {0, 0, 100, 100}, {101, 0, 10, 10}, std::nullopt},
      {"negative sizes are standardized", {100, 100, -100, -100}, {50, 50, 100, 100}, Rect{50, 50, 50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.intersection(c.b), c.expected);
    EXPECT_EQ(c.b.intersection(c.a), c.expected);
  }
}

// The room inside the inset is 340 x 180, and the scale is min(340/1920, 180/1080) = 1/6, giving
// 320 x 180. Centred in 360 x 200 that is x = (360 - 320)/2 = 20 and y = 10. The label is the
// display's name, and the kind carries builtIn.
TEST(ArrangementLayout, OneDisplayIsScaledAndCentred) {
  auto boxes = AL::fit({display("D", 0, 0, 1920, 1080, true)}, {}, {360, 200}, 10);
  ASSERT_EQ(boxes.size(), 1u);
  expectNear(boxes[0].rect, {20, 10, 320, 180});
  EXPECT_EQ(boxes[0].id, "D");
  EXPECT_EQ(boxes[0].label, "Display D");
  EXPECT_EQ(boxes[0].kind, AL::Kind{AL::Display{true}});
}

// Every case is centred in the whole size as (size - scaled extent) / 2 each way; the inset only
// shrinks the room the one scale is taken from.
TEST(ArrangementLayout, DisplaysShareOneScale) {
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    Size size;
    double inset;
    std::vector<Rect> expected;
  };
  // Negative positions: the extent is 2000 x 500 from x = -1000, the scale is 0.1, and "left"
  // lands at 10. Inset 80 in 100 leaves a 1 x 1 room, so the scale is 1/1000 and the 1 x 0.5 box
  // is centred at (49.5, 49.75). Zero-size displays: the extent is raised to 1 x 1, the scale is
  // 80, and the 80 x 80 extent is centred at 10.
  const Case cases[] = {
      // Bounding box 4480 x 1440; scale = min(440/4480, 180/1440) = 0.09821428...
      {"side by side",
       {display("A", 0, 0, 1920, 1080), display("B", 1920, 0, 2560, 1440)},
       {460, 200},
       10,
       {{10, 29.285714285714285, 1920 * 440.0 / 4480, 1080 * 440.0 / 4480},
        {10 + 1920 * 440.0 / 4480, 29.285714285714285, 2560 * 440.0 / 4480, 1440 * 440.0 / 4480}}},
      {"negative coordinates are shifted into view",
       {display("main", 0, 0, 1000, 500), display("left", -1000, 0, 1000, 500)},
       {220, 70},
       10,
       {{110, 10, 100, 50}, {10, 10, 100, 50}}},
      {"an inset past half the size leaves a room of 1 x 1",
       {display("A", 0, 0, 1000, 500)},
       {100, 100},
       80,
       {{49.5, 49.75, 1, 0.5}}},
      {"zero-size displays at one point: extent 1 x 1",
       {display("A", 5, 5, 0, 0), display("B", 5, 5, 0, 0)},
       {100, 100},
       10,
       {{10, 10, 0, 0}, {10, 10, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto boxes = AL::fit(c.displays, {}, c.size, c.inset);
    ASSERT_EQ(boxes.size(), c.expected.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) expectNear(boxes[i].rect, c.expected[i]);
  }
}

TEST(ArrangementLayout, WindowBoxesAreCutToTheirDisplay) {
  // Scale 0.1, no offset: display A at (0, 0, 100, 50), B at (100, 0, 100, 50).
  const std::vector<DisplayInfo> displays = {display("A", 0, 0, 1000, 500), display("B", 1000, 0, 1000, 500, true)};
  const std::vector<WindowSlot> slots = {
      slot("inside", "B", 100, 100, 200, 100),
      slot("", "B", 900, 400, 400, 400, std::nullopt, true),
      slot("elsewhere", "GONE", 100, 100, 200, 100),
      slot("outside", "A", 2000, 0, 100, 100),
  };
  // With inset 0 the room is the full 200 x 50, so the scale is 0.1. Slot coordinates are relative
  // to their display, so B's window at x 100 lands at 100 + 10 = 110. Display boxes come first and
  // windows follow in slot order with ids w0, w1 and so on.
  auto boxes = AL::fit(displays, slots, {200, 50}, 0);
  ASSERT_EQ(boxes.size(), 6u);
  // The second display box carries B's builtIn flag.
  EXPECT_EQ(boxes[1].kind, AL::Kind{AL::Display{true}});

  struct Expected {
    const char* id;
    const char* label;
    Rect rect;
    bool minimized;
  };
  const Expected expected[] = {
      {"w0", "inside", {110, 10, 20, 10}, false},
      {"w1", "", {190, 40, 10, 10}, true},           // cut at B's right and bottom edges
      {"w2", "elsewhere", {10, 10, 20, 10}, false},  // drawn on the first display
      {"w3", "outside", {0, 0, 0, 0}, false},        // nothing in common: empty box at A's origin
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].id);
    const auto& box = boxes[i + 2];
    EXPECT_EQ(box.id, expected[i].id);
    EXPECT_EQ(box.label, expected[i].label);
    expectNear(box.rect, expected[i].rect);
    EXPECT_EQ(box.kind, AL::Kind{AL::Window{expected[i].minimized}});
  }
}

// Without displays fit returns nothing, even when windows are given.
TEST(ArrangementLayout, NoDisplaysDrawNothing) {
  EXPECT_TRUE(AL::fit({}, {slot("a", "A", 0, 0, 10, 10), slot("b", "A", 0, 0, 10, 10)}, {300, 200}, 10).empty());
}

// --- Titles on the map

// The map of one 1920 x 1080 display at the Layouts tab's size, with the title of each window (one per slot,
// in order) written as one line of 6 points a character and 10 high at the box's top left, inside 2 points,
// as far as the box allows. Windows of no title and boxes of 30 x 12 or less write none.
struct MapFixture {
  std::vector<DisplayInfo> displays{display("D", 0, 0, 1920, 1080)};
  std::vector<WindowSlot> windows;
  std::vector<AL::Box> boxes;
  std::vector<std::vector<Rect>> lines;
  std::vector<AL::TitlePlace> places;

  MapFixture& add(WindowSlot slot) {
    windows.push_back(std::move(slot));
    return *this;
  }
  // Draws at 360 x 200 with inset 8, so the scale is min(344/1920, 184/1080) = 184/1080, about
  // 0.17. Display boxes and untitled or small windows get no line. Width counts 6 points per byte
  // of the label, and each badge is 12 x 11. keepClear lists areas that badges must avoid.
  MapFixture& place(std::vector<Rect> keepClear = {}) {
    boxes = AL::fit(displays, windows, {360, 200}, 8);
    lines.assign(boxes.size(), {});
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Rect& r = boxes[i].rect;
      if (!std::holds_alternative<AL::Window>(boxes[i].kind) || boxes[i].label.empty()) continue;
      if (r.width <= 30 || r.height <= 12) continue;
      const double width = std::min(r.width - 4, 6.0 * static_cast<double>(boxes[i].label.size()));
      lines[i] = {Rect{r.x + 2, r.y + 2, width, std::min(10.0, r.height - 4)}};
    }
    places = AL::placeTitles(boxes, lines, {12, 11}, keepClear);
    return *this;
  }
  // The number of each window, in slot order.
  std::vector<int> numbers() const {
    std::vector<int> out;
    for (std::size_t i = displays.size(); i < places.size(); ++i) out.push_back(places[i].number);
    return out;
  }
};

// Only an overlap of positive area counts, so rects that share just an edge do not.
bool sharesArea(const Rect& a, const Rect& b) {
  const std::optional<Rect> common = a.intersection(b);
  return common && common->width > 0 && common->height > 0;
}

// Edges are inclusive, so a badge lying flush against its box's border still counts as inside.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

TEST(ArrangementTitles, ATitleAWindowDrawnOverItWouldCoverIsNumbered) {
  WindowSlot minimized = slot("lower", "D", 0, 30, 800, 600);
  minimized.minimized = true;
  struct Case {
    const char* name;
    std::vector<WindowSlot> windows;
    std::vector<int> expected;
  };
  // A title is numbered, 1, 2 and so on in slot order, when a window drawn later covers its line.
  // In the cascade the 20-pixel step is 20 x 0.17 = 3.4 map points, less than the line's 2 + 10.
  // Untitled, minimized and too-small windows still cover; a covered window with no line of its
  // own gets nothing.
  const Case cases[] = {
      // Terminals started at +300+300, +320+320 and +340+340: the last one drawn is whole.
      {"a cascade of three terminals",
       {slot("alpha", "D", 300, 300, 484, 316), slot("beta", "D", 320, 320, 484, 316),
        slot("gamma", "D", 340, 340, 484, 316)},
       {1, 2, 0}},
      {"side by side, edges touching",
       {slot("left", "D", 0, 0, 960, 1080), slot("right", "D", 960, 0, 960, 1080)},
       {0, 0}},
      {"side by side, overlapping by a border",
       {slot("left", "D", 0, 0, 964, 1080), slot("right", "D", 956, 0, 964, 1080)},
       {0, 0}},
      {"a dialog over the middle of a large window",
       {slot("Editor", "D", 0, 0, 1920, 1080), slot("Save", "D", 800, 400, 300, 200)},
       {0, 0}},
      {"the second window over the first one's title",
       {slot("under", "D", 0, 0, 800, 600), slot("over", "D", 0, 30, 800, 600)},
       {1, 0}},
      {"two windows in one place",
       {slot("one", "D", 100, 100, 800, 600), slot("two", "D", 100, 100, 800, 600)},
       {1, 0}},
      {"covered by a window without a title",
       {slot("under", "D", 0, 0, 800, 600), slot("", "D", 0, 30, 800, 600)},
       {1, 0}},
      {"covered by a minimized window's outline", {slot("under", "D", 0, 0, 800, 600), minimized}, {1, 0}},
      {"a window too small for a title over another's title",
       {slot("under", "D", 0, 0, 800, 600), slot("tiny", "D", 30, 0, 100, 50)},
       {1, 0}},
      {"a covered window too small for a title has nothing to number",
       {slot("tiny", "D", 100, 100, 100, 50), slot("over", "D", 0, 0, 800, 600)},
       {0, 0}},
      {"numbers follow the slots: two covered, one between them written",
       {slot("first", "D", 0, 0, 800, 600), slot("free", "D", 1100, 600, 800, 400),
        slot("second", "D", 0, 30, 800, 600), slot("top", "D", 0, 60, 800, 600)},
       {1, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapFixture map;
    for (const WindowSlot& w : c.windows) map.add(w);
    EXPECT_EQ(map.place().numbers(), c.expected);
    // Display boxes never receive a title place.
    for (std::size_t i = 0; i < map.displays.size(); ++i) EXPECT_EQ(map.places[i], AL::TitlePlace{});
  }
  // An empty map gives no places.
  EXPECT_TRUE(AL::placeTitles({}, {}, {12, 11}, {}).empty());
}

// For each numbered window the badge is 12 x 11 and lies inside its box. It must share no area
// with the display's name, earlier badges or any written title line.
TEST(ArrangementTitles, NumbersSitInTheirBoxesClearOfTitlesNamesAndEachOther) {
  struct Case {
    const char* name;
    std::vector<WindowSlot> windows;
  };
  const Case cases[] = {
      {"a cascade of three terminals",
       {slot("alpha", "D", 300, 300, 484, 316), slot("beta", "D", 320, 320, 484, 316),
        slot("gamma", "D", 340, 340, 484, 316)}},
      {"four windows in one place",
       {slot("a", "D", 100, 100, 800, 600), slot("b", "D", 100, 100, 800, 600), slot("c", "D", 100, 100, 800, 600),
        slot("d", "D", 100, 100, 800, 600)}},
      {"a cascade at the display's top left, under its name",
       {slot("alpha", "D", 0, 0, 700, 500), slot("beta", "D", 20, 20, 700, 500), slot("gamma", "D", 40, 40, 700, 500)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapFixture map;
    for (const WindowSlot& w : c.windows) map.add(w);
    const Rect screen = AL::fit(map.displays, {}, {360, 200}, 8)[0].rect;
    // The display's name occupies 40 x 14 at the screen's top left, and it is passed to place as
    // an area to keep clear.
    const Rect name{screen.x + 2, screen.y + 1, 40, 14};
    map.place({name});
    std::vector<Rect> badges;
    for (std::size_t i = 0; i < map.places.size(); ++i) {
      const AL::TitlePlace& p = map.places[i];
      if (p.number == 0) continue;
      SCOPED_TRACE(map.boxes[i].label);
      EXPECT_EQ(p.badge.width, 12);
      EXPECT_EQ(p.badge.height, 11);
      EXPECT_TRUE(contains(map.boxes[i].rect, p.badge));
      EXPECT_FALSE(sharesArea(p.badge, name));
      for (const Rect& other : badges) EXPECT_FALSE(sharesArea(p.badge, other));
      for (std::size_t j = 0; j < map.places.size(); ++j) {
        if (map.places[j].number != 0) continue;
        for (const Rect& line : map.lines[j]) EXPECT_FALSE(sharesArea(p.badge, line)) << map.boxes[j].label;
      }
      badges.push_back(p.badge);
    }
    // In each case every window but the last drawn is covered, so there is one badge fewer than
    // windows.
    EXPECT_EQ(badges.size(), c.windows.size() - 1);
  }

  // In a cascade each number stands at its own box's top edge, at a part of it no later window covers.
  MapFixture cascade;
  cascade.add(slot("alpha", "D", 300, 300, 484, 316))
      .add(slot("beta", "D", 320, 320, 484, 316))
      .add(slot("gamma", "D", 340, 340, 484, 316))
      .place();
  // Each covered box's badge sits 1 point below its top edge, and that edge lies above the next
  // window's top edge.
  for (std::size_t i = 1; i <= 2; ++i) {
    const Rect& box = cascade.boxes[i].rect;
    const Rect& badge = cascade.places[i].badge;
    EXPECT_DOUBLE_EQ(badge.y, box.y + 1) << cascade.boxes[i].label;
    EXPECT_LT(box.y, cascade.boxes[i + 1].rect.y) << "the edge above the next window";
  }
}

}  // namespace
}  // namespace tarnhold
