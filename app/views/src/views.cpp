#include "tarnhold/app/views.h"

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/tray.h"

namespace tarnhold::app {

Views::Views(AppState& state)
    : state_(state), menu_(std::make_unique<MenuContent>(state, [this] { showSettings(); })) {}

Views::~Views() = default;

void Views::showTray(bool trayAvailable) {
  tray_ = std::make_unique<TrayController>([this](QMenu* menu) { populateMenu(menu); });
  tray_->show(trayAvailable);
}

void Views::populateMenu(QMenu* menu) { menu_->aboutToShow(menu); }

void Views::showSettings() {}

}  // namespace tarnhold::app
