// The arrangement map's painting, probed at pixels, and its spoken summary.

#include "tarnhold/app/arrangement_map_view.h"
#include "../../../core/tests/builders.h"
#include "tarnhold/app/look.h"
#include "tarnhold/arrangement_layout.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace tarnhold::app::testing {
namespace {

using ::tarnhold::testing::slot;

DisplayConfiguration setup(std::vector<DisplayInfo> displays) {
  const std::string id = DisplayConfiguration::makeID(displays);
  return DisplayConfiguration(id, "Desk", std::move(displays));
}

DisplayInfo unnamedDisplay(std::string uuid, double x, double width, double height, bool builtIn) {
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
  map.show(setup({unnamedDisplay("A", 0, 1920, 1080, true)}), {slot("Doc", "A", 0, 0, 100, 100)});
  EXPECT_EQ(map.accessibleName().toStdString(), "Arrangement map of displays and windows");
  EXPECT_EQ(map.accessibleDescription().toStdString(), "1 display, 1 window");
  EXPECT_EQ(map.size(), QSize(360, 200));
}

TEST(ArrangementMap, BuiltInDisplaysAreTintedAndMinimizedWindowsOnlyOutlined) {
  // Two displays side by side, each 1000 x 1000: the map scales them into 344 x 184 around the centre.
  ArrangementMapView map;
  WindowSlot minimized = slot("Min", "B", 500, 500, 400, 400);
  minimized.minimized = true;
  map.show(setup({unnamedDisplay("A", 0, 1000, 1000, true), unnamedDisplay("B", 1000, 1000, 1000, false)}),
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
    const DisplayConfiguration desk = setup({unnamedDisplay("A", 0, 344, 184, false)});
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

// The pixels in which two pictures differ.
std::vector<QPoint> differences(const QImage& a, const QImage& b) {
  std::vector<QPoint> out;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) out.emplace_back(x, y);
    }
  }
  return out;
}

TEST(ArrangementMap, ADisplaysNameStaysReadableUnderItsWindows) {
  DisplayInfo main = unnamedDisplay("A", 0, 1000, 1000, true);
  main.name = "Main";
  const DisplayConfiguration desk = setup({main});
  ArrangementMapView bare, covered;
  bare.show(desk, {});
  // Windows usually start just below the display's top edge, over its name.
  covered.show(desk, {slot("Editor", "A", 0, 10, 1000, 600), slot("Mail", "A", 20, 30, 500, 500)});
  const QImage a = paint(bare), b = paint(covered);
  const auto boxes = ArrangementLayout::fit(desk.displays, {}, Size{double(bare.width()), double(bare.height())},
                                            ArrangementMapView::kInset);
  ASSERT_EQ(boxes.size(), 1u);
  const QFontMetricsF metrics(look::font(look::TextStyle::caption2));
  const QRect name(int(boxes[0].rect.x + 4), int(boxes[0].rect.y + 3), int(metrics.horizontalAdvance("Main")),
                   int(metrics.height()));
  int inked = 0;
  for (int y = name.top(); y <= name.bottom(); ++y) {
    for (int x = name.left(); x <= name.right(); ++x) {
      EXPECT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
      inked += ink(a, x, y) > 200;
    }
  }
  EXPECT_GT(inked, 0) << "the name is drawn";
}

TEST(ArrangementMap, AWindowsLabelStaysInsideItsBox) {
  // One display of 344 x 184 points maps one to one.
  const DisplayConfiguration desk = setup({unnamedDisplay("A", 0, 344, 184, false)});
  for (const char* title : {"Untitled 2 - Mousepad", "A_title_without_any_space_that_goes_on_and_on_and_on",
                            "Three words here and more words that wrap onto lines below the box"}) {
    SCOPED_TRACE(title);
    ArrangementMapView labelled, blank;
    labelled.show(desk, {slot(title, "A", 150, 80, 60, 26)});
    blank.show(desk, {slot("", "A", 150, 80, 60, 26)});
    const auto boxes =
        ArrangementLayout::fit(desk.displays, {slot("", "A", 150, 80, 60, 26)},
                               Size{double(blank.width()), double(blank.height())}, ArrangementMapView::kInset);
    ASSERT_EQ(boxes.size(), 2u);
    const QRectF box(boxes[1].rect.x, boxes[1].rect.y, boxes[1].rect.width, boxes[1].rect.height);
    const std::vector<QPoint> changed = differences(paint(labelled), paint(blank));
    EXPECT_FALSE(changed.empty());
    for (const QPoint& p : changed) EXPECT_TRUE(box.adjusted(1, 1, -1, -1).contains(p)) << p.x() << "," << p.y();
  }
}

