#pragma once
// A small picture of one saved display setup and, optionally, of saved windows on it. The boxes come from the
// core's arrangement geometry; this only paints them and describes the picture for accessibility.

#include "tarnhold/display_configuration.h"
#include "tarnhold/window_slot.h"

#include <QFontMetricsF>
#include <QWidget>

#include <string>
#include <vector>

namespace tarnhold::app {

class ArrangementMapView : public QWidget {
  Q_OBJECT
 public:
  // Its size on its own; in a layout it takes the width it is given, at this height.
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 200;
  static constexpr int kMinimumWidth = 240;
  // The most of a label that is ever measured.
  static constexpr int kMostLabelCharacters = 400;
  static constexpr double kInset = 8;

  explicit ArrangementMapView(QWidget* parent = nullptr);

  // Redraws with a new setup and windows.
  void show(const DisplayConfiguration& configuration, std::vector<WindowSlot> windows);

  // "2 displays, 1 window": the counts of the inputs.
  static std::string spokenSummary(std::size_t displays, std::size_t windows);
  // `text` broken into the lines that fit `room`, the last one shortened with an ellipsis when the rest does
  // not fit.
  static QString fittedText(const QString& text, const QFontMetricsF& metrics, QSizeF room);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<DisplayInfo> displays_;
  std::vector<WindowSlot> windows_;
};

}  // namespace tarnhold::app
