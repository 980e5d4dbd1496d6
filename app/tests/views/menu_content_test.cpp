// The program's menu, built from the real AppState on the simulated world, as text dumps.

#include "tarnhold/app/menu_content.h"
#include "support/app_world.h"
#include "support/menu_dump.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/display_configuration.h"

#include "tarnhold/app/window_presenter.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWidgetAction>

#include <cmath>

namespace tarnhold::app::testing {
namespace {

using ::tarnhold::testing::slot;
using Lines = std::vector<std::string>;

// Each call draws a fresh random id, so two groups with the same name are still told apart. The
// tests find a group's row by the object name "group:" followed by that id.
LayoutGroup group(std::string name, std::vector<std::string> apps) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = std::move(name);
  g.apps = std::move(apps);
  return g;
}

// The world of the menu cases: a setup "Desk" for the display with the given layouts, and running
// applications with one window each at the saved frame unless `moved`.
struct MenuWorld : AppWorld {
  // The layout file is written to disk only by start(). A case must finish changing it in setUp;
  // later changes go through state.saveLayoutFile.
  LayoutFile file = LayoutFile::empty();
  // Adds one configuration for the simulated display, named "Desk". configurations[0] is therefore
  // the one remember() writes into, and "Desk" is the name the menu's header shows.
  MenuWorld() {
    file.configurations.push_back(
        DisplayConfiguration(DisplayConfiguration::makeID({worldDisplay()}), "Desk", {worldDisplay()}));
  }
  // Keyed by bundle id in the single configuration. Calling again with the same id replaces the
  // earlier layout rather than adding a second one.
  void remember(const std::string& id, AppLayout layout) { file.configurations[0].apps[id] = std::move(layout); }
  // The unmoved frame {100, 100, 800, 600} is the one the remembered rows in these cases count as
  // in place (the checkmark). {400, 300, 800, 600} gives the "1 window moved" mark instead.
  void run(const std::string& id, const std::string& name, bool moved = false) {
    os::SimProcess p;
    p.bundleID = id;
    p.name = name;
    const os::Pid pid = world.addProcess(p);
    world.addWindow(pid, simWindow("Doc", moved ? os::Rect{400, 300, 800, 600} : os::Rect{100, 100, 800, 600}));
  }
  // The order matters: the file must be on disk before startState reads it, and settle lets the
  // first pass finish before a case looks at the state.
  AppState& start() {
    writeText(layoutsPath, file.encodeBytes());
    startState();
    settle();
    return *state;
  }
  // A new MenuContent and QMenu are built on every call, so each dump shows the state as it stands
  // now and nothing carries over from an earlier opening.
  Lines open() {
    MenuContent content(*state, nullptr);
    QMenu menu;
    content.aboutToShow(&menu);
    return dumpMenu(&menu);
  }
  // Takes the first window of the process with that bundle id. pidOf is dereferenced, so the
  // application must be running.
  os::SimWindow& windowOf(const std::string& id) { return *world.windowsOf(*world.pidOf(id)).front(); }
};

// Every expected dump in these cases ends with these items, whether or not access is granted.
const Lines kTail = {"--", "Check for Updates… [off]", "Tarnhold Help <Ctrl+?>", "About Tarnhold",
                     "Quit Tarnhold <Ctrl+Q>"};

// Works on a copy taken by value, so kTail and the caller's lines are left as they were.
Lines withTail(Lines lines) {
  lines.insert(lines.end(), kTail.begin(), kTail.end());
  return lines;
}

// A submenu as it shows when it opens.
Lines opened(QMenu* menu) {
  // A group's submenu is filled only in answer to aboutToShow. Dumping it without this signal
  // shows it empty, as AGroupsSubmenuIsFilledWhenItOpens checks.
  emit menu->aboutToShow();
  return dumpMenu(menu);
}

// Searches only the menu's own top-level actions, not its submenus. It matches either the shown
// text or the object name, returns the first match, and returns nullptr when nothing matches.
QAction* find(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text || a->objectName() == text) return a;
  }
  return nullptr;
}

