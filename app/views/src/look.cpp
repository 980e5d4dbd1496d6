#include "tarnhold/app/look.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/app_icon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace tarnhold::app::look {

QLabel* appIconLabel(int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setObjectName("appIcon");
  const QIcon image = QApplication::windowIcon().isNull() ? appIcon() : QApplication::windowIcon();
  icon->setPixmap(image.pixmap(QSize(size, size), icon->devicePixelRatioF()));
  icon->setFixedSize(size, size);
  accessible::hide(icon);
  return icon;
}

QLabel* windowTitleLabel(const std::string& text, QWidget* parent) {
  QLabel* title = plainLabel(text, parent);
  QFont f = font(TextStyle::title2);
  f.setBold(true);
  title->setFont(f);
  accessible::markHeading(title);
  return title;
}

// --- Symbols
//
// Each drawing fills a 24 x 24 box with strokes of the tint; they are plain shapes, legible at menu size.

namespace {

using Drawing = std::function<void(QPainter&)>;

QPen stroke(const QColor& tint, double width = 2.0) {
  QPen pen(tint, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void cloud(QPainter& p) {
  QPainterPath path;
  path.moveTo(6, 18);
  path.arcTo(2, 10, 8, 8, 270, -180);
  path.arcTo(6, 5, 12, 12, 160, -140);
  path.arcTo(15, 10, 8, 8, 90, -180);
  path.closeSubpath();
  p.drawPath(path);
}

void circle(QPainter& p) {
  p.drawEllipse(QRectF(3, 3, 18, 18));
}

// A toothed wheel around an axle hole: eight flat-topped teeth on a ring, so it reads as a gear and not as a
// sun's rays.
void gear(QPainter& p) {
  constexpr double kRoot = 7.6;
  constexpr double kTip = 10.6;
  QPolygonF outline;
  for (int i = 0; i < 8; ++i) {
    const double centre = qDegreesToRadians(45.0 * i);
    for (const auto& [radius, offset] :
         {std::pair{kRoot, -14.0}, std::pair{kTip, -8.0}, std::pair{kTip, 8.0}, std::pair{kRoot, 14.0}}) {
      const double angle = centre + qDegreesToRadians(offset);
      outline << QPointF(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
    }
  }
  p.drawPolygon(outline);
  p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

const std::map<std::string, Drawing, std::less<>>& drawings() {
  static const std::map<std::string, Drawing, std::less<>> table = {
      {"macwindow.on.rectangle",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 7, 14, 12), 2, 2);
         p.drawRoundedRect(QRectF(8, 3, 14, 12), 2, 2);
         p.drawLine(QPointF(8, 6.5), QPointF(22, 6.5));
       }},
      {"icloud", [](QPainter& p) { cloud(p); }},
      {"exclamationmark.icloud",
       [](QPainter& p) {
         cloud(p);
         p.drawLine(QPointF(12, 9), QPointF(12, 13));
         p.drawPoint(QPointF(12, 15.5));
       }},
      {"exclamationmark.triangle",
       [](QPainter& p) {
         p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20), QPointF(2, 20)}));
         p.drawLine(QPointF(12, 9), QPointF(12, 14));
         p.drawPoint(QPointF(12, 17));
       }},
      {"info.circle",
       [](QPainter& p) {
         circle(p);
         p.drawLine(QPointF(12, 11), QPointF(12, 17));
         p.drawPoint(QPointF(12, 7.5));
       }},
      {"checkmark.circle",
       [](QPainter& p) {
         circle(p);
         p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 8.5)}));
       }},
      {"pause.circle",
       [](QPainter& p) {
         circle(p);
         p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
         p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
       }},
      {"globe",
       [](QPainter& p) {
         circle(p);
         p.drawEllipse(QRectF(8, 3, 8, 18));
         p.drawLine(QPointF(3, 12), QPointF(21, 12));
       }},
      {"book",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(3, 4, 9, 16), 1, 1);
         p.drawRoundedRect(QRectF(12, 4, 9, 16), 1, 1);
       }},
      {"magnifyingglass",
       [](QPainter& p) {
         p.drawEllipse(QRectF(3, 3, 13, 13));
         p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
       }},
      {"map",
       [](QPainter& p) {
         p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(8, 4), QPointF(16, 6), QPointF(22, 4), QPointF(22, 18),
                                  QPointF(16, 20), QPointF(8, 18), QPointF(2, 20)}));
         p.drawLine(QPointF(8, 4), QPointF(8, 18));
         p.drawLine(QPointF(16, 6), QPointF(16, 20));
       }},
      {"trash",
       [](QPainter& p) {
         p.drawLine(QPointF(4, 6), QPointF(20, 6));
         p.drawLine(QPointF(9, 6), QPointF(10, 3));
         p.drawLine(QPointF(10, 3), QPointF(14, 3));
         p.drawLine(QPointF(14, 3), QPointF(15, 6));
         p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
       }},
      {"link",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 9, 11, 6), 3, 3);
         p.drawRoundedRect(QRectF(11, 9, 11, 6), 3, 3);
       }},
      {"doc",
       [](QPainter& p) {
         p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(14, 2), QPointF(19, 7), QPointF(19, 22), QPointF(5, 22)}));
         p.drawPolyline(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(19, 7)}));
       }},
      {"gearshape", [](QPainter& p) { gear(p); }},
      {"gear", [](QPainter& p) { gear(p); }},
      {"switch.2",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 4, 20, 7), 3.5, 3.5);
         p.drawEllipse(QRectF(15, 5, 5, 5));
         p.drawRoundedRect(QRectF(2, 13, 20, 7), 3.5, 3.5);
         p.drawEllipse(QRectF(4, 14, 5, 5));
       }},
      {"square.stack.3d.up",
       [](QPainter& p) {
         p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 8), QPointF(12, 13), QPointF(3, 8)}));
         p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 17), QPointF(21, 12)}));
         p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(12, 21), QPointF(21, 16)}));
       }},
      {"rectangle.3.group",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 3, 9, 8), 1.5, 1.5);
         p.drawRoundedRect(QRectF(13, 3, 9, 8), 1.5, 1.5);
         p.drawRoundedRect(QRectF(2, 13, 20, 8), 1.5, 1.5);
       }},
      {"arrow.triangle.2.circlepath",
       [](QPainter& p) {
         p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
         p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
         p.drawPolyline(QPolygonF({QPointF(17, 3), QPointF(19, 7.5), QPointF(14.5, 8)}));
         p.drawPolyline(QPolygonF({QPointF(7, 21), QPointF(5, 16.5), QPointF(9.5, 16)}));
       }},
      {"arrow.up.left.and.arrow.down.right",
       [](QPainter& p) {
         p.drawLine(QPointF(4, 20), QPointF(20, 4));
         p.drawPolyline(QPolygonF({QPointF(12, 4), QPointF(20, 4), QPointF(20, 12)}));
         p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 20), QPointF(12, 20)}));
       }},
      {"plus",
       [](QPainter& p) {
         p.drawLine(QPointF(12, 4), QPointF(12, 20));
         p.drawLine(QPointF(4, 12), QPointF(20, 12));
       }},
      {"minus", [](QPainter& p) { p.drawLine(QPointF(4, 12), QPointF(20, 12)); }},
      {"checkmark",
       [](QPainter& p) {
         p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(9, 18), QPointF(20, 6)}));
       }},
      {"keyboard",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
         p.drawLine(QPointF(7, 14), QPointF(17, 14));
         for (int x = 6; x <= 18; x += 4) p.drawPoint(QPointF(x, 10));
       }},
      {"xmark.circle.fill",
       [](QPainter& p) {
         p.setBrush(p.pen().color());
         circle(p);
         p.setPen(stroke(QApplication::palette().color(QPalette::Base), 2.0));
         p.drawLine(QPointF(9, 9), QPointF(15, 15));
         p.drawLine(QPointF(15, 9), QPointF(9, 15));
       }},
      {"questionmark.circle",
       [](QPainter& p) {
         circle(p);
         p.drawArc(QRectF(9, 6.5, 6, 6), 180 * 16, -200 * 16);
         p.drawLine(QPointF(12, 12.8), QPointF(12, 14));
         p.drawPoint(QPointF(12, 17));
       }},
  };
  return table;
}

