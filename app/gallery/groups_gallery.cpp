#include "gallery.h"

#include "tarnhold/app/add_url_sheet.h"
#include "tarnhold/app/views.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace tarnhold::app::gallery {

namespace {

void run(testing::AppWorld& w, const char* bundleID, const char* name) {
  os::SimProcess p;
  p.bundleID = bundleID;
  p.name = name;
  w.world.addProcess(p);
}

LayoutGroup group(std::string name, std::vector<std::string> apps, std::vector<GroupResource> resources) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = std::move(name);
  g.apps = std::move(apps);
  g.launchMissingApps = true;
  g.resources = std::move(resources);
  return g;
}

void groupsTab(Context& c, bool withGroups, const QString& picture) {
  testing::AppWorld& w = c.freshWorld();
  LayoutFile file = LayoutFile::empty();
  if (withGroups) {
    run(w, "org.example.Editor", "Editor");
    run(w, "org.example.Terminal", "Terminal");
    run(w, "org.example.Odd", "Tom & Jerry <b>");
    testing::writeText(w.home + "/Projects/plan.txt", "plan");
    using K = GroupResource::Kind;
    file.groups = {
        group("Morning", {"org.example.Terminal", "org.example.Editor", "org.example.Missing"},
              {GroupResource(Uuid::random(), K::url, "https://example.com/board"),
               GroupResource(Uuid::random(), K::file, "~/Projects/plan.txt"),
               GroupResource(Uuid::random(), K::file,
                             "~/Projects/an old folder with a long name/notes from the meeting.txt")}),
        group("Tom & Jerry <b>", {}, {}),
        group("", {}, {}),
    };
  }
  testing::writeText(w.layoutsPath, file.encodeBytes());
  w.startState();
  w.settle();
  // In the settings window, on its Groups tab.
  Views views(*w.state);
  views.showSettings();
  QWidget* window = views.settingsWindow();
  if (window == nullptr) return;
  if (auto* tabs = window->findChild<QTabWidget*>("settingsTabs")) tabs->setCurrentIndex(2);
  if (withGroups) window->findChild<QListWidget*>("groupList")->setCurrentRow(0);
  QApplication::processEvents();
  c.save(window, picture);
  // The rest of the editor, scrolled to its end.
  auto* editor = window->findChild<QWidget*>("groupEditor");
  if (auto* scroll = editor == nullptr ? nullptr : editor->findChild<QScrollArea*>("formScroll")) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    c.save(window, picture + "-end");
  }
  window->close();
}

void sheet(Context& c, const char* text, const QString& picture) {
  AddURLSheet sheet(nullptr);
  sheet.field()->setText(QString::fromUtf8(text));
  c.save(&sheet, picture);
}

}  // namespace

static Registrar groupsSelected("groups-selected", [](Context& c) { groupsTab(c, true, "groups-selected"); });
static Registrar groupsEmpty("groups-empty", [](Context& c) { groupsTab(c, false, "groups-empty"); });
static Registrar sheetValid("add-url-valid",
                            [](Context& c) { sheet(c, "https://example.com/board", "add-url-valid"); });
static Registrar sheetInvalid("add-url-invalid", [](Context& c) { sheet(c, "example.com", "add-url-invalid"); });

}  // namespace tarnhold::app::gallery
