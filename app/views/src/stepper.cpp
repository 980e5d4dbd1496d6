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
constexpr int kIconSize = 12;

QToolButton* stepButton(const char* name, const char* symbol, const char* accessibleName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(look::symbol(symbol));
  button->setProperty(look::kSymbolProperty, symbol);
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setFixedSize(kButtonSize, kButtonSize);
  button->setAccessibleName(accessibleName);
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
  decrement_ = stepButton("decrement", "minus", "Decrement", this);
  increment_ = stepButton("increment", "plus", "Increment", this);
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
}

void Stepper::updateButtons() {
  decrement_->setEnabled(canStepDown(value_, range_));
  increment_->setEnabled(canStepUp(value_, range_));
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