// Each case gets a fresh world. setUp runs before start, and afterStart (if given) runs after
// start but before the menu is opened.
TEST(MenuContent, Forms) {
  struct Case {
    const char* name;
    std::function<void(MenuWorld&)> setUp;
    std::function<void(AppState&)> afterStart;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"no access",
       [](MenuWorld& w) {
         // With access withdrawn, the menu collapses to the access prompt and the tail, even
         // though a remembered application is running.
         w.world.trusted = false;
         w.remember("org.example.Editor", savedLayout("Editor"));
         w.run("org.example.Editor", "Editor");
       },
       nullptr, withTail({"| Accessibility access needed", "Grant Accessibility Access…"})},
      {"nothing remembered", [](MenuWorld& w) { w.run("org.example.Viewer", "Viewer"); }, nullptr,
       withTail({"| Desk", "--", "# Remembered Apps", "| No remembered apps yet", "> Other Running Apps", "  > Viewer",
                 "    Remember", "    Restore Now [off]", "    Update Saved Layout [off]",
                 "    Auto-Restore Here [off] [x]", "    --", "    Forget [off]", "--", "Restore All [off]",
                 "Settings… <Ctrl+,>"})},
      {"every running application remembered, no groups",
       [](MenuWorld& w) {
         w.remember("org.example.Editor", savedLayout("Editor"));
         w.run("org.example.Editor", "Editor");
       },
       nullptr,
       withTail({"| Desk", "--", "# Remembered Apps", "> Editor {checkmark}", "  Remember", "  Restore Now",
                 "  Update Saved Layout [off]", "  Auto-Restore Here [x]", "  --", "  Forget", "--", "Restore All",
                 "Settings… <Ctrl+,>"})},
      {"marks, groups and names taken literally",
       [](MenuWorld& w) {
         // The false is what gives the Viewer row its pause mark and an unchecked "Auto-Restore
         // Here" in the expected dump.
         w.remember("org.example.Viewer", savedLayout("Viewer", false));
         w.remember("org.example.Term", savedLayout("Term"));
         w.remember("org.example.Zed", savedLayout("Zed"));
         w.run("org.example.Viewer", "Viewer", true);
         w.run("org.example.Term", "Term", true);
         w.run("org.example.Zed", "Zed", true);
         // The second group's only member never runs, so its "Remember" is off. Its name must
         // appear exactly as written, with the ampersand and angle brackets shown as plain text.
         w.file.groups = {group("Work", {"org.example.Term"}), group("Tom & Jerry <b>", {"org.example.Gone"})};
       },
       [](AppState& state) {
         // Added after start, and followed by refresh, so that the Zed row shows the triangle mark
         // and its tooltip.
         state.coordinator().incompatibleBundleIDs.insert("org.example.Zed");
         state.refresh();
       },
       withTail({"| Desk",
                 "--",
                 "# Remembered Apps",
                 "> Term {arrow.triangle.2.circlepath} ?1 window moved?",
                 "  Remember",
                 "  Restore Now",
                 "  Update Saved Layout",
                 "  Auto-Restore Here [x]",
                 "  --",
                 "  Forget",
                 "> Viewer {pause.circle} ?Auto-restore is off on this display setup?",
                 "  Remember",
                 "  Restore Now",
                 "  Update Saved Layout",
                 "  Auto-Restore Here [ ]",
                 "  --",
                 "  Forget",
                 "> Zed {exclamationmark.triangle} ?Didn't respond to Accessibility after launching?",
                 "  Remember",
                 "  Restore Now",
                 "  Update Saved Layout",
                 "  Auto-Restore Here [x]",
                 "  --",
                 "  Forget",
                 "--",
                 "# Groups",
                 "> Work",
                 "  Restore",
                 "  Remember",
                 "> Tom & Jerry <b>",
                 "  Restore",
                 "  Remember [off]",
                 "--",
                 "Restore All",
                 "Settings… <Ctrl+,>"})},
  };
  // The expected dumps list remembered rows alphabetically (Term, Viewer, Zed), not in the order
  // remember() was called.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w;
    c.setUp(w);
    AppState& state = w.start();
    if (c.afterStart) c.afterStart(state);
    EXPECT_EQ(w.open(), c.expected);
  }
}

// Opening the menu costs the same whatever the number of groups: a group's submenu gets its items, and asks
// which of the group's applications run, only when it opens.
TEST(MenuContent, AGroupsSubmenuIsFilledWhenItOpens) {
  // The same checks run with 1 and with 50 groups. Each group has 30 members that never run, and
  // only the first group also lists the running Editor.
  for (int groups : {1, 50}) {
    SCOPED_TRACE(groups);
    MenuWorld w;
    w.run("org.example.Editor", "Editor");
    for (int g = 0; g < groups; ++g) {
      std::vector<std::string> members;
      for (int m = 0; m < 30; ++m) members.push_back("org.example.Member" + std::to_string(m));
      if (g == 0) members.push_back("org.example.Editor");
      w.file.groups.push_back(group("Group " + std::to_string(g), members));
    }
    AppState& state = w.start();
    MenuContent content(state, nullptr);
    QMenu menu;
    // runningApplicationReads counts how often the world is asked which applications run. Building
    // the top-level menu must add nothing to it, however many groups there are.
    int before = w.world.runningApplicationReads();
    content.build(&menu);
    EXPECT_EQ(w.world.runningApplicationReads() - before, 0);
    std::vector<QMenu*> submenus;
    for (const LayoutGroup& g : state.layoutFile().groups) {
      QAction* item = find(menu, QString::fromStdString("group:" + g.id.string()));
      ASSERT_NE(item, nullptr);
      ASSERT_NE(item->menu(), nullptr) << "a submenu, shown as one";
      // Each submenu has no actions until it opens, which is what keeps building the menu cheap.
      EXPECT_TRUE(item->menu()->actions().isEmpty());
      submenus.push_back(item->menu());
    }

    // Opened, as the user opens it: its items, with "Remember" as the group's members run now.
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    before = w.world.runningApplicationReads();
    submenus.front()->popup(QPoint(40, 40));
    QApplication::processEvents();
    // Exactly one read for the one submenu opened, even though its group has 31 members.
    EXPECT_EQ(w.world.runningApplicationReads() - before, 1);
    EXPECT_EQ(dumpMenu(submenus.front()), (Lines{"Restore", "Remember"}));
    submenus.front()->hide();
    menu.hide();
    // With a single group, back() is the same submenu as front(). Only with 50 groups is there a
    // second group without the Editor, whose "Remember" is off.
    if (groups > 1) {
      EXPECT_EQ(opened(submenus.back()), (Lines{"Restore", "Remember [off]"}));
    }

    // The Editor quits: the next opening of the same submenu says so.
    w.world.terminate(*w.world.pidOf("org.example.Editor"));
    // settle lets the termination reach the state before the menu is rebuilt.
    w.settle();
    content.aboutToShow(&menu);
    // The group is unchanged, so the rebuild reuses the same QMenu object; opening it again
    // refills it with the current enablement.
    EXPECT_EQ(find(menu, QString::fromStdString("group:" + state.layoutFile().groups[0].id.string()))->menu(),
              submenus.front())
        << "kept while its group stays the same";
    EXPECT_EQ(opened(submenus.front()), (Lines{"Restore", "Remember [off]"}));
  }
}

