#include "tarnhold/app/arrangement_map_view.h"

#include "tarnhold/app/look.h"
#include "tarnhold/arrangement_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace tarnhold::app {

ArrangementMapView::ArrangementMapView(QWidget* parent) : QWidget(parent) {
  // As wide as its place allows, at a fixed height.
  setFixedHeight(kHeight);
  setMinimumWidth(kMinimumWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  resize(kWidth, kHeight);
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

QSize ArrangementMapView::sizeHint() const {
  return QSize(kWidth, kHeight);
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
  // The displays' names go last, over the windows, which usually start just below a display's top edge.
  std::vector<std::pair<QRectF, QString>> displayNames;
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
      displayNames.emplace_back(r, label);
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
      // Inside the box, on as many lines as fit, the last one shortened with an ellipsis.
      p.save();
      const QRectF inside = r.adjusted(2, 2, -2, -2);
      p.setClipRect(inside);
      p.setFont(small);
      p.setPen(look::primary());
      p.drawText(inside, Qt::AlignLeft | Qt::AlignTop, fittedText(label, QFontMetricsF(small), inside.size()));
      p.restore();
    }
  }
  // Each name on a backing of the window's colour, kept inside its display's box.
  for (const auto& [r, label] : displayNames) {
    if (label.isEmpty()) continue;
    const QFontMetricsF metrics(caption2);
    const QRectF room(r.x() + 4, r.y() + 3, std::max(0.0, r.width() - 8), std::max(0.0, r.height() - 6));
    const QString shown = metrics.elidedText(label.left(kMostLabelCharacters), Qt::ElideRight, room.width());
    if (shown.isEmpty()) continue;
    const QRectF textBox(room.x(), room.y(), metrics.horizontalAdvance(shown), metrics.height());
    p.save();
    p.setClipRect(r);
    QPainterPath chip;
    chip.addRoundedRect(textBox.adjusted(-2, -1, 2, 1), 3, 3);
    p.fillPath(chip, palette().color(QPalette::Window));
    p.setFont(caption2);
    p.setPen(look::secondary());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignTop, shown);
    p.restore();
  }
}

QString ArrangementMapView::fittedText(const QString& text, const QFontMetricsF& metrics, QSizeF room) {
  const int lines = std::max(1, static_cast<int>(room.height() / metrics.lineSpacing()));
  QStringList out;
  // No box shows more than this; a title of any length costs no more.
  QString rest = text.left(kMostLabelCharacters);
  while (!rest.isEmpty() && static_cast<int>(out.size()) < lines) {
    if (static_cast<int>(out.size()) == lines - 1 || metrics.horizontalAdvance(rest) <= room.width()) {
      out << metrics.elidedText(rest, Qt::ElideRight, room.width());
      break;
    }
    // The longest start that fits, broken after a space where there is one.
    qsizetype fit = 1;
    qsizetype beyond = rest.size();
    while (beyond - fit > 1) {
      const qsizetype middle = (fit + beyond) / 2;
      (metrics.horizontalAdvance(rest.left(middle)) <= room.width() ? fit : beyond) = middle;
    }
    const qsizetype space = rest.lastIndexOf(' ', fit);
    const qsizetype cut = space > 0 ? space + 1 : fit;
    out << rest.left(cut).trimmed();
    rest = rest.mid(cut);
  }
  return out.join('\n');
}

}  // namespace tarnhold::app