QColor orText(QColor tint) {
  return tint.isValid() ? tint : primary();
}

}  // namespace

bool hasSymbol(const std::string& name) {
  return drawings().count(name) > 0;
}

QIcon symbol(const std::string& name, QColor tint) {
  const QColor color = orText(tint);
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(stroke(color, size <= 16 ? 2.2 : 1.8));
    p.setBrush(Qt::NoBrush);
    auto it = drawings().find(name);
    if (it != drawings().end()) {
      it->second(p);
    } else {
      p.setBrush(color);
      p.drawEllipse(QRectF(8, 8, 8, 8));
    }
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QLabel* symbolLabel(const std::string& name, int size, QColor tint, QWidget* parent) {
  auto* label = new QLabel(parent);
  const qreal ratio = label->devicePixelRatioF();
  QPixmap pixmap = symbol(name, tint).pixmap(QSize(size, size), ratio);
  label->setPixmap(pixmap);
  label->setProperty(kSymbolProperty, QString::fromStdString(name));
  label->setFixedSize(size, size);
  return label;
}

// --- Typography

QFont font(TextStyle style) {
  QFont f = style == TextStyle::monospacedCaption ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                  : QApplication::font();
  const double base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
  switch (style) {
    case TextStyle::largeTitle:
      f.setPointSizeF(base * 2.0);
      break;
    case TextStyle::title:
      f.setPointSizeF(base * 1.8);
      break;
    case TextStyle::title2:
      f.setPointSizeF(base * 1.6);
      f.setWeight(QFont::DemiBold);
      break;
    case TextStyle::title3:
      f.setPointSizeF(base * 1.4);
      break;
    case TextStyle::headline:
      f.setWeight(QFont::DemiBold);
      break;
    case TextStyle::body:
      break;
    case TextStyle::callout:
      f.setPointSizeF(base * 0.95);
      break;
    case TextStyle::caption:
      f.setPointSizeF(base * 0.85);
      break;
    case TextStyle::caption2:
      f.setPointSizeF(base * 0.8);
      break;
    case TextStyle::monospacedCaption:
      f.setPointSizeF(base * 0.85);
      break;
  }
  return f;
}

void apply(QWidget* widget, TextStyle style) {
  widget->setFont(font(style));
}

// --- Accessibility

namespace {

constexpr const char* kHeaderProperty = "accessibleHeader";

class AccessibleHeading : public QAccessibleWidget {
 public:
  explicit AccessibleHeading(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      if (auto* label = qobject_cast<QLabel*>(widget())) {
        if (label->textFormat() == Qt::PlainText) return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
      }
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* headingFactory(const QString& key, QObject* object) {
  if (key != QLatin1String("QLabel") || object == nullptr || !object->property(kHeaderProperty).toBool()) {
    return nullptr;
  }
  return new AccessibleHeading(static_cast<QWidget*>(object));
}

}  // namespace

void setHeader(QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(headingFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty(kHeaderProperty, true);
  // A widget's interface is made and kept when the widget is built, before the mark: drop it so the next
  // request makes a heading. Called on new widgets, which no assistive tool has seen yet.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

// --- Tones

QColor accent() {
  return QApplication::palette().color(QPalette::Highlight);
}
QColor primary() {
  return QApplication::palette().color(QPalette::WindowText);
}
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The least contrast of `text`, laid over the opaque `background`, against it, as the screen shows them: both
// at 8 bits a channel, and the blend of a translucent text rounded either way, as a painter may round it.
double contrast(const QColor& text, const QColor& background) {
  const QColor under(background.rgb());
  const QColor over = QColor::fromRgba(text.rgba());
  const int a = over.alpha();
  const double b = luminance(under);
  double least = std::numeric_limits<double>::infinity();
  for (const int rounding : {0, 254}) {
    auto blend = [&](int c, int u) { return (c * a + u * (255 - a) + rounding) / 255; };
    const double l = luminance(
        QColor(blend(over.red(), under.red()), blend(over.green(), under.green()), blend(over.blue(), under.blue())));
    least = std::min(least, (std::max(l, b) + 0.05) / (std::min(l, b) + 0.05));
  }
  return least;
}

// The least contrast of small text against its background, as the accessibility guidelines ask.
constexpr double kLeastTextContrast = 4.5;
constexpr double kSecondaryOpacity = 0.55;

}  // namespace

namespace {

// `tone(level)` at the least level from `from` up to 1 that leaves the 4.5:1 small text needs on the window and
// in a field's box; `tone(1)` is the text's own colour, which reads.
QColor readable(const std::function<QColor(double)>& tone, double from) {
  const QPalette palette = QApplication::palette();
  auto reads = [&](double level) {
    const QColor c = tone(level);
    return contrast(c, palette.color(QPalette::Window)) >= kLeastTextContrast &&
           contrast(c, palette.color(QPalette::Base)) >= kLeastTextContrast;
  };
  double level = from;
  while (level < 1.0 && !reads(level)) level = std::min(1.0, level + 0.01);
  return tone(level);
}

}  // namespace

QColor secondary() {
  // Text at 55 %, or stronger where that leaves less than 4.5:1 (a dark grey text on a light grey window does).
  const QColor text = primary();
  return readable([&](double opacity) { return withOpacity(text, opacity); }, kSecondaryOpacity);
}
QColor link() {
  // The accent, moved towards the text's colour where it reads at less than 4.5:1 (a mid blue highlight on a
  // light grey window does): darker on a light window, lighter on a dark one.
  const QColor from = accent();
  const QColor to = primary();
  return readable(
      [&](double t) {
        auto mix = [t](float a, float b) { return static_cast<float>(a * (1 - t) + b * t); };
        return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                                mix(from.blueF(), to.blueF()));
      },
      0.0);
}
QColor tertiary() {
  return withOpacity(primary(), 0.35);
}
QColor quaternary() {
  return withOpacity(primary(), 0.18);
}
QColor red() {
  return QColor(0xd7, 0x2c, 0x2c);
}
QColor green() {
  return QColor(0x2e, 0x9e, 0x4a);
}
QColor orange() {
  return QColor(0xe8, 0x83, 0x0c);
}

void setTone(QWidget* widget, QColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

// --- Controls

namespace {

const QString kEllipsis = QString::fromUtf8("\u2026");

// Where the last part of `path` begins (its separator), a separator at the end aside; 0 when it has no folder
// to cut.
qsizetype lastPartAt(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  return std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'), end - 1));
}

// `path` at its shortest: "…" and its last part ("…/tools"); as it is when it has no folder to cut.
QString shortestPath(const QString& path) {
  const qsizetype slash = lastPartAt(path);
  return slash == 0 ? path : kEllipsis + path.mid(slash);
}

// `path` with the middle of its folders cut so that it fits `width`, its last part whole: the longest beginning
// that fits, "…", then the separator and the last part. Nullopt when not even its shortest form fits.
std::optional<QString> elidedPath(const QFontMetrics& metrics, const QString& path, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = lastPartAt(path);
  if (slash == 0) return std::nullopt;
  const QString tail = kEllipsis + path.mid(slash);
  if (metrics.horizontalAdvance(tail) > width) return std::nullopt;
  qsizetype low = 0;
  qsizetype high = slash;
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(path.left(mid) + tail) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // Never half a character.
  if (low > 0 && path[low - 1].isHighSurrogate()) --low;
  return path.left(low) + tail;
}

QString joined(const std::vector<QString>& texts) {
  QString out;
  for (const QString& t : texts) out += t;
  return out;
}

}  // namespace

QString elidedPieces(const QFontMetrics& metrics, const std::vector<TextPiece>& pieces, int width) {
  std::vector<QString> texts;
  texts.reserve(pieces.size());
  for (const TextPiece& piece : pieces) texts.push_back(piece.text);
  if (metrics.horizontalAdvance(joined(texts)) <= width) return joined(texts);
  // The room piece i has: the width less what the others take as they stand now.
  auto roomFor = [&](std::size_t i) {
    std::vector<QString> others = texts;
    others[i].clear();
    return width - metrics.horizontalAdvance(joined(others));
  };
  using Cut = TextPiece::Cut;
  // Each path at its shortest, then given back what room there is.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].cut == Cut::path) texts[i] = shortestPath(pieces[i].text);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].cut != Cut::path) continue;
    if (std::optional<QString> fitting = elidedPath(metrics, pieces[i].text, roomFor(i))) {
      texts[i] = *fitting;
      if (metrics.horizontalAdvance(joined(texts)) <= width) return joined(texts);
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].cut != Cut::middle) continue;
    texts[i] = metrics.elidedText(pieces[i].text, Qt::ElideMiddle, std::max(0, roomFor(i)));
    if (metrics.horizontalAdvance(joined(texts)) <= width) return joined(texts);
  }
  return metrics.elidedText(joined(texts), Qt::ElideMiddle, width);
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& whole) {
  std::vector<TextPiece> pieces;
  pieces.push_back(TextPiece{whole, TextPiece::Cut::middle});
  setPieces(std::move(pieces));
}

void MiddleElidedLabel::setPieces(std::vector<TextPiece> pieces) {
  // A text of megabytes would be laid out whole at each resize; what a view shows of a text is all that is read.
  QString text;
  for (TextPiece& piece : pieces) {
    piece.text = shown(piece.text);
    text += piece.text;
  }
  text = shown(text);
  pieces_ = std::move(pieces);
  full_ = text;
  setToolTip(richEscaped(text));
  // Screen readers get the whole text, not the shortened one on screen.
  setAccessibleName(text);
  updateElided();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance("W…W") + margins.left() + margins.right(),
               QLabel::minimumSizeHint().height());
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateElided();
}

void MiddleElidedLabel::updateElided() {
  setText(elidedPieces(fontMetrics(), pieces_, contentsRect().width()));
}

MiddleElidedCheckBox::MiddleElidedCheckBox(QWidget* parent) : QCheckBox(parent) {
  // A check box will not shrink below its title by default.
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Preferred);
  setSizePolicy(policy);
}

