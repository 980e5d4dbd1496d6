#include "tarnhold/app/views.h"

#include "tarnhold/app/about_view.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/help_view.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/welcome_view.h"
#include "tarnhold/app/window_presenter.h"

namespace tarnhold::app {

Views::Views(AppState& state) : state_(state), menu_(std::make_unique<MenuContent>(state, [this] { showSettings(); })) {
  AppState* s = &state_;
  state_.windows().setFactory(WindowPresenter::kHelp,
                              [s] { return new HelpView(s->help(), s->environment().urlOpener); });
  state_.windows().setFactory(WindowPresenter::kWelcome, [s] { return new WelcomeView(*s); });
  state_.windows().setFactory(WindowPresenter::kAbout, [s] { return new AboutView(*s); });
}

Views::~Views() = default;

void Views::showTray(bool trayAvailable) {
  tray_ = std::make_unique<TrayController>([this](QMenu* menu) { populateMenu(menu); });
  tray_->show(trayAvailable);
}

void Views::populateMenu(QMenu* menu) {
  menu_->aboutToShow(menu);
}

void Views::showSettings() {}

}  // namespace tarnhold::app
