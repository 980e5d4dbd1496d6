#pragma once
// The gallery: every window and menu built from fixtures on the simulated world and saved as PNGs, so a
// change to a view can be looked at. Each view adds its pictures with a registrar in a file of its own:
//
//   static gallery::Registrar welcome("welcome", [](gallery::Context& c) { ...; c.save(widget, "welcome"); });

#include "support/app_world.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace tarnhold::app::gallery {

class Context {
 public:
  explicit Context(QString folder) : folder_(std::move(folder)) {}
  // A fresh simulated world with an AppState built on it (not started); the previous one is dropped.
  testing::AppWorld& freshWorld();
  // Saves the widget (shown offscreen first) as DIR/<name>.png.
  void save(QWidget* widget, const QString& name);
  // Saves a menu as it would pop up.
  void save(QMenu* menu, const QString& name);
  // Saves a picture at its own pixels (one drawn for a screen of scale 2 stays twice as large).
  void save(const QPixmap& picture, const QString& name);
  const std::vector<QString>& saved() const { return saved_; }

 private:
  QString folder_;
  std::unique_ptr<testing::AppWorld> world_;
  std::vector<QString> saved_;
};

using Entry = std::function<void(Context&)>;

struct Registrar {
  Registrar(const char* name, Entry entry);
};

}  // namespace tarnhold::app::gallery
