// The installed icon files and the tray icon are one drawing.
#include "tarnhold/app/app_icon.h"
#include "tarnhold/app/look.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace tarnhold::app::testing {
namespace {

TEST(AppIcon, TheInstalledPicturesAreTheTrayIcon) {
  for (int side : {16, 22, 32, 64, 256}) {
    SCOPED_TRACE(side);
    const QImage tray = look::appIcon().pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage installed = icon::image(side).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(installed.size(), QSize(side, side));
    EXPECT_TRUE(tray == installed);
    // Not an empty picture: the tile fills the middle.
    EXPECT_EQ(qAlpha(installed.pixel(side / 2, side / 2)), 255);
  }
}

// An icon theme skips a scalable icon it cannot parse, without a word.
TEST(AppIcon, TheScalableIconIsAWellFormedSvgDocument) {
  const std::string svg = icon::svg();
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  int elements = 0;
  int shapes = 0;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    if (++elements == 1) {
      EXPECT_EQ(reader.name(), QStringLiteral("svg"));
      EXPECT_EQ(reader.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
      EXPECT_EQ(reader.attributes().value("viewBox"), QStringLiteral("0 0 64 64"));
    }
    if (reader.name() == QStringLiteral("rect") || reader.name() == QStringLiteral("ellipse")) ++shapes;
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << svg;
  EXPECT_GT(shapes, 0);
}

}  // namespace
}  // namespace tarnhold::app::testing
