#include "tarnhold/app/arrangement_map_view.h"

#include "tarnhold/app/look.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnhold::app {

namespace {

// Between the map and its key, and between the key's entries.
constexpr double kKeyGap = 6;
constexpr double kKeyRowSpacing = 3;
constexpr double kKeyEntrySpacing = 14;
constexpr double kBadgeTextGap = 4;

QFont titleFont(const QFont& base) {
  QFont small = base;
  small.setPointSizeF(8);
  return small;
}

QFont badgeFont(const QFont& base) {
  QFont f = titleFont(base);
  f.setBold(true);
  return f;
}

QRectF toQt(const Rect& r) {
  return QRectF(r.x, r.y, r.width, r.height);
}

Rect fromQt(const QRectF& r) {
  return Rect{r.x(), r.y(), r.width(), r.height()};
}

// The rectangle each line of `text` takes when laid out from the top left of `room`.
std::vector<Rect> lineRects(const QString& text, const QFontMetricsF& metrics, const QRectF& room) {
  std::vector<Rect> out;
  if (text.isEmpty()) return out;
  const QStringList lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QRectF line(room.x(), room.y() + i * metrics.lineSpacing(), metrics.horizontalAdvance(lines[i]),
                      metrics.height());
    const QRectF shown = line.intersected(room);
    if (!shown.isEmpty()) out.push_back(fromQt(shown));
  }
  return out;
}

}  // namespace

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
  layOut();
  update();
}

QSize ArrangementMapView::sizeHint() const {
  return QSize(kWidth, kHeight + keyHeight_);
}

void ArrangementMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

QSizeF ArrangementMapView::badgeSize() const {
  const QFontMetricsF metrics(badgeFont(font()));
  const double height = std::ceil(metrics.height()) + 2;
  const QString widest = QString::number(std::max<std::size_t>(windows_.size(), 1));
  return QSizeF(std::max(height, std::ceil(metrics.horizontalAdvance(widest)) + 6), height);
}

void ArrangementMapView::layOut() {
  const double w = width();
  boxes_ = ArrangementLayout::fit(displays_, windows_, Size{w, double(kHeight)}, kInset);
  titles_.assign(boxes_.size(), WrittenTitle{});
  names_.clear();
  key_.clear();

  // Each display's name at its box's top left, on a backing, kept inside the box.
  const QFontMetricsF nameMetrics(look::font(look::TextStyle::caption2));
  std::vector<Rect> backings;
  for (const ArrangementLayout::Box& box : boxes_) {
    if (!std::holds_alternative<ArrangementLayout::Display>(box.kind) || box.label.empty()) continue;
    const QRectF r = toQt(box.rect);
    const QRectF room(r.x() + 4, r.y() + 3, std::max(0.0, r.width() - 8), std::max(0.0, r.height() - 6));
    const QString label = QString::fromStdString(box.label).left(kMostLabelCharacters);
    const QString shown = nameMetrics.elidedText(label, Qt::ElideRight, room.width());
    if (shown.isEmpty()) continue;
    const QRectF textBox(room.x(), room.y(), nameMetrics.horizontalAdvance(shown), nameMetrics.height());
    names_.push_back(DisplayName{shown, textBox, r});
    backings.push_back(fromQt(textBox.adjusted(-2, -1, 2, 1).intersected(r)));
  }

  // Titles where they fit: inside the box, below a display's name that would hide their start.
  const QFontMetricsF titleMetrics(titleFont(font()));
  std::vector<std::vector<Rect>> lines(boxes_.size());
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const ArrangementLayout::Box& box = boxes_[i];
    const QRectF r = toQt(box.rect);
    if (!std::holds_alternative<ArrangementLayout::Window>(box.kind) || box.label.empty()) continue;
    if (!(r.width() > 30 && r.height() > 12)) continue;
    const QString label = QString::fromStdString(box.label);
    QRectF room = r.adjusted(2, 2, -2, -2);
    QString text = fittedText(label, titleMetrics, room.size());
    double below = room.top();
    for (const Rect& line : lineRects(text, titleMetrics, room)) {
      for (const Rect& backing : backings) {
        if (const std::optional<Rect> common = line.intersection(backing);
            common && common->width > 0 && common->height > 0) {
          below = std::max(below, backing.maxY() + 1);
        }
      }
    }
    if (below > room.top() && room.bottom() - below >= titleMetrics.height()) {
      room.setTop(below);
      text = fittedText(label, titleMetrics, room.size());
    }
    titles_[i] = WrittenTitle{text, room};
    lines[i] = lineRects(text, titleMetrics, room);
  }

  const QSizeF badge = badgeSize();
  places_ = ArrangementLayout::placeTitles(boxes_, lines, Size{badge.width(), badge.height()}, backings);

  // The key: each number and its title, flowing in rows under the map.
  const QFontMetricsF keyMetrics(look::font(look::TextStyle::caption));
  const double rowHeight = std::max(badge.height(), keyMetrics.height());
  double x = 0;
  double y = kHeight + kKeyGap;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (places_[i].number == 0) continue;
    const QString title = QString::fromStdString(boxes_[i].label).left(kMostLabelCharacters);
    const double room = std::max(0.0, w - badge.width() - kBadgeTextGap);
    const double textWidth = std::min(keyMetrics.horizontalAdvance(title), room);
    const double entryWidth = badge.width() + kBadgeTextGap + textWidth;
    if (x > 0 && x + entryWidth > w) {
      x = 0;
      y += rowHeight + kKeyRowSpacing;
    }
    KeyEntry entry;
    entry.number = places_[i].number;
    entry.title = title;
    entry.badge = QRectF(x, y + (rowHeight - badge.height()) / 2, badge.width(), badge.height());
    entry.text = QRectF(x + badge.width() + kBadgeTextGap, y, textWidth, rowHeight);
    key_.push_back(entry);
    x += entryWidth + kKeyEntrySpacing;
  }
  const int keyHeight = key_.empty() ? 0 : static_cast<int>(std::ceil(y + rowHeight)) - kHeight;
  if (keyHeight != keyHeight_) {
    keyHeight_ = keyHeight;
    setFixedHeight(kHeight + keyHeight_);
  }
}

