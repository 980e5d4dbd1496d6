#include "tarnhold/app/arrangement_map_view.h"

#include "tarnhold/app/look.h"
#include "tarnhold/arrangement_layout.h"

#include <QPainter>
#include <QPainterPath>

namespace tarnhold::app {

ArrangementMapView::ArrangementMapView(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setAccessibleName("Arrangement map of displays and windows");
  setAccessibleDescription(QString::fromStdString(spokenSummary(0, 0)));
}

std::string ArrangementMapView::spokenSummary(std::size_t displays, std::size_t windows) {
  std::string out = std::to_string(displays) + " display" + (displays == 1 ? "" : "s");
  if (windows > 0) out += ", " + std::to_string(windows) + " window" + (windows == 1 ? "" : "s");
  return out;
}

void ArrangementMapView::show(const DisplayConfiguration& configuration, std::vector<WindowSlot> windows) {
  displays_ = configuration.displays;
  windows_ = std::move(windows);
  setAccessibleDescription(QString::fromStdString(spokenSummary(displays_.size(), windows_.size())));
  update();
}

void ArrangementMapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
  p.fillPath(background, look::withOpacity(look::quaternary(), 0.3));

  const QFont caption2 = look::font(look::TextStyle::caption2);
  QFont small = font();
  small.setPointSizeF(8);
  const auto boxes = ArrangementLayout::fit(displays_, windows_, Size{double(width()), double(height())}, kInset);
  for (const ArrangementLayout::Box& box : boxes) {
    const QRectF r(box.rect.x, box.rect.y, box.rect.width, box.rect.height);
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    const QString label = QString::fromStdString(box.label);
    if (const auto* display = std::get_if<ArrangementLayout::Display>(&box.kind)) {
      p.fillPath(path,
                 display->builtIn ? look::withOpacity(look::accent(), 0.15) : look::withOpacity(look::primary(), 0.08));
      p.setPen(QPen(look::secondary(), 1));
      p.drawPath(path);
      // A display's name is always drawn, from its top-left corner, whatever the box's size.
      p.setFont(caption2);
      p.setPen(look::secondary());
      p.drawText(QPointF(r.x() + 4, r.y() + 3 + QFontMetricsF(caption2).ascent()), label);
      continue;
    }
    const bool minimized = std::get<ArrangementLayout::Window>(box.kind).minimized;
    if (minimized) {
      QPen dashed(look::accent(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
      dashed.setDashPattern({3, 2});
      dashed.setMiterLimit(10);
      p.setPen(dashed);
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
    } else {
      p.fillPath(path, look::withOpacity(look::accent(), 0.45));
      p.setPen(QPen(look::accent(), 1));
      p.drawPath(path);
    }
    if (r.width() > 30 && r.height() > 12) {
      p.setFont(small);
      p.setPen(look::primary());
      p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label);
    }
  }
}

}  // namespace tarnhold::app
