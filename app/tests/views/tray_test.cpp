// The tray's face: an icon that reads on light and on dark panels, shared by the fallback window's button.

#include "tarnhold/app/tray.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <cmath>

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
