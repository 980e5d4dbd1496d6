// The shared tones, measured as a reader meets them: secondary text against the window and a field's box, in
// the palettes desktops use.

#include "tarnhold/app/look.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarnhold::app::testing {
namespace {

double relativeLuminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The ratio the accessibility guidelines define, of a text drawn on an opaque background, measured on the
// colour the screen shows: both painted at 8 bits a channel, a translucent text blended by the painter.
double contrastOn(const QColor& text, const QColor& background) {
  QImage image(1, 1, QImage::Format_RGB32);
  image.fill(background);
  {
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1, 1), text);
  }
  const QColor drawn = image.pixelColor(0, 0);
  const QColor under(background.rgb());
  const double l1 = relativeLuminance(drawn), l2 = relativeLuminance(under);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QPalette paletteOf(QColor text, QColor window, QColor base) {
  QPalette p = QApplication::style()->standardPalette();
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Base, base);
  return p;
}

TEST(Tones, SecondaryTextReadsAtFourAndAHalfToOneInLightAndDarkPalettes) {
  const QPalette saved = QApplication::palette();
  struct Case {
    const char* name;
    QPalette palette;
  };
  const Case cases[] = {
      {"the style's own", QApplication::style()->standardPalette()},
      // Dark grey text on light grey: 55 % of it was 3.6:1.
      {"light, dark grey text",
       paletteOf(QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1), QColor(0xfc, 0xfc, 0xfc))},
      {"light, black text on white", paletteOf(Qt::black, Qt::white, Qt::white)},
      {"dark", paletteOf(QColor(0xfc, 0xfc, 0xfc), QColor(0x2a, 0x2e, 0x32), QColor(0x1b, 0x1e, 0x20))},
      {"dark, grey text", paletteOf(QColor(0xc0, 0xc0, 0xc0), QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QApplication::setPalette(c.palette);
    const QColor tone = look::secondary();
    EXPECT_GE(contrastOn(tone, c.palette.color(QPalette::Window)), 4.5);
    EXPECT_GE(contrastOn(tone, c.palette.color(QPalette::Base)), 4.5);
    // Still a secondary tone: the text's colour, never stronger than the text itself.
    EXPECT_EQ(tone.rgb(), look::primary().rgb());
    EXPECT_LE(tone.alphaF(), 1.0);
  }
  // Where 55 % reads well it stays 55 %.
  QApplication::setPalette(paletteOf(Qt::black, Qt::white, Qt::white));
  EXPECT_NEAR(look::secondary().alphaF(), 0.55, 0.01);
  QApplication::setPalette(saved);
}

TEST(Tones, LinksReadAtFourAndAHalfToOneInLightAndDarkPalettes) {
  const QPalette saved = QApplication::palette();
  auto withHighlight = [](QPalette p, QColor highlight) {
    p.setColor(QPalette::Highlight, highlight);
    return p;
  };
  struct Case {
    const char* name;
    QPalette palette;
    bool accentReads;  // the highlight alone reads: the link keeps it
  };
  const Case cases[] = {
      {"the style's own", QApplication::style()->standardPalette(), false},
      // The welcome and About windows' links were #308CC6 on #EFEFEF: 3.2:1.
      {"light grey window, mid blue",
       withHighlight(paletteOf(Qt::black, QColor(0xef, 0xef, 0xef), Qt::white), QColor(0x30, 0x8c, 0xc6)), false},
      {"light, dark blue", withHighlight(paletteOf(Qt::black, Qt::white, Qt::white), QColor(0x1a, 0x4f, 0x9c)), true},
      {"dark, mid blue",
       withHighlight(paletteOf(QColor(0xfc, 0xfc, 0xfc), QColor(0x2a, 0x2e, 0x32), QColor(0x1b, 0x1e, 0x20)),
                     QColor(0x2a, 0x82, 0xda)),
       false},
      {"dark, light blue",
       withHighlight(paletteOf(QColor(0xfc, 0xfc, 0xfc), QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a)),
                     QColor(0x8a, 0xc6, 0xff)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QApplication::setPalette(c.palette);
    const QColor tone = look::link();
    EXPECT_GE(contrastOn(tone, c.palette.color(QPalette::Window)), 4.5) << tone.name().toStdString();
    EXPECT_GE(contrastOn(tone, c.palette.color(QPalette::Base)), 4.5) << tone.name().toStdString();
    // Still a link's colour: the accent where it reads, else nearer the accent than the text.
    const auto distance = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    if (c.accentReads) {
      EXPECT_EQ(tone.name(), look::accent().name());
    } else {
      EXPECT_LT(distance(tone, look::accent()), distance(tone, look::primary()));
    }
    // The links of the welcome and About windows are drawn in it.
    std::unique_ptr<QPushButton> button(look::linkButton("Learn More"));
    EXPECT_TRUE(button->styleSheet().contains("color: " + tone.name() + ";")) << button->styleSheet().toStdString();
  }
  QApplication::setPalette(saved);
}

}  // namespace
}  // namespace tarnhold::app::testing
