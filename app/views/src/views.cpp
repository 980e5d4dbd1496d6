/*
 * Views sits on top of AppState and builds what the user sees. It registers factories for the
 * help, welcome and about windows with the window presenter and keeps a MenuContent that fills the
 * tray menu. It creates or adopts the TrayController and keeps at most one settings window at a
 * time, which is built anew after each close. present() opens the settings window when a tray icon
 * exists, or otherwise raises the tray's fallback window.
 */
#include "tarnhold/app/views.h"

#include "tarnhold/app/about_view.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/general_settings_view.h"
#include "tarnhold/app/groups_view.h"
#include "tarnhold/app/help_view.h"
#include "tarnhold/app/layouts_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/settings_view.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/welcome_view.h"
#include "tarnhold/app/window_presenter.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarnhold::app {

namespace {

// What each settings tab shows.
SettingsView::Tabs settingsTabs() {
  return SettingsView::Tabs{
      [](AppState& state) { return new GeneralSettingsView(state); },
      [](AppState& state) { return new LayoutsView(state); },
      [](AppState& state) { return new GroupsView(state); },
  };
}

}  // namespace

// The menu's settings entry calls back into showSettings, so menu_ must not outlive this object.
Views::Views(AppState& state) : state_(state), menu_(std::make_unique<MenuContent>(state, [this] { showSettings(); })) {
  // The factories capture the state pointer, not this, since they only need AppState.
  AppState* s = &state_;
  state_.windows().setFactory(WindowPresenter::kHelp, [s] { return new HelpView(s->help(), s->webOpener()); });
  state_.windows().setFactory(WindowPresenter::kWelcome, [s] { return new WelcomeView(*s); });
  state_.windows().setFactory(WindowPresenter::kAbout, [s] { return new AboutView(*s); });
}

// The settings window has no parent, so it is deleted here; if Qt already deleted it on close,
// data() is null.
Views::~Views() {
  // Its views hold the state.
  delete settings_.data();
}

void Views::showTray(bool trayAvailable) {
  // Replaces any earlier tray; the menu is refilled through populateMenu on each opening.
  tray_ = std::make_unique<TrayController>([this](QMenu* menu) { populateMenu(menu); });
  tray_->show(trayAvailable);
}

void Views::adoptTray(std::unique_ptr<TrayController> tray) {
  tray_ = std::move(tray);
  // tray must not be null: it is used without a check. Its populate callback is pointed at this
  // object's menu.
  tray_->setPopulate([this](QMenu* menu) { populateMenu(menu); });
}

void Views::present() {
  // Does nothing before a tray has been shown or adopted.
  if (!tray_) return;
  if (tray_->icon() != nullptr) {
    showSettings();
  } else {
    state_.environment().prompts.activateApp();
    tray_->presentFallbackWindow();
  }
}

void Views::populateMenu(QMenu* menu) {
  menu_->aboutToShow(menu);
}

void Views::showSettings() {
  state_.environment().prompts.activateApp();
  QWidget* window = settings_.data();
  // A closed window waits for its deletion: it is not shown again.
  if (window != nullptr && !window->isVisible()) {
    window->deleteLater();
    window = nullptr;
  }
  if (window == nullptr) {
    window = new SettingsView(state_, settingsTabs());
    // The flags leave out a maximize button but keep the title, system menu, minimize and close.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Closing ends this window: the next opening builds a new one. Its fields commit on the hide before.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Example: an available area of 1920x1040 at the origin has its center at (959, 519), so an
      // 800x600 window moves to (559, 219).
      window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // settings_ is a QPointer, so it becomes null once Qt deletes the closed window.
    settings_ = window;
  } else if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  }
  // These steps also run for a window that is already open, so a second request brings it to the
  // front.
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace tarnhold::app