void MiddleElidedCheckBox::setFullText(const QString& whole) {
  const QString text = shown(whole);
  if (text == full_) return;
  full_ = text;
  setToolTip(richEscaped(text));
  setAccessibleName(text);
  updateGeometry();
  updateElided();
}

QSize MiddleElidedCheckBox::sizeFor(const QString& text) const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, actionText(text));
  return style()->sizeFromContents(QStyle::CT_CheckBox, &option, textSize, this);
}

QSize MiddleElidedCheckBox::sizeHint() const {
  return sizeFor(full_);
}

QSize MiddleElidedCheckBox::minimumSizeHint() const {
  return sizeFor(QStringLiteral("W…W"));
}

void MiddleElidedCheckBox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  updateElided();
}

void MiddleElidedCheckBox::updateElided() {
  // The room for the title: the width less the box, its spacing and the style's margins, as measured on the
  // whole title's size.
  const int room = width() - (sizeFor(full_).width() - fontMetrics().horizontalAdvance(full_));
  const QString shown = actionText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, room)));
  if (shown != text()) setText(shown);
}

DisclosureGroup::DisclosureGroup(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  header_ = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  toggle_ = new QToolButton(header_);
  toggle_->setObjectName("disclosure");
  toggle_->setAutoRaise(true);
  toggle_->setCheckable(true);
  toggle_->setArrowType(Qt::RightArrow);
  // Only the triangle shows the state; a checked tool button would draw sunken.
  toggle_->setStyleSheet(
      "QToolButton { border: none; background: transparent; }"
      "QToolButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }");
  toggle_->setAccessibleName("Show or hide details");
  headerLayout->addWidget(toggle_);
  layout->addWidget(header_);
  content_ = new QWidget(this);
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(22, 0, 0, 0);
  content_->setVisible(false);
  layout->addWidget(content_);
  connect(toggle_, &QToolButton::toggled, this, [this](bool on) {
    toggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(on);
    emit expandedChanged(on);
  });
}

