#pragma once
// A labelled stepper over a double: the label on the left, a decrement and an increment button on the right.
// A press adds or subtracts the step and keeps the result inside the range; the increment is unavailable at
// the upper bound and the decrement at the lower one. Unlike a spin box it keeps the value as it is (62.5
// steps to 67.5) and has no text to edit.

#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace tarnhold::app {

class Stepper : public QWidget {
  Q_OBJECT
 public:
  struct Range {
    double lower;
    double upper;
    double step;
  };

  explicit Stepper(Range range, QWidget* parent = nullptr);

  // The model's value, at each refresh: sets the buttons' enablement and emits nothing.
  void setValue(double value);
  double value() const { return value_; }
  void setLabelText(const QString& text);
  QLabel* label() const { return label_; }
  const Range& range() const { return range_; }

  // Whether a press can go up or down from `value`. Comparisons are false for NaN, so a value that is not a
  // number can go both ways.
  static bool canStepUp(double value, const Range& range);
  static bool canStepDown(double value, const Range& range);
  // `value` one step up or down, kept inside the range; a value that is not a number becomes the lower bound.
  static double steppedUp(double value, const Range& range);
  static double steppedDown(double value, const Range& range);

  // The whole number of a value, fraction dropped ("62" for 62.5), for labels: any finite value has one
  // (written out in full even beyond a 64-bit integer); infinities read "∞" and "-∞", not a number "?".
  static std::string wholeNumberText(double value);

 signals:
  // A press by the user; the owner stores the value and sets it back at its refresh.
  void stepped(double value);

 private:
  void updateButtons();

  Range range_;
  double value_;
  QLabel* label_;
  QToolButton* decrement_;
  QToolButton* increment_;
};

}  // namespace tarnhold::app