// Terminals started at +300+300, +320+320 and +340+340 on one display: their boxes on the map are a few points
// apart, and each title written at its box's top left would be printed over the others.
TEST(ArrangementMap, CascadedWindowsKeepTheirTitlesReadable) {
  const DisplayConfiguration desk = setup({unnamedDisplay("A", 0, 1920, 1080, false)});
  const std::vector<WindowSlot> cascade = {slot("alpha", "A", 300, 300, 484, 316),
                                           slot("beta", "A", 320, 320, 484, 316),
                                           slot("gamma", "A", 340, 340, 484, 316)};
  std::vector<WindowSlot> onlyTop = cascade;
  onlyTop[0].title = "";
  onlyTop[1].title = "";
  ArrangementMapView all, top;
  all.show(desk, cascade);
  top.show(desk, onlyTop);
  const QImage a = paint(all), b = paint(top);

  // Nothing else is printed where the top window's title is.
  const auto boxes =
      ArrangementLayout::fit(desk.displays, cascade, Size{double(all.width()), 200.0}, ArrangementMapView::kInset);
  ASSERT_EQ(boxes.size(), 4u);
  QFont small = all.font();
  small.setPointSizeF(8);
  const QFontMetricsF metrics(small);
  const QRect gamma(int(std::ceil(boxes[3].rect.x + 2)), int(std::ceil(boxes[3].rect.y + 2)),
                    int(metrics.horizontalAdvance("gamma")) - 1, int(metrics.height()) - 1);
  int inked = 0;
  for (int y = gamma.top(); y <= gamma.bottom(); ++y) {
    for (int x = gamma.left(); x <= gamma.right(); ++x) {
      EXPECT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
      inked += ink(a, x, y) > 300;
    }
  }
  EXPECT_GT(inked, 0) << "the top window's title is written";

  // The two covered ones carry numbers, and the key under the map gives their titles.
  std::vector<int> numbers;
  for (const ArrangementLayout::TitlePlace& place : all.titlePlaces()) numbers.push_back(place.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 0}));
  ASSERT_EQ(all.key().size(), 2u);
  EXPECT_EQ(all.key()[0].number, 1);
  EXPECT_EQ(all.key()[0].title.toStdString(), "alpha");
  EXPECT_EQ(all.key()[1].number, 2);
  EXPECT_EQ(all.key()[1].title.toStdString(), "beta");
  EXPECT_GT(all.height(), ArrangementMapView::kHeight) << "room for the key";
  EXPECT_EQ(top.height(), ArrangementMapView::kHeight) << "no key without numbers";
  for (const ArrangementMapView::KeyEntry& entry : all.key()) {
    EXPECT_GE(entry.badge.top(), ArrangementMapView::kHeight);
    EXPECT_LE(entry.text.right(), all.width());
    EXPECT_LE(entry.text.bottom(), all.height());
  }
  EXPECT_EQ(all.accessibleDescription().toStdString(), "1 display, 3 windows");
}

TEST(ArrangementMap, ATitleMovesBelowTheDisplaysNameInsteadOfUnderIt) {
  DisplayInfo main = unnamedDisplay("A", 0, 1920, 1080, true);
  main.name = "Main";
  ArrangementMapView map;
  // A window at the display's top left, where the display's name is written over it.
  map.show(setup({main}), {slot("report.txt — Editor", "A", 40, 40, 1000, 800)});
  const QImage withTitle = paint(map);
  map.show(setup({main}), {slot("", "A", 40, 40, 1000, 800)});
  const QImage without = paint(map);
  // The title starts below the name's backing: none of it is hidden under the name.
  const auto boxes = ArrangementLayout::fit({main}, {}, Size{double(map.width()), 200.0}, ArrangementMapView::kInset);
  const QFontMetricsF metrics(look::font(look::TextStyle::caption2));
  const QRect name(int(boxes[0].rect.x + 2), int(boxes[0].rect.y + 2), int(metrics.horizontalAdvance("Main")) + 4,
                   int(metrics.height()) + 2);
  std::vector<QPoint> changed = differences(withTitle, without);
  ASSERT_FALSE(changed.empty());
  for (const QPoint& p : changed) EXPECT_GT(p.y(), name.bottom()) << p.x() << "," << p.y();
}

TEST(ArrangementMap, FittedTextBreaksAtSpacesAndShortensTheLastLine) {
  const QFontMetricsF metrics(look::font(look::TextStyle::body));
  const double line = metrics.lineSpacing();
  const double wide = metrics.horizontalAdvance("Untitled 2 - ");
  EXPECT_EQ(ArrangementMapView::fittedText("Notes", metrics, QSizeF(200, line)), "Notes");
  EXPECT_EQ(ArrangementMapView::fittedText("Untitled 2 - Mousepad", metrics, QSizeF(wide, line * 2.2)),
            "Untitled 2 -\nMousepad");
  const QString shortened = ArrangementMapView::fittedText("Untitled 2 - Mousepad", metrics, QSizeF(wide, line));
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("…"))) << shortened.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shortened), wide);
  // Any length costs no more than a box can show.
  const QString huge = ArrangementMapView::fittedText(QString(5'000'000, 'x'), metrics, QSizeF(50, line * 3));
  EXPECT_EQ(huge.count('\n'), 2);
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
