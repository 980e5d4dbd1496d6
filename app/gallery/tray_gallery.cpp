#include "gallery.h"

#include "tarnhold/app/tray.h"
#include "tarnhold/app/views.h"

#include <QMenu>

namespace tarnhold::app::gallery {

static Registrar trayFallback("tray-fallback", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  static Views* views = nullptr;
  delete views;
  views = new Views(*w.state);
  views->showTray(false);
  c.save(views->tray()->fallbackWindow(), "tray-fallback-window");
  c.save(views->tray()->menu(), "tray-menu");
});

}  // namespace tarnhold::app::gallery
