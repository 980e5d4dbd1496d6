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

// The tray icon in panels of 22, 28 and 48 px at scale 1 and 2, drawn into the rectangles trays give it: square,
// wider than high (42 x 26 in a 28 px panel) and higher than wide (22 x 46 in a 48 px one). Each rectangle is
// outlined; the icon is the centred square of its smaller side.
static Registrar trayIconPanels("tray-icon-panels", [](Context& c) {
  const struct {
    const char* name;
    QColor panel;
    QColor outline;
  } strips[] = {{"tray-icon-panels-light", QColor(0xf6, 0xf5, 0xf4), QColor(0xc0, 0xc0, 0xc0)},
                {"tray-icon-panels-dark", QColor(0x24, 0x24, 0x24), QColor(0x60, 0x60, 0x60)}};
  for (const auto& strip : strips) {
    for (const int scale : {1, 2}) {
      const int width = 260;
      const int rowGap = 8;
      const int height = (22 + 28 + 48) + 4 * rowGap;
      QPixmap pixmap(QSize(width, height) * scale);
      pixmap.setDevicePixelRatio(scale);
      pixmap.fill(QColor(0x80, 0x80, 0x80));
      QPainter p(&pixmap);
      int y = rowGap;
      for (const int panel : {22, 28, 48}) {
        p.fillRect(QRect(0, y, width, panel), strip.panel);
        int x = 12;
        for (const QSize given : {QSize(panel - 2, panel - 2), QSize(42, panel - 2), QSize(22, panel - 2)}) {
          const QRect rect(QPoint(x, y + 1), given);
          p.setPen(strip.outline);
          p.drawRect(rect.adjusted(0, 0, -1, -1));
          TrayController::image().paint(&p, rect);
          x += given.width() + 24;
        }
        y += panel + rowGap;
      }
      p.end();
      c.save(pixmap, QString("%1-scale%2").arg(strip.name).arg(scale));
    }
  }
});

}  // namespace tarnhold::app::gallery
