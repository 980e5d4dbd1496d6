#pragma once
// A small picture of one saved display setup and, optionally, of saved windows on it. The boxes come from the
// core's arrangement geometry; this only paints them and describes the picture for accessibility. A window's
// title is written in its box where no window drawn over it covers it; where one would, the box carries a
// number instead, and a key under the picture pairs each number with its title.

#include "tarnhold/arrangement_layout.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/window_slot.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QWidget>

#include <string>
#include <vector>

namespace tarnhold::app {

class ArrangementMapView : public QWidget {
  Q_OBJECT
 public:
  // Its size on its own; in a layout it takes the width it is given, at this height (and the key's below).
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 200;
  static constexpr int kMinimumWidth = 240;
  // The most of a label that is ever measured.
  static constexpr int kMostLabelCharacters = 400;
  static constexpr double kInset = 8;

  // One line of the key: a numbered window's number and its whole title.
  struct KeyEntry {
    int number = 0;
    QString title;
    QRectF badge;  // where the number is drawn in the key
    QRectF text;   // and the title beside it
  };

  explicit ArrangementMapView(QWidget* parent = nullptr);

  // Redraws with a new setup and windows.
  void show(const DisplayConfiguration& configuration, std::vector<WindowSlot> windows);

  // The boxes as drawn at the present width, where each window's title went, and the key.
  const std::vector<ArrangementLayout::Box>& boxes() const { return boxes_; }
  const std::vector<ArrangementLayout::TitlePlace>& titlePlaces() const { return places_; }
  const std::vector<KeyEntry>& key() const { return key_; }

  // "2 displays, 1 window": the counts of the inputs.
  static std::string spokenSummary(std::size_t displays, std::size_t windows);
  // `text` broken into the lines that fit `room`, the last one shortened with an ellipsis when the rest does
  // not fit.
  static QString fittedText(const QString& text, const QFontMetricsF& metrics, QSizeF room);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // A title written in its box: its lines and the room they are laid out in.
  struct WrittenTitle {
    QString text;
    QRectF room;
  };
  // A display's name on its backing.
  struct DisplayName {
    QString text;
    QRectF textBox;
    QRectF clip;
  };

  // Works out the boxes, titles, numbers and key for the present width, and the height the key needs.
  void layOut();
  QSizeF badgeSize() const;
  void paintBadge(QPainter& p, const QRectF& badge, int number) const;

  std::vector<DisplayInfo> displays_;
  std::vector<WindowSlot> windows_;
  std::vector<ArrangementLayout::Box> boxes_;
  std::vector<WrittenTitle> titles_;
  std::vector<ArrangementLayout::TitlePlace> places_;
  std::vector<DisplayName> names_;
  std::vector<KeyEntry> key_;
  int keyHeight_ = 0;
};

}  // namespace tarnhold::app