void ArrangementMapView::paintBadge(QPainter& p, const QRectF& badge, int number) const {
  QPainterPath pill;
  pill.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
  p.fillPath(pill, palette().color(QPalette::Window));
  p.setPen(QPen(look::accent(), 1));
  p.drawPath(pill);
  p.setFont(badgeFont(font()));
  p.setPen(look::primary());
  p.drawText(badge, Qt::AlignCenter, QString::number(number));
}

void ArrangementMapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(0, 0, width(), kHeight), 6, 6);
  p.fillPath(background, look::withOpacity(look::quaternary(), 0.3));

  const QFont small = titleFont(font());
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const ArrangementLayout::Box& box = boxes_[i];
    const QRectF r = toQt(box.rect);
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    if (const auto* display = std::get_if<ArrangementLayout::Display>(&box.kind)) {
      p.fillPath(path,
                 display->builtIn ? look::withOpacity(look::accent(), 0.15) : look::withOpacity(look::primary(), 0.08));
      p.setPen(QPen(look::secondary(), 1));
      p.drawPath(path);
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
    // The title in the box where nothing covers it; a numbered window's title is in the key.
    if (i < places_.size() && places_[i].number == 0 && !titles_[i].text.isEmpty()) {
      p.save();
      p.setClipRect(titles_[i].room);
      p.setFont(small);
      p.setPen(look::primary());
      p.drawText(titles_[i].room, Qt::AlignLeft | Qt::AlignTop, titles_[i].text);
      p.restore();
    }
  }
  // The numbers over every window, so none is hidden by a window drawn after its own.
  for (const ArrangementLayout::TitlePlace& place : places_) {
    if (place.number != 0) paintBadge(p, toQt(place.badge), place.number);
  }
  // The displays' names go last, over the windows, which usually start just below a display's top edge.
  const QFont caption2 = look::font(look::TextStyle::caption2);
  for (const DisplayName& name : names_) {
    p.save();
    p.setClipRect(name.clip);
    QPainterPath chip;
    chip.addRoundedRect(name.textBox.adjusted(-2, -1, 2, 1), 3, 3);
    p.fillPath(chip, palette().color(QPalette::Window));
    p.setFont(caption2);
    p.setPen(look::secondary());
    p.drawText(name.textBox, Qt::AlignLeft | Qt::AlignTop, name.text);
    p.restore();
  }
  // The key.
  const QFont caption = look::font(look::TextStyle::caption);
  const QFontMetricsF keyMetrics(caption);
  for (const KeyEntry& entry : key_) {
    paintBadge(p, entry.badge, entry.number);
    p.setFont(caption);
    p.setPen(look::primary());
    p.drawText(entry.text, Qt::AlignLeft | Qt::AlignVCenter,
               keyMetrics.elidedText(entry.title, Qt::ElideMiddle, entry.text.width()));
  }
}

bool ArrangementMapView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // The whole title of what is under the pointer: a key entry, else the window drawn last there, else the
  // display.
  const auto* help = static_cast<QHelpEvent*>(event);
  const QPointF at = help->pos();
  QString tip;
  for (const KeyEntry& entry : key_) {
    if (entry.badge.united(entry.text).contains(at)) tip = entry.title;
  }
  for (auto box = boxes_.rbegin(); tip.isEmpty() && box != boxes_.rend(); ++box) {
    if (toQt(box->rect).contains(at)) tip = QString::fromStdString(box->label).left(kMostLabelCharacters);
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), look::richEscaped(tip), this);
  }
  return true;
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