void DisclosureGroup::setSubject(const QString& subject) {
  toggle_->setAccessibleName(QStringLiteral("Details of ") + subject);
}

bool DisclosureGroup::isExpanded() const {
  return toggle_->isChecked();
}
void DisclosureGroup::setExpanded(bool expanded) {
  toggle_->setChecked(expanded);
}

QToolButton* deleteButton(const std::string& help, const std::string& accessibleName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(symbol("trash", red()));
  button->setProperty(kSymbolProperty, QStringLiteral("trash"));
  button->setToolTip(richEscaped(help));
  button->setAccessibleName(QString::fromStdString(accessibleName));
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

QPushButton* linkButton(const std::string& text, QWidget* parent) {
  auto* button = new QPushButton(actionText(text), parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The keyboard focus shows as a line under the text.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-bottom: 1px solid transparent;"
                                       " padding: 2px 0px 1px 0px; background: transparent; color: %1; }"
                                       "QPushButton:focus { border-bottom-color: %1; }"
                                       "QPushButton:pressed { color: %2; }")
                            .arg(link().name(), link().darker(140).name()));
  return button;
}

namespace {

// The application icon (app_icon.h) drawn at whatever size is asked for, and kept as no picture: the program's
// icon stands in the tray and on every window for the whole run, and nine prepared sizes of it held 0.5 MB per
// copy. It is square: asked for a rectangle (a tray gives one of the panel's height and another width, 42 x 26
// or 22 x 46), it takes the centred square of the rectangle's smaller side; on a screen of a larger scale it is
// drawn at that screen's pixels, so it stays sharp.
class AppIconEngine : public QIconEngine {
 public:
  static QRect square(const QRect& rect) {
    const int side = std::min(rect.width(), rect.height());
    return QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    icon::paint(*painter, square(rect));
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
  }

  // Qt asks for a screen's pixels (the size times its scale): drawn at each, never scaled from another.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize pixels = actualSize(size, mode, state);
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
      QPainter p(&pixmap);
      paint(&p, QRect(QPoint(0, 0), pixels), mode, state);
    }
    // Greyed where a control holding it is disabled, as Qt does for prepared pictures.
    if (mode == QIcon::Disabled && QApplication::style() != nullptr) {
      QStyleOption option;
      return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
  }

  // What a window's icon property offers the window manager and the panels.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int size : {16, 24, 32, 48, 64, 96, 128, 192, 256}) sizes.append(QSize(size, size));
    return sizes;
  }

  QIconEngine* clone() const override { return new AppIconEngine(); }
  QString key() const override { return QStringLiteral("tarnhold-app-icon"); }
};

}  // namespace

QIcon appIcon() {
  return QIcon(new AppIconEngine());
}

bool saveScreenshot(QWidget* widget, const QString& path) {
  widget->ensurePolished();
  if (widget->layout() != nullptr) widget->layout()->activate();
  return widget->grab().save(path, "PNG");
}

}  // namespace tarnhold::app::look
