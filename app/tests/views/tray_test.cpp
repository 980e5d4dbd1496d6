// The tray's face: an icon that reads on light and on dark panels, shared by the fallback window's button.

#include "tarnhold/app/tray.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace tarnhold::app::testing {
namespace {

double luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The share of the icon's square, drawn on `panel` at `size` pixels, that stands out from the panel at 3:1 or
// more (what a graphic needs to be made out).
double visibleShare(const QIcon& icon, QColor panel, int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(panel);
  QPainter p(&image);
  icon.paint(&p, QRect(0, 0, size, size));
  p.end();
  const double background = luminance(panel);
  int visible = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double l = luminance(QColor(image.pixel(x, y)));
      if ((std::max(l, background) + 0.05) / (std::min(l, background) + 0.05) >= 3.0) ++visible;
    }
  }
  return static_cast<double>(visible) / (size * size);
}

TEST(Tray, TheIconReadsOnLightAndDarkPanels) {
  const struct {
    const char* name;
    QColor panel;
  } panels[] = {
      {"white", Qt::white},
      {"light grey", QColor(0xf6, 0xf5, 0xf4)},
      {"dark grey", QColor(0x2e, 0x34, 0x36)},
      {"black", Qt::black},
  };
  for (const auto& p : panels) {
    for (int size : {16, 22, 24}) {
      SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(size));
      EXPECT_GE(visibleShare(TrayController::image(), p.panel, size), 0.3);
    }
  }
}

// The part of `image` that is drawn on (not transparent).
QRect drawnArea(const QImage& image) {
  QRect area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

// Trays give the icon a rectangle of the panel's height and of some width (42 x 26 at scale 2 in a 28 px panel,
// 22 x 46 in a 48 px one): the icon is the centred square of its smaller side, drawn at the screen's pixels.
TEST(Tray, TheIconStaysSquareAndSharpInAnyRectangleAtAnyScale) {
  const QSize rectangles[] = {{22, 22}, {28, 28}, {48, 48}, {42, 26}, {26, 42}, {22, 46}, {46, 22}, {24, 20}};
  for (const double scale : {1.0, 2.0}) {
    for (const QSize& given : rectangles) {
      SCOPED_TRACE(std::to_string(given.width()) + "x" + std::to_string(given.height()) + " at scale " +
                   std::to_string(scale));
      const QSize pixels = given * scale;
      const int side = std::min(pixels.width(), pixels.height());
      // Painted into the rectangle, as a tray's window paints it.
      QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      image.fill(Qt::transparent);
      QPainter p(&image);
      TrayController::image().paint(&p, QRect(QPoint(0, 0), given));
      p.end();
      const QRect drawn = drawnArea(image);
      EXPECT_NEAR(drawn.width(), drawn.height(), 1);
      // The tile leaves a small margin of its own.
      EXPECT_LE(drawn.width(), side);
      EXPECT_GE(drawn.width(), 0.85 * side);
      EXPECT_NEAR(drawn.center().x(), (pixels.width() - 1) / 2.0, 1);
      EXPECT_NEAR(drawn.center().y(), (pixels.height() - 1) / 2.0, 1);
      // As a picture: a square of the screen's pixels, not one of the rectangle's points scaled up.
      const QPixmap picture = TrayController::image().pixmap(given, scale);
      EXPECT_EQ(picture.size(), QSize(side, side));
      EXPECT_EQ(picture.devicePixelRatio(), scale);
    }
  }
}

TEST(Tray, TheWindowWithoutATrayShowsTheSameIcon) {
  TrayController tray([](QMenu*) {});
  tray.show(false);
  ASSERT_NE(tray.fallbackWindow(), nullptr);
  auto* button = tray.fallbackWindow()->findChild<QPushButton*>("trayFallbackButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->icon().pixmap(22).toImage(), TrayController::image().pixmap(22).toImage());
  EXPECT_EQ(tray.fallbackWindow()->windowIcon().pixmap(22).toImage(), TrayController::image().pixmap(22).toImage());
}

}  // namespace
}  // namespace tarnhold::app::testing
