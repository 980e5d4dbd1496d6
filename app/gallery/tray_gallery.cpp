#include "gallery.h"

#include "tarnhold/app/tray.h"
#include "tarnhold/app/views.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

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

// The tray icon as panels show it, at the sizes they use, on a light and on a dark panel.
static Registrar trayIcon("tray-icon", [](Context& c) {
  const struct {
    const char* name;
    QColor panel;
  } panels[] = {{"tray-icon-light-panel", QColor(0xf6, 0xf5, 0xf4)}, {"tray-icon-dark-panel", QColor(0x24, 0x24, 0x24)}};
  for (const auto& strip : panels) {
    QPixmap pixmap(160, 32);
    pixmap.fill(strip.panel);
    QPainter p(&pixmap);
    int x = 12;
    for (int size : {16, 22, 24}) {
      TrayController::image().paint(&p, QRect(x, (32 - size) / 2, size, size));
      x += size + 24;
    }
    p.end();
    auto* label = new QLabel();
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.size());
    label->setAttribute(Qt::WA_DeleteOnClose);
    c.save(label, strip.name);
    label->close();
  }
});

}  // namespace tarnhold::app::gallery
