// The arrangement map's painting, probed at pixels, and its spoken summary.

#include "tarnhold/app/arrangement_map_view.h"
#include "../../../core/tests/builders.h"
#include "tarnhold/app/look.h"

#include <gtest/gtest.h>
#include <QImage>

namespace tarnhold::app::testing {
namespace {

using ::tarnhold::testing::slot;

DisplayConfiguration setup(std::vector<DisplayInfo> displays) {
  const std::string id = DisplayConfiguration::makeID(displays);
  return DisplayConfiguration(id, "Desk", std::move(displays));
}

DisplayInfo display(std::string uuid, double x, double width, double height, bool builtIn) {
  DisplayInfo d = ::tarnhold::testing::display(std::move(uuid), x, 0, width, height, builtIn);
  d.name = "";
  return d;
}

QImage paint(ArrangementMapView& map) {
  QImage image(map.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  map.render(&image);
  return image;
}

// How far a pixel is from white: how much ink is on it.
int ink(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return (255 - c.red()) + (255 - c.green()) + (255 - c.blue());
}

TEST(ArrangementMap, SpokenSummaryCountsTheInputs) {
  struct Case {
    std::size_t displays, windows;
    std::string expected;
  };
  for (const Case& c : {Case{0, 0, "0 displays"}, Case{0, 2, "0 displays, 2 windows"}, Case{1, 0, "1 display"},
                        Case{2, 1, "2 displays, 1 window"}}) {
    EXPECT_EQ(ArrangementMapView::spokenSummary(c.displays, c.windows), c.expected);
  }
  ArrangementMapView map;
  map.show(setup({display("A", 0, 1920, 1080, true)}), {slot("Doc", "A", 0, 0, 100, 100)});
  EXPECT_EQ(map.accessibleName().toStdString(), "Arrangement map of displays and windows");
  EXPECT_EQ(map.accessibleDescription().toStdString(), "1 display, 1 window");
  EXPECT_EQ(map.size(), QSize(360, 200));
}

TEST(ArrangementMap, BuiltInDisplaysAreTintedAndMinimizedWindowsOnlyOutlined) {
  // Two displays side by side, each 1000 x 1000: the map scales them into 344 x 184 around the centre.
  ArrangementMapView map;
  WindowSlot minimized = slot("Min", "B", 500, 500, 400, 400);
  minimized.minimized = true;
  map.show(setup({display("A", 0, 1000, 1000, true), display("B", 1000, 1000, 1000, false)}),
           {slot("Open", "A", 500, 500, 400, 400), minimized});
  const QImage image = paint(map);
  // Scale 184/1000: display A spans x 88..272, B 272..456 ... within 360 wide: centred offset (360-368)/2.
  const double scale = 184.0 / 1000.0;
  const double left = (360 - 2000 * scale) / 2;
  const double top = 8;
  auto at = [&](double x, double y) { return ink(image, int(left + x * scale), int(top + y * scale)); };
  const QColor accent = look::accent();
  const QColor builtInPixel = image.pixelColor(int(left + 200 * scale), int(top + 200 * scale));
  const QColor externalPixel = image.pixelColor(int(left + 1200 * scale), int(top + 200 * scale));
  EXPECT_NE(builtInPixel, externalPixel) << "built-in displays take the accent tint";
  // The open window is filled inside; the minimized one is not.
  EXPECT_GT(at(700, 700), at(200, 200));
  EXPECT_EQ(image.pixelColor(int(left + 1700 * scale), int(top + 700 * scale)), externalPixel)
      << "a minimized window's inside shows the display through";
  EXPECT_GT(accent.alpha(), 0);
}

TEST(ArrangementMap, WindowLabelsOnlyWhereTheyFit) {
  // One display of 344 x 184 points maps one to one.
  auto labelInk = [](double width, double height) {
    ArrangementMapView withLabel, without;
    const DisplayConfiguration desk = setup({display("A", 0, 344, 184, false)});
    WindowSlot labelled = slot("MMMMMMMM", "A", 100, 100, width, height);
    WindowSlot blank = slot("", "A", 100, 100, width, height);
    withLabel.show(desk, {labelled});
    without.show(desk, {blank});
    const QImage a = paint(withLabel), b = paint(without);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    }
    return differing;
  };
  EXPECT_EQ(labelInk(30, 40), 0) << "exactly 30 wide: no label";
  EXPECT_EQ(labelInk(60, 12), 0) << "exactly 12 high: no label";
  EXPECT_GT(labelInk(60, 20), 0);
}

TEST(ArrangementMap, NoDisplaysDrawsOnlyTheBackground) {
  ArrangementMapView empty, withWindow;
  empty.show(setup({}), {});
  withWindow.show(setup({}), {slot("Doc", "A", 0, 0, 100, 100)});
  EXPECT_EQ(paint(empty), paint(withWindow));
  EXPECT_EQ(withWindow.accessibleDescription().toStdString(), "0 displays, 1 window");
}

}  // namespace
}  // namespace tarnhold::app::testing
