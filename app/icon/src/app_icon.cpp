#include "tarnhold/app/app_icon.h"

#include <QColor>
#include <QLinearGradient>

#include <array>
#include <charconv>

namespace tarnhold::app::icon {

namespace {

// A rounded rectangle (an ellipse when the radius is half its side), filled with one colour or with a vertical
// gradient from its top edge to its bottom edge.
struct Shape {
  QRectF box;
  double radius = 0;
  QColor top;
  QColor bottom;
  bool ellipse = false;
};

const QColor kTileTop(0x4f, 0x93, 0xe6);
const QColor kTileBottom(0x22, 0x5b, 0xb8);
const QColor kFaded(255, 255, 255, 110);
const QColor kWhite(255, 255, 255);
const QColor kBar(0xc9, 0xdc, 0xf5);

// The tile; a window left behind, faded; the same window put back in front, with its title bar's buttons and
// the bar's edge.
const std::array kShapes{
    Shape{QRectF(2, 2, 60, 60), 14, kTileTop, kTileBottom},
    Shape{QRectF(9, 12, 30, 23), 3.5, kFaded, kFaded},
    Shape{QRectF(21, 23, 34, 27), 3.5, kWhite, kWhite},
    Shape{QRectF(25, 26.5, 3.5, 3.5), 0, kTileBottom, kTileBottom, true},
    Shape{QRectF(30.5, 26.5, 3.5, 3.5), 0, kTileBottom, kTileBottom, true},
    Shape{QRectF(21, 32, 34, 1.5), 0, kBar, kBar},
};

// Shortest form, with a point whatever the locale.
std::string number(double value) {
  char buffer[32];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

// "#rrggbb" and, for a colour that is not opaque, its opacity as a separate attribute.
std::string fillAttributes(const QColor& colour, const std::string& attribute) {
  std::string out = attribute + "=\"" + colour.name(QColor::HexRgb).toStdString() + "\"";
  if (colour.alpha() != 255) out += " " + attribute + "-opacity=\"" + number(colour.alphaF()) + "\"";
  return out;
}

}  // namespace

void paint(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / kGrid, box.height() / kGrid);
  painter.setPen(Qt::NoPen);
  for (const Shape& shape : kShapes) {
    if (shape.top == shape.bottom) {
      painter.setBrush(shape.top);
    } else {
      QLinearGradient gradient(0, shape.box.top(), 0, shape.box.bottom());
      gradient.setColorAt(0, shape.top);
      gradient.setColorAt(1, shape.bottom);
      painter.setBrush(gradient);
    }
    if (shape.ellipse) {
      painter.drawEllipse(shape.box);
    } else if (shape.radius > 0) {
      painter.drawRoundedRect(shape.box, shape.radius, shape.radius);
    } else {
      painter.drawRect(shape.box);
    }
  }
  painter.restore();
}

QImage image(int side) {
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  paint(painter, QRectF(0, 0, side, side));
  painter.end();
  return out;
}

std::string svg() {
  const std::string side = number(kGrid);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
  int gradients = 0;
  for (const Shape& shape : kShapes) {
    std::string fill;
    if (shape.top == shape.bottom) {
      fill = fillAttributes(shape.top, "fill");
    } else {
      const std::string id = "fill" + std::to_string(++gradients);
      out += "  <linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
             number(shape.box.top()) + "\" x2=\"0\" y2=\"" + number(shape.box.bottom()) + "\">\n";
      out += "    <stop offset=\"0\" " + fillAttributes(shape.top, "stop-color") + "/>\n";
      out += "    <stop offset=\"1\" " + fillAttributes(shape.bottom, "stop-color") + "/>\n";
      out += "  </linearGradient>\n";
      fill = "fill=\"url(#" + id + ")\"";
    }
    const QRectF& b = shape.box;
    if (shape.ellipse) {
      out += "  <ellipse cx=\"" + number(b.center().x()) + "\" cy=\"" + number(b.center().y()) + "\" rx=\"" +
             number(b.width() / 2) + "\" ry=\"" + number(b.height() / 2) + "\" " + fill + "/>\n";
    } else {
      out += "  <rect x=\"" + number(b.x()) + "\" y=\"" + number(b.y()) + "\" width=\"" + number(b.width()) +
             "\" height=\"" + number(b.height()) + "\"";
      if (shape.radius > 0) out += " rx=\"" + number(shape.radius) + "\"";
      out += " " + fill + "/>\n";
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace tarnhold::app::icon