TEST(MenuContent, GroupSubmenusFollowTheirGroupsFromOneOpeningToTheNext) {
  MenuWorld w;
  w.file.groups = {group("Work", {"org.example.Editor"}), group("Play", {"org.example.Viewer"})};
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  const Lines closed = {"> Work", "  Restore", "  Remember [off]", "> Play", "  Restore", "  Remember [off]"};
  // Takes the lines between the "# Groups" header and the next separator. It returns nothing when
  // the header is missing.
  auto groupLines = [&] {
    const Lines all = dumpMenu(&menu);
    auto from = std::find(all.begin(), all.end(), "# Groups");
    auto to = std::find(from, all.end(), "--");
    return from == all.end() ? Lines{} : Lines(from + 1, to);
  };
  EXPECT_EQ(groupLines(), closed);

  // A member starts, one group is renamed and one removed: the next opening shows exactly that.
  w.run("org.example.Editor", "Editor");
  // refresh makes the state see the Editor running before the file is edited, so the rebuilt
  // "Remember" is on.
  state.refresh();
  LayoutFile edited = state.layoutFile();
  edited.groups[0].name = "Work & Co";
  edited.groups.erase(edited.groups.begin() + 1);
  // The rename and the removal reach the state only through this save; the next aboutToShow reads
  // the saved groups.
  state.saveLayoutFile(edited);
  content.aboutToShow(&menu);
  EXPECT_EQ(groupLines(), (Lines{"> Work & Co", "  Restore", "  Remember"}));

  // "Remember" works on the group as the menu showed it.
  QMenu* work = find(menu, QString::fromStdString("group:" + edited.groups[0].id.string()))->menu();
  ASSERT_NE(work, nullptr);
  // The command runs only after the menu's signal has returned, so events are processed before the
  // notice is read.
  find(*work, "Remember")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(state.notice(), std::optional<std::string>("Work & Co: remembered Editor (1 window)."));

  // The same groups again: the same submenu, enablement as it stands now.
  QPointer<QMenu> kept = work;
  w.world.terminate(*w.world.pidOf("org.example.Editor"));
  w.settle();
  content.aboutToShow(&menu);
  EXPECT_FALSE(kept.isNull());
  EXPECT_EQ(groupLines(), (Lines{"> Work & Co", "  Restore", "  Remember [off]"}));
}

