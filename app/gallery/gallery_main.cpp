// tarnhold_gallery DIR [NAME...]: builds every registered window and menu and saves them as PNGs in DIR.

#include "gallery.h"

#include "tarnhold/app/look.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QStyleFactory>

#include <cstdio>
#include <map>

namespace tarnhold::app::gallery {

namespace {
std::map<std::string, Entry>& entries() {
  static std::map<std::string, Entry> all;
  return all;
}
}  // namespace

Registrar::Registrar(const char* name, Entry entry) {
  entries()[name] = std::move(entry);
}

testing::AppWorld& Context::freshWorld() {
  world_.reset();
  world_ = std::make_unique<testing::AppWorld>();
  return *world_;
}

void Context::save(QWidget* widget, const QString& name) {
  widget->show();
  QApplication::processEvents();
  const QString path = folder_ + "/" + name + ".png";
  if (look::saveScreenshot(widget, path)) saved_.push_back(path);
}

void Context::save(const QPixmap& picture, const QString& name) {
  const QString path = folder_ + "/" + name + ".png";
  if (picture.save(path, "PNG")) saved_.push_back(path);
}

void Context::save(QMenu* menu, const QString& name) {
  menu->popup(QPoint(0, 0));
  QApplication::processEvents();
  const QString path = folder_ + "/" + name + ".png";
  if (look::saveScreenshot(menu, path)) saved_.push_back(path);
  menu->hide();
}

}  // namespace tarnhold::app::gallery

int main(int argc, char** argv) {
  using namespace tarnhold::app::gallery;
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarnhold_gallery DIR [NAME...]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  Context context(folder);
  for (auto& [name, entry] : entries()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || name == argv[i];
    if (wanted) entry(context);
  }
  for (const QString& path : context.saved()) std::printf("%s\n", qPrintable(path));
  return 0;
}
