#include "tarnhold/app/views.h"

#include "tarnhold/app/about_view.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/help_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/welcome_view.h"
#include "tarnhold/app/window_presenter.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

namespace tarnhold::app {

Views::Views(AppState& state) : state_(state) {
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
  QAction* quit = menu->addAction(look::actionText("Quit Tarnhold"));
  quit->setObjectName("quit");
  quit->setShortcut(QKeySequence("Ctrl+Q"));
  // Commands run after the menu has closed.
  QObject::connect(quit, &QAction::triggered, menu, [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
}

}  // namespace tarnhold::app