// The groups' items stay in the menu from one opening to the next; whatever changes, each opening shows the
// groups as they are, in their order, between the sections around them.
TEST(MenuContent, GroupItemsFollowEveryChangeOfTheGroups) {
  MenuWorld w;
  // The groups have no members, so every "Remember" is off and expected() can build each dump from
  // the names alone.
  w.file.groups = {group("A", {}), group("B", {}), group("C", {})};
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  auto expected = [](const std::vector<std::string>& names) {
    Lines lines = {"| Desk", "--", "# Remembered Apps", "| No remembered apps yet"};
    if (!names.empty()) {
      lines.insert(lines.end(), {"--", "# Groups"});
      for (const std::string& name : names) lines.insert(lines.end(), {"> " + name, "  Restore", "  Remember [off]"});
    }
    lines.insert(lines.end(), {"--", "Restore All [off]", "Settings\u2026 <Ctrl+,>"});
    return withTail(lines);
  };
  // Every change goes through saveLayoutFile, as a save from the settings would, rather than
  // touching the state's groups directly.
  auto edit = [&state](const std::function<void(std::vector<LayoutGroup>&)>& change) {
    LayoutFile file = state.layoutFile();
    change(file.groups);
    state.saveLayoutFile(file);
  };
  // Advancing past the poll interval plus its tolerance lets the state's permission poll notice
  // the new trust value.
  auto access = [&w](bool granted) {
    w.world.trusted = granted;
    w.advance(AppState::kPermissionPollSeconds + AppState::kPermissionPollTolerance);
  };
  // The first save makes the groups this computer's (a change to each).
  edit([](auto&) {});
  // This menu is kept across all the steps below, so each step checks the rebuild of an existing
  // menu, not a fresh one.
  content.aboutToShow(&menu);
  EXPECT_EQ(dumpMenu(&menu), expected({"A", "B", "C"}));
  // Group C's row is held through a QPointer and checked at "access back". The item has to survive
  // the steps before, including the opening without access, which shows no groups.
  QPointer<QAction> c = find(menu, QString::fromStdString("group:" + state.layoutFile().groups[2].id.string()));

  struct Step {
    const char* name;
    std::function<void()> change;
    Lines menu;
  };
  // The steps build on one another. After D is inserted, g[2] is B. Rotating {D, B & Co, C} by two
  // gives {C, D, B & Co}.
  const std::vector<Step> steps = {
      {"one added between two", [&] { edit([](auto& g) { g.insert(g.begin() + 1, group("D", {})); }); },
       expected({"A", "D", "B", "C"})},
      {"one renamed", [&] { edit([](auto& g) { g[2].name = "B & Co"; }); }, expected({"A", "D", "B & Co", "C"})},
      {"the first removed", [&] { edit([](auto& g) { g.erase(g.begin()); }); }, expected({"D", "B & Co", "C"})},
      {"the order changed", [&] { edit([](auto& g) { std::rotate(g.begin(), g.begin() + 2, g.end()); }); },
       expected({"C", "D", "B & Co"})},
      {"access withdrawn", [&] { access(false); },
       withTail({"| Accessibility access needed", "Grant Accessibility Access\u2026"})},
      {"access back", [&] { access(true); }, expected({"C", "D", "B & Co"})},
      {"all removed", [&] { edit([](auto& g) { g.clear(); }); }, expected({})},
      {"one again", [&] { edit([](auto& g) { g.push_back(group("E", {})); }); }, expected({"E"})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    content.aboutToShow(&menu);
    EXPECT_EQ(dumpMenu(&menu), step.menu);
    // Only at this step must C's original item still exist: the no-access opening hid the groups
    // without destroying C's item.
    if (std::string(step.name) == "access back") {
      EXPECT_FALSE(c.isNull()) << "a group that stayed keeps its item";
    }
  }
}

TEST(MenuContent, HeaderShowsSyncAndTheNoticeLine) {
  MenuWorld w;
  AppState& state = w.start();
  const std::string folder = w.temp / "sync";
  // settle lets the first sync run, so the header carries the sync-on icon.
  state.sync().enable(folder);
  w.settle();
  EXPECT_EQ(w.open().at(0), "| Desk {icloud}");

  // The folder goes away: a pull fails, and the error wins over "sync on".
  std::filesystem::remove_all(folder);
  // With the folder gone, the pull sets an error status. The header then shows that error instead
  // of the sync-on mark.
  state.sync().pull();
  ASSERT_NE(state.sync().status().asError(), nullptr);
  // It says so in words, and its tooltip says what went wrong.
  const std::string message = state.sync().status().asError()->message;
  // The tooltip repeats the header's words and then the error message, escaped because the tooltip
  // is read as rich text.
  EXPECT_EQ(w.open().at(0), "| Desk, sync error {exclamationmark.icloud} ?" +
                                look::richEscaped("Desk, sync error\n" + message).toStdString() + "?");

  // Restoring a group with no members leaves a notice. The notice shows as the menu's second line,
  // with the name as plain text.
  state.restore(group("Tom & Jerry <b>", {}));
  EXPECT_EQ(w.open().at(1), "| Tom & Jerry <b>: nothing to restore.");
}

// The world of "marks, groups and names taken literally": one row of each mark, and one not remembered.
void markedRows(MenuWorld& w) {
  w.remember("org.example.Viewer", savedLayout("Viewer", false));
  w.remember("org.example.Term", savedLayout("Term"));
  w.remember("org.example.Zed", savedLayout("Zed"));
  w.remember("org.example.Editor", savedLayout("Editor"));
  w.run("org.example.Viewer", "Viewer", true);
  w.run("org.example.Term", "Term", true);
  w.run("org.example.Zed", "Zed", true);
  w.run("org.example.Editor", "Editor");
  // The Browser runs without being remembered, under a name containing "&" and "<b>". Its row
  // therefore lands in "Other Running Apps" with no mark.
  w.run("org.example.Browser", "Tom & Jerry <b>");
}

// The names screen readers get for the menu's items (and its submenus' items), as Qt's accessibility tree
// gives them, keyed by the items' object names.
void accessibleNames(QAccessibleInterface* menu, std::map<std::string, std::string>& out) {
  // Besides collecting names, each item is checked for agreement between its index and its parent,
  // so the tree is also walked upward consistently.
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < menu->childCount(); ++i) {
    QAccessibleInterface* item = menu->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menu->indexOfChild(item), i);
    EXPECT_EQ(item->parent()->object(), menu->object());
    const std::string key = item->object()->objectName().toStdString();
    // Items without an object name, such as separators, are walked but not recorded.
    if (!key.empty()) out[key] = item->text(QAccessible::Name).toStdString();
    // An item with exactly one child is taken to be a row that opens a submenu. It must be a
    // MenuItem whose only action is showing its PopupMenu, and that child is then walked the same
    // way.
    if (item->childCount() == 1) {
      EXPECT_EQ(item->role(), QAccessible::MenuItem);
      EXPECT_EQ(item->child(0)->role(), QAccessible::PopupMenu);
      auto* actions = static_cast<QAccessibleActionInterface*>(item->interface_cast(QAccessible::ActionInterface));
      ASSERT_NE(actions, nullptr);
      EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
      accessibleNames(item->child(0), out);
    }
  }
}

TEST(MenuContent, ScreenReadersReadEachRowWithItsState) {
  MenuWorld w;
  markedRows(w);
  AppState& state = w.start();
  // Sync is turned on so the header's accessible name ends in "sync on".
  state.sync().enable(w.temp / "sync");
  w.settle();
  state.coordinator().incompatibleBundleIDs.insert("org.example.Zed");
  state.refresh();
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  std::map<std::string, std::string> names;
  accessibleNames(QAccessible::queryAccessibleInterface(&menu), names);
  const std::map<std::string, std::string> expected = {
      {"header", "Desk, sync on"},
      {"app:org.example.Editor", "Editor, in place"},
      {"app:org.example.Term", "Term, 1 window moved"},
      {"app:org.example.Viewer", "Viewer, auto-restore off"},
      {"app:org.example.Zed", "Zed, didn't respond to Accessibility"},
      {"app:org.example.Browser", "Tom & Jerry <b>"},  // no mark: its name
  };
  EXPECT_EQ(names, expected);

  // A sync error, read in words.
  std::filesystem::remove_all(w.temp / "sync");
  state.sync().pull();
  content.aboutToShow(&menu);
  names.clear();
  accessibleNames(QAccessible::queryAccessibleInterface(&menu), names);
  // Only the header is checked here, because the rows have not changed.
  EXPECT_EQ(names["header"], "Desk, sync error");
}

