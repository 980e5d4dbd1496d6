#include "tarnhold/app/app_state.h"

#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/restore_coordinator.h"

namespace tarnhold::app {

namespace {

template <class T>
Settings withField(Settings settings, T Settings::*field, T value) {
  settings.*field = value;
  return settings;
}

}  // namespace

void AppState::setSetting(bool Settings::*field, bool value) {
  applySettings(withField(layoutFile_.settings, field, value));
}

void AppState::setSetting(double Settings::*field, double value) {
  applySettings(withField(layoutFile_.settings, field, value));
}

void AppState::applySettings(const Settings& settings) {
  coordinator_->file.settings = settings;
  // A failed save becomes the notice; the change stays in the file and the next save writes it.
  persistLayouts();
  displayMonitor_->settleSeconds = settings.displaySettleSeconds;
  layoutFile_ = coordinator_->file;
  announce();
}

}  // namespace tarnhold::app
