#include "tarnhold/arrangement_layout.h"

#include "builders.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarnhold {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << "x" << r.height << ")";
}

namespace {

using testing::display;
using testing::slot;
namespace AL = ArrangementLayout;

void expectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.width, expected.width, 1e-9);
  EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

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

TEST(ArrangementLayout, OneDisplayIsScaledAndCentred) {
  auto boxes = AL::fit({display("D", 0, 0, 1920, 1080, true)}, {}, {360, 200}, 10);
  ASSERT_EQ(boxes.size(), 1u);
  expectNear(boxes[0].rect, {20, 10, 320, 180});
  EXPECT_EQ(boxes[0].id, "D");
  EXPECT_EQ(boxes[0].label, "Display D");
  EXPECT_EQ(boxes[0].kind, AL::Kind{AL::Display{true}});
}

TEST(ArrangementLayout, DisplaysShareOneScale) {
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    Size size;
    double inset;
    std::vector<Rect> expected;
  };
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
  auto boxes = AL::fit(displays, slots, {200, 50}, 0);
  ASSERT_EQ(boxes.size(), 6u);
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

TEST(ArrangementLayout, NoDisplaysDrawNothing) {
  EXPECT_TRUE(AL::fit({}, {slot("a", "A", 0, 0, 10, 10), slot("b", "A", 0, 0, 10, 10)}, {300, 200}, 10).empty());
}

}  // namespace
}  // namespace tarnhold
