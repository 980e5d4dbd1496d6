// Writes the installed icon files from the drawing the tray shows: NAME.svg in hicolor/scalable/apps and, for
// each SIDE, NAME.png in hicolor/<SIDE>x<SIDE>/apps, under FOLDER.
//
// Usage: tarnhold_icon_files FOLDER NAME SIDE...

#include "tarnhold/app/app_icon.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write(const QString& folder, const QString& name, const QByteArray& bytes) {
  if (!QDir().mkpath(folder)) return false;
  QSaveFile file(folder + "/" + name);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tarnhold_icon_files FOLDER NAME SIDE...\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + "/hicolor";
  const QString name = QString::fromLocal8Bit(argv[2]);
  const std::string svg = tarnhold::app::icon::svg();
  if (!write(root + "/scalable/apps", name + ".svg", QByteArray(svg.data(), static_cast<qsizetype>(svg.size())))) {
    std::fprintf(stderr, "tarnhold_icon_files: cannot write the SVG icon under %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int side = std::atoi(argv[i]);
    if (side <= 0 || side > 1024) {
      std::fprintf(stderr, "tarnhold_icon_files: not a size: %s\n", argv[i]);
      return 2;
    }
    const QString folder = root + QString("/%1x%1/apps").arg(side);
    if (!QDir().mkpath(folder) || !tarnhold::app::icon::image(side).save(folder + "/" + name + ".png", "PNG")) {
      std::fprintf(stderr, "tarnhold_icon_files: cannot write the %dx%d icon under %s\n", side, side, argv[1]);
      return 1;
    }
  }
  return 0;
}
