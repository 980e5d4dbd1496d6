#include "gallery.h"

#include "tarnhold/app/arrangement_map_view.h"
#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/layouts_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/pattern_field.h"
#include "tarnhold/display_configuration.h"

#include <QApplication>
#include <QToolButton>

namespace tarnhold::app::gallery {

namespace {

DisplayInfo display(std::string uuid, std::string name, double x, double width, double height, bool builtIn) {
  DisplayInfo d;
  d.uuid = std::move(uuid);
  d.name = std::move(name);
  d.x = x;
  d.width = width;
  d.height = height;
  d.builtIn = builtIn;
  return d;
}

AppLayout layoutOf(std::string name, std::vector<WindowSlot> windows, bool autoRestore = true) {
  AppLayout l;
  l.appName = std::move(name);
  l.windows = std::move(windows);
  l.autoRestore = autoRestore;
  return l;
}

}  // namespace

static Registrar layouts("layouts", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  const DisplayInfo builtIn = display("DISPLAY-A", "Main", 0, 1920, 1080, true);
  const DisplayInfo external = display("DELL", "DELL U2720Q", 1920, 2560, 1440, false);
  LayoutFile file = LayoutFile::empty();
  const std::string homeID = DisplayConfiguration::makeID({builtIn});
  DisplayConfiguration home(homeID, "Laptop alone", {builtIn});
  WindowSlot minimized = ::tarnhold::testing::slot("Inbox — Mail", "DISPLAY-A", 200, 150, 900, 700);
  minimized.minimized = true;
  home.apps["org.example.Editor"] =
      layoutOf("Editor", {::tarnhold::testing::slot("report.txt — Editor", "DISPLAY-A", 40, 40, 1000, 800),
                          ::tarnhold::testing::slot("notes.txt — Editor", "DISPLAY-A", 1060, 40, 820, 600)});
  home.apps["org.example.Mail"] = layoutOf("Mail", {minimized}, false);
  file.configurations.push_back(home);
  const std::string deskID = DisplayConfiguration::makeID({builtIn, external});
  DisplayConfiguration desk(deskID, "Desk with monitor", {builtIn, external});
  desk.apps["org.example.Terminal"] =
      layoutOf("Terminal", {::tarnhold::testing::slot("", "DELL", 100, 100, 1200, 700)});
  file.configurations.push_back(desk);
  testing::writeText(w.layoutsPath, file.encodeBytes());
  AppState& state = w.startState();

  static LayoutsView* view = nullptr;
  delete view;
  view = new LayoutsView(state);
  view->resize(620, 640);
  view->show();
  QApplication::processEvents();
  // Open the first setup and its editor, pick the editor for the map, and type an invalid pattern.
  for (auto* group : view->findChildren<look::DisclosureGroup*>()) {
    const QString name = group->objectName();
    if (name == QString::fromStdString("setup:" + homeID) || name == "app:org.example.Editor") group->setExpanded(true);
  }
  for (auto* button : view->findChildren<QToolButton*>("appMap")) {
    if (button->accessibleName() == "Show Editor windows on the map") button->click();
  }
  if (auto* field = view->findChild<PatternField*>()) field->field()->setText("(report");
  QApplication::processEvents();
  c.save(view, "layouts-tab");

  testing::AppWorld& empty = c.freshWorld();
  static LayoutsView* emptyView = nullptr;
  delete emptyView;
  emptyView = new LayoutsView(empty.startState());
  emptyView->resize(620, 400);
  c.save(emptyView, "layouts-tab-empty");
});

}  // namespace tarnhold::app::gallery