// A saved window that stands full screen is neither in place nor missing: a restore leaves it as it is, and its
// row says so in the words of the notices; "Update Saved Layout" stays off unless something else moved.
TEST(MenuContent, AFullScreenWindowIsNotCalledInPlace) {
  // saved is the frame of the "Doc" slot below; moved differs from it only in position.
  const os::Rect saved{100, 100, 800, 600};
  const os::Rect moved{400, 300, 800, 600};
  struct Shown {
    os::Rect frame;
    bool fullScreen;
  };
  struct Case {
    const char* name;
    std::vector<WindowSlot> savedSlots;
    std::vector<Shown> windows;
    Lines row;  // the row and its first three items
    std::string spoken;
  };
  // notes is a second saved slot that no shown window sits on. A window shown at saved or moved
  // can be full screen or not.
  const WindowSlot doc = slot("Doc", "DISPLAY-A", 100, 100, 800, 600);
  const WindowSlot notes = slot("Notes", "DISPLAY-A", 1000, 100, 600, 400);
  const std::vector<Case> cases = {
      {"its one window full screen",
       {doc},
       {{saved, true}},
       {"> Editor {arrow.up.left.and.arrow.down.right} ?1 window is full screen?", "  Remember", "  Restore Now",
        "  Update Saved Layout [off]"},
       "Editor, 1 window is full screen"},
      {"one in place, one full screen",
       {doc, notes},
       {{saved, false}, {saved, true}},
       {"> Editor {arrow.up.left.and.arrow.down.right} ?1 window is full screen?", "  Remember", "  Restore Now",
        "  Update Saved Layout [off]"},
       "Editor, 1 window is full screen"},
      {"both full screen",
       {doc, notes},
       {{saved, true}, {moved, true}},
       {"> Editor {arrow.up.left.and.arrow.down.right} ?2 windows are full screen?", "  Remember", "  Restore Now",
        "  Update Saved Layout [off]"},
       "Editor, 2 windows are full screen"},
      {"one moved, one full screen",
       {doc, notes},
       {{moved, false}, {saved, true}},
       {"> Editor {arrow.triangle.2.circlepath} ?1 window moved, 1 window is full screen?", "  Remember",
        "  Restore Now", "  Update Saved Layout"},
       "Editor, 1 window moved, 1 window is full screen"},
      {"the saved one in place, another full screen",
       {doc},
       {{saved, false}, {moved, true}},
       {"> Editor {checkmark}", "  Remember", "  Restore Now", "  Update Saved Layout [off]"},
       "Editor, in place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w;
    AppLayout layout = savedLayout("Editor");
    // Replaces the layout's windows with the case's slots, so one layout serves every case.
    layout.windows = c.savedSlots;
    w.remember("org.example.Editor", layout);
    os::SimProcess p;
    p.bundleID = "org.example.Editor";
    p.name = "Editor";
    const os::Pid pid = w.world.addProcess(p);
    for (const Shown& window : c.windows) {
      os::SimWindow sim = simWindow("Doc", window.frame);
      sim.fullScreen = window.fullScreen;
      w.world.addWindow(pid, sim);
    }
    AppState& state = w.start();
    const Lines lines = w.open();
    // Finds where the row starts and compares the row plus the item count that follows. The ASSERT
    // stops the case before slicing from end().
    const auto at = std::find(lines.begin(), lines.end(), c.row.front());
    ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(Lines(at, at + static_cast<std::ptrdiff_t>(c.row.size())), c.row);

    // open() throws its menu away, so a second menu is built to read accessible names.
    MenuContent content(state, nullptr);
    QMenu menu;
    content.aboutToShow(&menu);
    std::map<std::string, std::string> names;
    accessibleNames(QAccessible::queryAccessibleInterface(&menu), names);
    EXPECT_EQ(names["app:org.example.Editor"], c.spoken);
  }
}

// WCAG's contrast ratio of two colours.
double contrast(QColor a, QColor b) {
  // Each channel is made linear, then the channels are weighted and summed. Black on white gives
  // (1 + 0.05) / (0 + 0.05), a ratio of 21.
  auto luminance = [](QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well the text drawn in `rect` reads: the strongest contrast of a pixel there against the most common
// colour there (the background).
double textContrast(const QImage& image, QRect rect) {
  // Counts each pixel's RGB value over the rect, with right() and bottom() included.
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  }
  // The most frequent colour is taken as the background. On a tie, max_element keeps the first one
  // in the map's order of RGB values.
  const QColor background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                            })->first;
  // Starting at 1, the ratio of a colour to itself, a rect of one colour with no text scores 1.
  double best = 1;
  for (const auto& [rgb, count] : counts) best = std::max(best, contrast(QColor(rgb), background));
  return best;
}

TEST(MenuContent, StatusLinesAndSectionHeadersReadAtFourAndAHalfToOne) {
  struct Case {
    const char* name;
    bool access;
    std::vector<QString> lines;  // the texts of the lines to read
  };
  const Case cases[] = {
      {"with access",
       true,
       {"Desk", "Work: nothing to restore.", "Remembered Apps", "No remembered apps yet", "Groups"}},
      {"without access", false, {"Accessibility access needed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w;
    w.world.trusted = c.access;
    w.file.groups = {group("Work", {})};
    AppState& state = w.start();
    // Restoring the memberless "Work" group produces the "Work: nothing to restore." line measured
    // below.
    state.restore(state.layoutFile().groups[0]);
    MenuContent content(state, nullptr);
    QMenu menu;
    content.aboutToShow(&menu);
    // Popped up and given events so the rows are laid out and painted before grab() captures them.
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    const QImage picture = menu.grab().toImage();
    // Hidden after the grab; actionGeometry still gives each row's rect within the captured image.
    menu.hide();
    for (const QString& text : c.lines) {
      SCOPED_TRACE(text.toStdString());
      const auto actions = menu.actions();
      auto it = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == text; });
      ASSERT_NE(it, actions.end());
      EXPECT_GE(textContrast(picture, menu.actionGeometry(*it)), 4.5);
    }
  }
}

