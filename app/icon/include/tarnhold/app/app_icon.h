#pragma once
// The application's icon as one drawing: the tray and the windows paint it, and the build writes the installed
// pictures (an SVG and PNGs of the usual sizes) from it, so the icon a desktop shows for the installed program
// is the one in the tray.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <string>

namespace tarnhold::app::icon {

// The side of the drawing's own square; every shape is placed on this grid.
inline constexpr double kGrid = 64.0;

// Draws the icon into `box`, its grid scaled to the box.
void paint(QPainter& painter, const QRectF& box);
// The icon at `side` x `side` pixels on a transparent ground.
QImage image(int side);
// The same drawing as a standalone SVG document of kGrid x kGrid units.
std::string svg();

}  // namespace tarnhold::app::icon
