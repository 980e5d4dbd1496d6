#include "gallery.h"

#include "tarnhold/app/look.h"
#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <memory>

namespace tarnhold::app::gallery {

static Registrar about("about", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.updates.canCheck = true;
  w.startState();
  auto views = std::make_unique<Views>(*w.state);
  w.state->showAbout();
  QWidget* window = w.state->windows().window(WindowPresenter::kAbout);
  if (window == nullptr) return;
  c.save(window, "about-collapsed");
  if (auto* group = window->findChild<look::DisclosureGroup*>("acknowledgments")) group->setExpanded(true);
  c.save(window, "about-expanded");
});

}  // namespace tarnhold::app::gallery