TEST(MenuContent, ALongNoticeWrapsAndIsCutWithItsWholeTextInTheTooltip) {
  MenuWorld w;
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  std::string lengthy;
  // Long, and still short enough for the group notice to quote the whole name.
  for (int i = 0; i < 18; ++i) lengthy += (lengthy.empty() ? "" : " ") + std::string("Tom & Jerry <b>");
  for (const std::string& name : {std::string("Tom & Jerry <b>"), lengthy}) {
    const std::string text = name + ": nothing to restore.";
    const bool cut = name == lengthy;
    SCOPED_TRACE(text.size());
    state.restore(group(name, {}));
    content.aboutToShow(&menu);
    auto* notice = qobject_cast<QWidgetAction*>(find(menu, "notice"));
    ASSERT_NE(notice, nullptr);
    // Qt action text doubles a literal "&" so it is not read as a mnemonic, so it is undone before
    // comparing with the notice.
    EXPECT_EQ(notice->text().replace("&&", "&").toStdString(), text) << "screen readers get the whole text";
    const QFontMetrics fm(menu.font());
    const QSize size = notice->defaultWidget()->sizeHint();
    // The extra 10 characters of width and one extra line of height give room for margins around
    // the wrapped label.
    EXPECT_LE(size.width(), fm.averageCharWidth() * (MenuContent::kStatusLineChars + 10));
    EXPECT_LE(size.height(), fm.lineSpacing() * (MenuContent::kNoticeLines + 1));
    EXPECT_LE(menu.sizeHint().width(), fm.averageCharWidth() * (MenuContent::kStatusLineChars + 20));
    if (!cut) {
      // A notice short enough to show whole carries no tooltip of its own, so QAction returns the
      // one it derives.
      EXPECT_EQ(notice->toolTip(), notice->iconText()) << "no tooltip of its own";
    } else {
      // When the notice is cut, both the action and its widget carry the whole text, escaped for
      // rich text.
      EXPECT_EQ(notice->toolTip(), look::richEscaped(text));
      EXPECT_EQ(notice->defaultWidget()->toolTip(), notice->toolTip());
    }
  }
}

// A group named in some 250 characters made the menu 1,688 px wide: names in rows and in the notice show at most
// kNameChars characters, the start and the end of each, and the whole name is in the tooltip and what screen
// readers read.
TEST(MenuContent, LongNamesAreShortenedInTheMiddleWithTheWholeNameInTheTooltip) {
  const std::string work =
      "Everything I open on Monday mornings before the first meeting of the week, including the mail, the calendar, "
      "the team chat, the notes from last week, the quarterly report and the long list of web pages I read every "
      "single week without fail";
  const std::string script = "quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py";
  const std::string cartoon = "Tom & Jerry <b> and the long tale of the cat that chased a mouse";
  MenuWorld w;
  w.remember("org.example.Report", savedLayout(script));
  w.run("org.example.Report", script, true);
  w.run("org.example.Cartoon", cartoon);
  w.file.groups = {group(work, {"org.example.Gone"}), group("Play", {})};
  AppState& state = w.start();
  state.restore(state.layoutFile().groups[0]);
  const std::string notice = *state.notice();
  // An rfind starting at position 0 checks that the notice begins with the whole group name and a
  // colon.
  ASSERT_EQ(notice.rfind(work + ": ", 0), 0u);
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);

  const Lines lines = dumpMenu(&menu);
  // Each shortened name keeps its first 20 and last 19 characters around the ellipsis. The
  // cartoon's tooltip is escaped, while the script's tooltip gives the name and then the mark's
  // text on a new line.
  for (const std::string& expected : Lines{
           "> quarterly_financial_\u2026criptive_name_v2.py {arrow.triangle.2.circlepath} ?" + script +
               "\n1 window moved?",
           "  > Tom & Jerry <b> and \u2026that chased a mouse ?" + look::richEscaped(cartoon).toStdString() + "?",
           "> Everything I open on\u2026e week without fail ?" + work + "?",
           "> Play",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  auto* line = qobject_cast<QWidgetAction*>(find(menu, "notice"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().replace("&&", "&").toStdString(), notice) << "screen readers get the whole text";
  EXPECT_EQ(line->toolTip(), look::richEscaped(notice));
  // kShownLinesProperty holds the lines as drawn. Line breaks become spaces so the shortened start
  // can be matched as one string.
  const QString shown = line->defaultWidget()->property(MenuContent::kShownLinesProperty).toString().replace('\n', ' ');
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Everything I open on\u2026e week without fail: ")))
      << shown.toStdString();

  std::map<std::string, std::string> names;
  accessibleNames(QAccessible::queryAccessibleInterface(&menu), names);
  // Screen readers get every name whole, with the mark's words after the name.
  EXPECT_EQ(names["app:org.example.Report"], script + ", 1 window moved");
  EXPECT_EQ(names["app:org.example.Cartoon"], cartoon);
  EXPECT_EQ(names["group:" + state.layoutFile().groups[0].id.string()], work);

  const QFontMetrics fm(menu.font());
  EXPECT_LE(menu.sizeHint().width(), fm.averageCharWidth() * (MenuContent::kStatusLineChars + 20));
}

// Each row whose name is cut opens a submenu, and the submenu opened first stopped Qt's wait for the row's
// tooltip: with the pointer resting on such a row no tooltip ever showed. The open menu is driven by the pointer
// as a user drives it: a row cut short shows its whole name once the pointer rests on it, in the menu and in
// "Other Running Apps", with its submenu open; the tip goes when the pointer leaves or the menu closes; a whole
// name shows none.
TEST(MenuContent, ThePointerRestingOnARowCutShortShowsItsWholeName) {
  // longWork is 100 "w"s plus a 15-character ending, 115 in all, far more than a row can show.
  const std::string work(120, 'w');
  const std::string longWork = work.substr(0, 100) + " ends like this";
  const std::string tool = "A tool whose name runs on well past what a row of the menu can show";
  MenuWorld w;
  w.run("org.example.Tool", tool);
  w.file.groups = {group(longWork, {}), group("Play", {})};
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  menu.popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QAction* cut = find(menu, QString::fromStdString("group:" + state.layoutFile().groups[0].id.string()));
  QAction* whole = find(menu, QString::fromStdString("group:" + state.layoutFile().groups[1].id.string()));
  QAction* others = find(menu, "Other Running Apps");
  ASSERT_TRUE(cut != nullptr && whole != nullptr && others != nullptr);
  ASSERT_EQ(cut->toolTip(), look::richEscaped(longWork));

  // Moves the pointer to the middle of the row within the given menu, the way a user rests on it.
  auto rest = [](QMenu* m, QAction* row) { QTest::mouseMove(m, m->actionGeometry(row).center()); };
  // Waits up to five seconds for a visible tip that shows this row's tooltip and not some other
  // text.
  auto tipShows = [](QAction* row) {
    return QTest::qWaitFor([row] { return QToolTip::isVisible() && QToolTip::text() == row->toolTip(); }, 5000);
  };
  rest(&menu, cut);
  EXPECT_TRUE(tipShows(cut)) << "tip: " << QToolTip::text().toStdString();
  EXPECT_TRUE(cut->menu()->isVisible()) << "with the row's submenu open";

  // The row whose name is whole: the cut row's tip goes, and none comes once the submenu has opened.
  rest(&menu, whole);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([whole] { return whole->menu()->isVisible(); }, 5000));
  // Waits three tooltip wake-up delays, well past the point where a tip would have shown.
  QTest::qWait(3 * menu.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &menu));
  EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();

  // A row in a submenu.
  rest(&menu, others);
  ASSERT_TRUE(QTest::qWaitFor([others] { return others->menu()->isVisible(); }, 5000));
  // This is a submenu, so the pointer rests on the row inside it, not inside the top-level menu.
  QMenu* apps = others->menu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(apps));
  QAction* app = find(*apps, "app:org.example.Tool");
  ASSERT_NE(app, nullptr);
  rest(apps, app);
  EXPECT_TRUE(tipShows(app)) << "tip: " << QToolTip::text().toStdString();
  EXPECT_EQ(app->toolTip(), look::richEscaped(tool));

  // Escape closes the submenu, and the tip goes with it (left alone, it would stay some ten seconds).
  QTest::keyClick(apps, Qt::Key_Escape);
  EXPECT_FALSE(apps->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
  menu.close();
}

