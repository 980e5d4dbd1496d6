#include "gallery.h"

#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <memory>

namespace tarnhold::app::gallery {

namespace {

void welcome(Context& c, bool trusted, const QString& picture) {
  testing::AppWorld& w = c.freshWorld();
  w.world.trusted = trusted;
  w.startState();
  auto views = std::make_unique<Views>(*w.state);
  // The welcome window comes up after start-up.
  w.settle();
  if (QWidget* window = w.state->windows().window(WindowPresenter::kWelcome)) c.save(window, picture);
}

}  // namespace

static Registrar welcomeGranted("welcome-granted", [](Context& c) { welcome(c, true, "welcome-granted"); });
static Registrar welcomeWaiting("welcome-not-granted", [](Context& c) { welcome(c, false, "welcome-not-granted"); });

}  // namespace tarnhold::app::gallery
