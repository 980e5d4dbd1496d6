#include "gallery.h"

#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/layout_file.h"

#include <QMenu>

#include <filesystem>

namespace tarnhold::app::gallery {

namespace {

void runApp(testing::AppWorld& w, const std::string& id, const std::string& name, os::Rect frame,
            bool fullScreen = false) {
  os::SimProcess p;
  p.bundleID = id;
  p.name = name;
  os::SimWindow window = testing::simWindow("Doc", frame);
  window.fullScreen = fullScreen;
  w.world.addWindow(w.world.addProcess(p), window);
}

// Remembered, drifted, paused, full-screen and other applications, two groups and a notice.
void fillWorld(testing::AppWorld& w) {
  DisplayInfo display;
  display.uuid = "DISPLAY-A";
  display.name = "Main";
  display.builtIn = true;
  display.width = 1920;
  display.height = 1080;
  LayoutFile file = LayoutFile::empty();
  DisplayConfiguration setup(DisplayConfiguration::makeID({display}), "Desk at home", {display});
  for (const char* id : {"org.example.Editor", "org.example.Terminal", "org.example.Mail", "org.example.Viewer"}) {
    AppLayout l;
    l.appName = id;
    l.windows = {::tarnhold::testing::slot("Doc", "DISPLAY-A", 100, 100, 800, 600)};
    l.autoRestore = std::string(id) != "org.example.Mail";
    setup.apps[id] = l;
  }
  file.configurations.push_back(setup);
  for (const char* name : {"Writing", "Tom & Jerry <b>"}) {
    LayoutGroup g;
    g.id = Uuid::random();
    g.name = name;
    g.apps = {"org.example.Editor"};
    file.groups.push_back(g);
  }
  testing::writeText(w.layoutsPath, file.encodeBytes());
  runApp(w, "org.example.Editor", "Editor", {100, 100, 800, 600});
  runApp(w, "org.example.Terminal", "Terminal", {300, 200, 800, 600});
  runApp(w, "org.example.Mail", "Mail", {100, 100, 800, 600});
  runApp(w, "org.example.Browser", "Browser", {0, 0, 1200, 900});
  runApp(w, "org.example.Viewer", "Viewer", {0, 0, 1920, 1080}, true);
}

}  // namespace

// Opens the menu on the state and saves it, with the submenu of `appID` when given.
void saveMenu(Context& c, AppState& state, const QString& name, const std::string& appID = {}) {
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  c.save(&menu, name);
  for (QAction* a : menu.actions()) {
    if (!appID.empty() && a->objectName() == QString::fromStdString("app:" + appID)) {
      c.save(a->menu(), name + "-app-submenu");
    }
  }
}

static Registrar menu("menu", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  fillWorld(w);
  AppState& state = w.startState();
  w.settle();
  state.restore(state.layoutFile().groups.front());
  saveMenu(c, state, "menu", "org.example.Terminal");

  // Sync on; then the first start after a damaged layouts file, with sync failing: the long notice wraps and is
  // cut, and the error is said in words.
  testing::AppWorld& synced = c.freshWorld();
  fillWorld(synced);
  AppState& syncing = synced.startState();
  syncing.sync().enable(synced.temp / "Sync");
  synced.settle();
  saveMenu(c, syncing, "menu-sync-on");

  testing::AppWorld& damaged = c.freshWorld();
  testing::writeText(damaged.layoutsPath, "{ \"version\": 1, \"configurations\": [ ");
  runApp(damaged, "org.example.Browser", "Browser", {0, 0, 1200, 900});
  AppState& broken = damaged.startState();
  broken.sync().enable(damaged.temp / "Sync");
  damaged.settle();
  std::filesystem::remove_all(damaged.temp / "Sync");
  broken.sync().pull();
  saveMenu(c, broken, "menu-damaged-file-sync-error");

  // Long names: a group of about 250 characters, an application named by a long script name; the notice of
  // restoring that group.
  testing::AppWorld& lengthy = c.freshWorld();
  fillWorld(lengthy);
  {
    LayoutFile file = LayoutFile::decodeBytes(testing::readText(lengthy.layoutsPath));
    LayoutGroup g;
    g.id = Uuid::random();
    g.name =
        "Everything I open on Monday mornings before the first meeting of the week, including the mail, the "
        "calendar, the team chat, the notes from last week, the quarterly report and the long list of web pages "
        "I read every single week without fail";
    g.apps = {"org.example.Editor"};
    file.groups.push_back(g);
    AppLayout report;
    report.appName = "org.example.Report";
    report.windows = {::tarnhold::testing::slot("Doc", "DISPLAY-A", 100, 100, 600, 400)};
    file.configurations.front().apps["org.example.Report"] = report;
    testing::writeText(lengthy.layoutsPath, file.encodeBytes());
  }
  runApp(lengthy, "org.example.Report", "quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py",
         {0, 0, 600, 400});
  AppState& longNames = lengthy.startState();
  lengthy.settle();
  longNames.restore(longNames.layoutFile().groups.back());
  saveMenu(c, longNames, "menu-long-names");

  testing::AppWorld& locked = c.freshWorld();
  locked.world.trusted = false;
  saveMenu(c, locked.startState(), "menu-no-access");
});

}  // namespace tarnhold::app::gallery
