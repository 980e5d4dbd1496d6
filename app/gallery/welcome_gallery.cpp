#include "gallery.h"

#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <memory>

namespace tarnhold::app::gallery {

namespace {

void welcome(Context& c, bool trusted, const QString& picture, bool canBeMissing = true, bool releaseFeed = true) {
  testing::AppWorld& w = c.freshWorld();
  w.world.trusted = trusted;
  w.world.trustCanBeMissing = canBeMissing;
  w.updates.releaseFeed = releaseFeed;
  w.startState();
  auto views = std::make_unique<Views>(*w.state);
  // The welcome window comes up after start-up.
  w.settle();
  if (QWidget* window = w.state->windows().window(WindowPresenter::kWelcome)) c.save(window, picture);
}

}  // namespace

static Registrar welcomeGranted("welcome-granted", [](Context& c) { welcome(c, true, "welcome-granted"); });
static Registrar welcomeWaiting("welcome-not-granted", [](Context& c) { welcome(c, false, "welcome-not-granted"); });
// As under X11, where access is always granted; a build without a release feed (the usual one), and one with.
static Registrar welcomeAlways("welcome-x11", [](Context& c) { welcome(c, true, "welcome-x11", false, false); });
static Registrar welcomeFeed("welcome-x11-feed", [](Context& c) { welcome(c, true, "welcome-x11-feed", false, true); });

}  // namespace tarnhold::app::gallery
