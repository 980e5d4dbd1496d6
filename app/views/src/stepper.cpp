#include "tarnhold/app/stepper.h"

#include "tarnhold/app/look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnhold::app {

namespace {

constexpr int kButtonSize = 22;
constexpr int kStepperIconSize = 12;

QToolButton* stepButton(const char* name, const char* symbol, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(look::symbol(symbol));
  button->setProperty(look::kSymbolProperty, symbol);
  button->setIconSize(QSize(kStepperIconSize, kStepperIconSize));
  button->setFixedSize(kButtonSize, kButtonSize);
  // Held down, it keeps stepping, as a stepper does.
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

Stepper::Stepper(Range range, QWidget* parent) : QWidget(parent), range_(range), value_(range.lower) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = look::plainLabel("", this);
  label_->setObjectName("stepperLabel");
  layout->addWidget(label_, 1, Qt::AlignVCenter);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(2);
  decrement_ = stepButton("decrement", "minus", this);
  increment_ = stepButton("increment", "plus", this);
  buttons->addWidget(decrement_);
  buttons->addWidget(increment_);
  layout->addLayout(buttons);
  connect(decrement_, &QToolButton::clicked, this, [this] {
    if (canStepDown(value_, range_)) emit stepped(steppedDown(value_, range_));
  });
  connect(increment_, &QToolButton::clicked, this, [this] {
    if (canStepUp(value_, range_)) emit stepped(steppedUp(value_, range_));
  });
  updateButtons();
}

void Stepper::setValue(double value) {
  value_ = value;
  updateButtons();
}

void Stepper::setLabelText(const QString& text) {
  label_->setText(text);
  setAccessibleName(text);
  // Named after the setting they change, which the label says.
  decrement_->setAccessibleName(QStringLiteral("Decrease: ") + text);
  increment_->setAccessibleName(QStringLiteral("Increase: ") + text);
}

void Stepper::updateButtons() {
  const bool down = canStepDown(value_, range_);
  const bool up = canStepUp(value_, range_);
  // A focused button that becomes unavailable hands the focus to its partner first: Qt would move it on to the
  // next control, where the next key press would change another setting.
  // (The window's focus, as Qt's own move reads it, also while the window is not active.)
  QWidget* focus = window()->focusWidget();
  if (!up && focus == increment_ && down) decrement_->setFocus(Qt::OtherFocusReason);
  if (!down && focus == decrement_ && up) increment_->setFocus(Qt::OtherFocusReason);
  decrement_->setEnabled(down);
  increment_->setEnabled(up);
}

bool Stepper::canStepUp(double value, const Range& range) {
  return !(value >= range.upper);
}

bool Stepper::canStepDown(double value, const Range& range) {
  return !(value <= range.lower);
}

double Stepper::steppedUp(double value, const Range& range) {
  if (std::isnan(value)) return range.lower;
  return std::clamp(value + range.step, range.lower, range.upper);
}

double Stepper::steppedDown(double value, const Range& range) {
  if (std::isnan(value)) return range.lower;
  return std::clamp(value - range.step, range.lower, range.upper);
}

std::string Stepper::wholeNumberText(double value) {
  if (std::isnan(value)) return "?";
  if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
  // Adding zero turns the -0 of a small negative fraction into 0.
  const double whole = std::trunc(value) + 0.0;
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", whole);
  return text;
}

}  // namespace tarnhold::app