// The whole name of a row that opens a submenu is read beside the menus, not over the submenu the row has
// opened (a tip wider than the menu, put by the pointer, covered the submenu's rows): with the menu near the
// screen's left edge, in the middle and near its right edge, where the submenu opens to the left.
TEST(MenuContent, TheTipOfARowCutShortCoversNeitherTheMenuNorItsOpenSubmenu) {
  // Longer than the row can show, which its tooltip check below confirms.
  const std::string longWork = "Mondays: mail, calendar, chat and the diary";
  MenuWorld w;
  w.file.groups = {group(longWork, {})};
  AppState& state = w.start();
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  // Qt's tooltip is a top-level widget with the object name "qtooltip_label". A visible one is
  // taken to be the tip on show.
  auto tipWindow = [] {
    for (QWidget* tip : QApplication::topLevelWidgets()) {
      if (tip->isVisible() && tip->objectName() == "qtooltip_label") return tip;
    }
    return static_cast<QWidget*>(nullptr);
  };
  struct Case {
    const char* name;
    double across;  // where the menu opens, from the screen's left edge (0) to its right edge (1)
    bool submenuLeft;
  };
  const Case cases[] = {
      {"left edge", 0, false}, {"middle", 0.4, false}, {"right", 0.7, false}, {"right edge", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuContent content(state, nullptr);
    QMenu menu;
    content.aboutToShow(&menu);
    // The menu's left edge is interpolated so that across = 1 puts its right edge on the screen's.
    // With a 1920-pixel screen, a 300-pixel menu and 0.4, that is 648 pixels in.
    const int x = screen.left() + static_cast<int>(c.across * (screen.width() - menu.sizeHint().width()));
    menu.popup(QPoint(x, screen.top() + 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QAction* row = find(menu, QString::fromStdString("group:" + state.layoutFile().groups[0].id.string()));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->toolTip(), look::richEscaped(longWork));
    QTest::mouseMove(&menu, menu.actionGeometry(row).center());
    QMenu* submenu = row->menu();
    // Both the submenu and the tip must be up before the tip's placement is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return submenu->isVisible() && tipWindow() != nullptr; }, 5000));
    EXPECT_EQ(QToolTip::text(), row->toolTip());
    // Only the right-edge case leaves no room on the right, so only there does the submenu open to
    // the left.
    EXPECT_EQ(submenu->frameGeometry().center().x() < menu.frameGeometry().center().x(), c.submenuLeft);
    // A tip that came before the submenu is placed again once it is open.
    auto clear = [&] {
      // The tip must exist, overlap neither the menu nor the submenu, and lie entirely on the
      // screen.
      QWidget* tip = tipWindow();
      return tip != nullptr && !tip->frameGeometry().intersects(menu.frameGeometry()) &&
             !tip->frameGeometry().intersects(submenu->frameGeometry()) && screen.contains(tip->frameGeometry());
    };
    auto said = [](const QRect& r) {
      return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
             std::to_string(r.y());
    };
    EXPECT_TRUE(QTest::qWaitFor(clear, 3000))
        << "tip " << (tipWindow() != nullptr ? said(tipWindow()->frameGeometry()) : "gone") << ", menu "
        << said(menu.frameGeometry()) << ", submenu " << said(submenu->frameGeometry()) << ", screen " << said(screen);
    menu.close();
    // Closing the menu must also take the tip away.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
  }
}

TEST(MenuContent, TheShortcutsItShowsWorkWhileItIsOpen) {
  struct Case {
    Qt::Key key;
    bool fromSubmenu;
    const char* expected;
  };
  const Case cases[] = {
      {Qt::Key_Comma, false, "settings"},
      {Qt::Key_Question, false, "help"},
      {Qt::Key_Q, false, "quit"},
      {Qt::Key_Q, true, "quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected + std::string(c.fromSubmenu ? " from a submenu" : ""));
    MenuWorld w;
    w.run("org.example.Viewer", "Viewer");
    AppState& state = w.start();
    std::vector<std::string> ran;
    // The help window's factory is replaced so opening help records "help" and builds a plain
    // widget.
    state.windows().setFactory(WindowPresenter::kHelp, [&ran] {
      ran.push_back("help");
      return new QWidget();
    });
    // The second argument is what the menu runs for Settings. quit is set separately on the
    // content object.
    MenuContent content(state, [&ran] { ran.push_back("settings"); });
    content.quit = [&ran] { ran.push_back("quit"); };
    QMenu menu;
    content.aboutToShow(&menu);
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    if (c.fromSubmenu) {
      QMenu* others = find(menu, "Other Running Apps")->menu();
      others->popup(QPoint(40, 40));
      QApplication::processEvents();
      // The key must go to the open submenu, so the test checks that it is the active popup.
      ASSERT_EQ(QApplication::activePopupWidget(), others);
    }
    // Sent to whichever popup is active with Ctrl held, as a user would press it while the menu is
    // open.
    QTest::keyClick(QApplication::activePopupWidget(), c.key, Qt::ControlModifier);
    QApplication::processEvents();
    // Exactly one command ran, and every popup closed with it.
    EXPECT_EQ(ran, std::vector<std::string>{c.expected});
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Closes the help window that the help case opened, so the next case starts clean.
    if (QWidget* help = state.windows().window(WindowPresenter::kHelp)) help->close();
  }
}

TEST(MenuContent, OpeningWithAccessRunsADriftPassAndCommandsRunAfterTheMenuCloses) {
  MenuWorld w;
  w.remember("org.example.Editor", savedLayout("Editor"));
  w.run("org.example.Editor", "Editor");
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  // The window still sits at its saved frame, so the first opening finds nothing drifted.
  EXPECT_TRUE(state.driftedIDs().empty());

  // The window moves after start: the next opening sees it.
  w.world.setFrame(w.windowOf("org.example.Editor"), {500, 500, 800, 600});
  // Each opening with access runs a drift pass of its own, so this one sees the window's new frame
  // without refresh.
  content.aboutToShow(&menu);
  EXPECT_EQ(state.driftedIDs(), IDSet{"org.example.Editor"});

  QAction* restoreAll = find(menu, "Restore All");
  ASSERT_NE(restoreAll, nullptr);
  // Triggering only queues the restore. The frame stays put until events are processed and the
  // world settles.
  restoreAll->trigger();
  EXPECT_EQ(w.world.currentFrame(w.windowOf("org.example.Editor")), (os::Rect{500, 500, 800, 600}))
      << "nothing runs inside the menu's signal";
  QApplication::processEvents();
  w.settle();
  EXPECT_EQ(w.world.currentFrame(w.windowOf("org.example.Editor")), (os::Rect{100, 100, 800, 600}));

  QPointer<QAction> old = restoreAll;
  content.aboutToShow(&menu);
  // Each opening deletes the previous opening's actions, so a QPointer to one of them becomes
  // null.
  EXPECT_TRUE(old.isNull()) << "the previous generation goes at the next opening";
}

TEST(MenuContent, ACommandWithAnAlertFromTheMenuSurvivesARebuildInsideTheAlert) {
  MenuWorld w;
  w.remember("org.example.Editor", savedLayout("Editor"));
  w.run("org.example.Editor", "Editor");
  AppState& state = w.start();
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  // While the confirmation is up, the menu opens again and a merge refreshes the state.
  w.prompts.duringAlert = [&](const Alert&) {
    content.aboutToShow(&menu);
    state.refresh();
  };
  QMenu* editor = find(menu, "app:org.example.Editor")->menu();
  find(*editor, "Remember")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.prompts.alerts.size(), 1u);
  EXPECT_EQ(w.prompts.alerts[0].messageText, "Replace the saved layout for Editor?");
  // The command still completes after the rebuild, as the notice of the remembered window shows.
  EXPECT_EQ(state.notice(), std::optional<std::string>("Remembered 1 window of Editor."));
}

TEST(MenuContent, ForgetMovesTheRowAndClearsTheNotice) {
  MenuWorld w;
  w.remember("org.example.Editor", savedLayout("Editor"));
  w.run("org.example.Editor", "Editor");
  AppState& state = w.start();
  // A notice exists beforehand, so the test can show that Forget clears it.
  state.restore(group("Work", {}));
  ASSERT_TRUE(state.notice().has_value());

  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  QMenu* editor = find(menu, "app:org.example.Editor")->menu();
  find(*editor, "Forget")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(state.notice().has_value());
  EXPECT_TRUE(state.rememberedApps().empty());
  // The forgotten Editor is still running, so it now counts among the other applications.
  ASSERT_EQ(state.otherApps().size(), 1u);
  content.aboutToShow(&menu);
  const Lines lines = dumpMenu(&menu);
  // After the next opening the remembered section shows its empty line again.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "| No remembered apps yet"), lines.end());
}

}  // namespace
}  // namespace tarnhold::app::testing
