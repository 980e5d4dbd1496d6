#include "gallery.h"

#include "tarnhold/app/add_url_sheet.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/app/views.h"
#include "tarnhold/display_configuration.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <filesystem>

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

enum class Fixture { empty, groups, linuxApps, longNames, ignoredHotkey };

void groupsTab(Context& c, Fixture fixture, const QString& picture) {
  testing::AppWorld& w = c.freshWorld();
  LayoutFile file = LayoutFile::empty();
  const bool withGroups = fixture != Fixture::empty;
  os::Pid clock = 0;
  os::Pid notetool = 0;
  if (fixture == Fixture::linuxApps) {
    // A terminal with two processes (one row), a clock without a desktop entry that ran here (learned, so it
    // can be started), a remembered tool that has neither (it cannot be), an installed program never seen
    // running (not learned yet) and a script learned in a folder others may add to (not started).
    run(w, "org.example.Terminal", "Terminal");
    run(w, "org.example.Terminal", "Terminal");
    const std::string program = w.home + "/bin/xclock";
    testing::writeText(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    os::SimProcess p;
    p.bundleID = "xclock";
    p.name = "xclock";
    p.command = LaunchCommand{program, {"xclock", "-digital"}, ""};
    clock = w.world.addProcess(p);
    w.world.installApp(testing::simProgramOnPath("xeyes"));
    const std::string shared = w.home + "/shared";
    testing::writeText(shared + "/notetool.py", "print()\n");
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    os::SimProcess script;
    script.bundleID = "notetool.py";
    script.name = "notetool.py";
    script.command = LaunchCommand{program, {"python3", shared + "/notetool.py"}, ""};
    notetool = w.world.addProcess(script);
    DisplayInfo main;
    main.uuid = "DISPLAY-A";
    main.name = "Main";
    main.width = 1920;
    main.height = 1080;
    main.builtIn = true;
    DisplayConfiguration setup(DisplayConfiguration::makeID({main}), "Main", {main});
    AppLayout tool;
    tool.appName = "Old Tool";
    tool.windows = {::tarnhold::testing::slot("Old Tool", main.uuid, 100, 100, 600, 400)};
    setup.apps["org.example.OldTool"] = tool;
    file.configurations.push_back(setup);
    // Files it will not open, as opening them could run a program, beside one it opens.
    const std::string build = w.home + "/Projects/build.sh";
    testing::writeText(build, "#!/bin/sh\nmake\n");
    std::filesystem::permissions(build, std::filesystem::perms::owner_all);
    testing::writeText(w.home + "/Projects/Makefile", "all:\n\ttrue\n");
    testing::writeText(w.home + "/Projects/plan.txt", "plan");
    using K = GroupResource::Kind;
    file.groups = {group("Desk", {"org.example.Terminal", "xclock", "org.example.OldTool", "xeyes", "notetool.py"},
                         {GroupResource(Uuid::random(), K::file, "~/Projects/build.sh"),
                          GroupResource(Uuid::random(), K::file, "~/Projects/Makefile"),
                          GroupResource(Uuid::random(), K::file, "~/Projects/plan.txt")})};
  } else if (fixture == Fixture::longNames) {
    // A Tk script is named by its file.
    const std::string script = "quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py";
    run(w, script.c_str(), script.c_str());
    run(w, "org.example.Terminal", "Terminal");
    using K = GroupResource::Kind;
    file.groups = {
        group("Month end: " + script + " with the ledgers and the reports", {script, "org.example.Terminal"},
              {GroupResource(Uuid::random(), K::url,
                             "https://intranet.example.com/finance/quarterly/reports/2025/q3/"
                             "generator-output-with-a-long-address"),
               GroupResource(Uuid::random(), K::file, "~/Reports/" + script + ".log")}),
        group("Morning", {}, {}),
    };
  } else if (fixture == Fixture::ignoredHotkey) {
    // A settings file edited by hand gave the second group the first one's keys: the second group is shown.
    file.groups = {group("Everything I open on Monday mornings before the first meeting, and the notes", {}, {}),
                   group("Evening", {}, {})};
    for (const LayoutGroup& g : file.groups) {
      w.world.settings().setString(SystemHotkeyFacility::preferenceKey(HotkeyCenter::groupName(g.id)),
                                   SystemHotkeyFacility::encode(Shortcut{17, Shortcut::kCommand}));
    }
  } else if (withGroups) {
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
  for (os::Pid learned : {clock, notetool}) {
    if (learned == 0) continue;
    w.world.terminate(learned);
    w.settle();
  }
  // In the settings window, on its Groups tab.
  Views views(*w.state);
  views.showSettings();
  QWidget* window = views.settingsWindow();
  if (window == nullptr) return;
  if (auto* tabs = window->findChild<QTabWidget*>("settingsTabs")) tabs->setCurrentIndex(2);
  if (withGroups) {
    window->findChild<QListWidget*>("groupList")->setCurrentRow(fixture == Fixture::ignoredHotkey ? 1 : 0);
  }
  QApplication::processEvents();
  c.save(window, picture);
  if (fixture == Fixture::longNames) {
    // Wider, the editor takes the room.
    window->resize(900, 560);
    QApplication::processEvents();
    c.save(window, picture + "-wide");
    window->resize(560, 480);
    QApplication::processEvents();
  }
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

static Registrar groupsSelected("groups-selected",
                                [](Context& c) { groupsTab(c, Fixture::groups, "groups-selected"); });
static Registrar groupsEmpty("groups-empty", [](Context& c) { groupsTab(c, Fixture::empty, "groups-empty"); });
static Registrar groupsLinuxApps("groups-linux-apps",
                                 [](Context& c) { groupsTab(c, Fixture::linuxApps, "groups-linux-apps"); });
static Registrar groupsLongNames("groups-long-names",
                                 [](Context& c) { groupsTab(c, Fixture::longNames, "groups-long-names"); });
static Registrar groupsIgnoredHotkey("groups-ignored-hotkey",
                                     [](Context& c) { groupsTab(c, Fixture::ignoredHotkey, "groups-ignored-hotkey"); });
static Registrar sheetValid("add-url-valid",
                            [](Context& c) { sheet(c, "https://example.com/board", "add-url-valid"); });
static Registrar sheetInvalid("add-url-invalid", [](Context& c) { sheet(c, "example.com", "add-url-invalid"); });

}  // namespace tarnhold::app::gallery
