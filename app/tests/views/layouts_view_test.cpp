// The Layouts tab and its title-pattern fields on the real AppState and the simulated world.

#include "tarnhold/app/layouts_view.h"
#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/arrangement_map_view.h"
#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/pattern_field.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/settings_view.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/title_pattern.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <set>

namespace tarnhold::app::testing {
namespace {

using ::tarnhold::testing::slot;

// Builds a test display from only an id, an x offset, a size and a built-in flag. The name is
// derived as "Screen " plus the id, so displays in one setup get distinct names. Every other field
// keeps DisplayInfo's defaults.
DisplayInfo display(std::string uuid, double x, double width, double height, bool builtIn = false) {
  DisplayInfo d;
  d.uuid = std::move(uuid);
  // The name is read from d.uuid and not from the parameter, because the parameter was moved from
  // on the line before.
  d.name = "Screen " + d.uuid;
  d.builtIn = builtIn;
  d.x = x;
  d.width = width;
  d.height = height;
  return d;
}

// The world's own display (the current setup).
DisplayInfo mainDisplay() {
  // DISPLAY-A is the id that every slot in standardFile points at. Desk is built from exactly this
  // display, so deskID() and the current badge both depend on it.
  return display("DISPLAY-A", 0, 1920, 1080, true);
}

// Every layout built here has the same saved date and the machine id "OTHER". autoRestore defaults
// to true, so a later setAutoRestore(..., true) on such a layout changes nothing.
AppLayout layoutOf(std::string name, std::vector<WindowSlot> windows, bool autoRestore = true) {
  AppLayout l;
  l.appName = std::move(name);
  l.savedAt = date::utc(2025, 1, 1);
  l.windows = std::move(windows);
  l.machineID = "OTHER";
  l.autoRestore = autoRestore;
  return l;
}

// Ties the simulated AppWorld to an in-memory LayoutFile and the view under test. Tests fill
// `file` through addSetup or standardFile first, then call start(). start() writes `file` to disk,
// so any edit to `file` after it reaches neither the state nor the view.
struct LayoutsWorld {
  AppWorld w;
  LayoutFile file = LayoutFile::empty();
  std::unique_ptr<LayoutsView> view;

  // The id comes from makeID over the displays, so the same displays always give the same id;
  // deskID() and the unnamed-setup lookups rely on that. The returned reference points into
  // file.configurations, so callers finish with it before adding another setup.
  DisplayConfiguration& addSetup(std::string name, std::vector<DisplayInfo> displays) {
    const std::string id = DisplayConfiguration::makeID(displays);
    file.configurations.push_back(DisplayConfiguration(id, std::move(name), std::move(displays)));
    return file.configurations.back();
  }
  // A desk of the current display with an editor of two windows and a terminal of one.
  void standardFile() {
    DisplayConfiguration& desk = addSetup("Desk", {mainDisplay()});
    WindowSlot second = slot("Notes — Editor", "DISPLAY-A", 500, 100, 600, 400);
    desk.apps["org.example.Editor"] = layoutOf("Editor", {slot("Main — Editor", "DISPLAY-A", 0, 0, 800, 600), second});
    desk.apps["org.example.Term"] = layoutOf("Term", {slot("", "DISPLAY-A", 10, 10, 400, 300)});
  }
  // The file is written before startState so the state loads it. The view is then built on that
  // state, sized 640×700 and shown. processEvents lets the layout settle, so visibility and
  // geometry checks that follow see real values.
  LayoutsView& start() {
    writeText(w.layoutsPath, file.encodeBytes());
    w.startState();
    view = std::make_unique<LayoutsView>(*w.state);
    view->resize(640, 700);
    view->show();
    processEvents();
    return *view;
  }
  // Re-reads and decodes the file on disk, so assertions check what was actually saved rather than
  // in-memory state.
  LayoutFile onDisk() { return LayoutFile::decodeBytes(readText(w.layoutsPath)); }
  QWidget* setupRow(const std::string& id) { return child(view.get(), ("setup:" + id).c_str()); }
  QWidget* appRow(const std::string& bundleID) { return child(view.get(), ("app:" + bundleID).c_str()); }
  // Window rows are named "window:<position>" inside their app row, with zero-based positions in
  // the layout's window order. The first PatternField found in that row is returned.
  PatternField* pattern(const std::string& bundleID, int position) {
    QWidget* row = child(appRow(bundleID), ("window:" + std::to_string(position)).c_str());
    return row->findChild<PatternField*>();
  }
  // Recomputes the id that standardFile's Desk received, because makeID is given the same single
  // display.
  std::string deskID() { return DisplayConfiguration::makeID({mainDisplay()}); }
};

// An empty file shows the empty-state text and hides the map. The reveal button passes the layouts
// path to the revealer. If the revealer refuses, an alert appears that contains the path.
TEST(LayoutsView, EmptyFileShowsTheEmptyStateAndTheRevealButton) {
  LayoutsWorld l;
  l.start();
  QLabel* empty = child<QLabel>(l.view.get(), "emptyLayouts");
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text().toStdString(),
            "No layouts yet. Arrange an app's windows, then choose Remember for it in the Tarnhold menu.");
  EXPECT_FALSE(child(l.view.get(), "arrangementMap")->isVisible());
  QTest::mouseClick(child<QPushButton>(l.view.get(), "showLayoutsFile"), Qt::LeftButton);
  processEvents();
  // With no refusal set, the path is revealed exactly once and no alert is raised.
  EXPECT_EQ(l.w.fileRevealer.revealed, std::vector<std::string>{l.w.layoutsPath});
  EXPECT_TRUE(l.w.prompts.alerts.empty());

  // No file manager takes it: the user is told why, and where the file is.
  l.w.fileRevealer.refusal = "No file manager answered, and no application is set to open folders.";
  QTest::mouseClick(child<QPushButton>(l.view.get(), "showLayoutsFile"), Qt::LeftButton);
  processEvents();
  ASSERT_EQ(l.w.prompts.alerts.size(), 1u);
  EXPECT_EQ(l.w.prompts.alerts[0].messageText, "Couldn't show the layouts file");
  EXPECT_NE(l.w.prompts.alerts[0].informativeText.find(l.w.layoutsPath), std::string::npos);
}

TEST(LayoutsView, RowsShowTheFileInOrderWithTheirTextsAndBadges) {
  LayoutsWorld l;
  l.standardFile();
  // Same sizes as the current display, another id: matched by compatible sizes only, so no badge.
  DisplayConfiguration& twin = l.addSetup("Twin", {display("DISPLAY-Z", 0, 1920, 1080)});
  // The title holds & and <b> to check that it is shown as plain text. The size 1280.9×800.2 must
  // read "1280×800", so fractions are cut off rather than rounded; 1280.9 would otherwise round to
  // 1281.
  WindowSlot minimized = slot("Tom & Jerry <b>", "DISPLAY-Z", 0, 0, 1280.9, 800.2);
  minimized.minimized = true;
  // The ids are inserted as beta, alpha, Zed. The order asserted later therefore comes from
  // sorting, not insertion.
  for (const char* id : {"com.beta.App", "com.alpha.App", "com.Zed.App"}) twin.apps[id] = layoutOf(id, {minimized});
  const std::string twinID = twin.id;
  l.addSetup("Pair", {display("L", 0, 1000, 800), display("R", 1000, 1000, 800)});
  l.start();
  // If loading fails, the state's notice, when there is one, is printed to explain why.
  ASSERT_EQ(l.w.state->layoutFile().configurations.size(), 3u) << (l.w.state->notice() ? *l.w.state->notice() : "");

  EXPECT_TRUE(child(l.setupRow(l.deskID()), "currentBadge")->isVisible());
  EXPECT_FALSE(child(l.setupRow(twinID), "currentBadge")->isVisible());
  // Returns the first label in the setup row that ends in "display" or "displays", or "?" when
  // none does.
  auto countOf = [&](const std::string& id) {
    for (QLabel* label : l.setupRow(id)->findChildren<QLabel*>()) {
      if (label->text().endsWith("display") || label->text().endsWith("displays")) return label->text().toStdString();
    }
    return std::string("?");
  };
  EXPECT_EQ(countOf(l.deskID()), "1 display");
  EXPECT_EQ(countOf(DisplayConfiguration::makeID({display("L", 0, 1000, 800), display("R", 1000, 1000, 800)})),
            "2 displays");

  // Applications by identifier in code-point order: upper case first, whatever the names.
  std::vector<std::string> order;
  // Collects the object names of every app row under Twin's setup row, searching all levels.
  for (QWidget* w : l.setupRow(twinID)->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively)) {
    if (w->objectName().startsWith("app:")) order.push_back(w->objectName().toStdString());
  }
  std::vector<std::pair<int, std::string>> placed;
  // Pairing each row with its y position and sorting gives the on-screen order. substr(4) strips
  // the "app:" prefix to look the row up again.
  for (const std::string& name : order) placed.emplace_back(l.appRow(name.substr(4))->y(), name);
  std::sort(placed.begin(), placed.end());
  ASSERT_EQ(placed.size(), 3u);
  // 'Z' is 0x5A and 'a' is 0x61, so in code-point order com.Zed.App comes before com.alpha.App,
  // even though z follows a alphabetically.
  EXPECT_EQ(placed[0].second, "app:com.Zed.App");
  EXPECT_EQ(placed[1].second, "app:com.alpha.App");
  EXPECT_EQ(placed[2].second, "app:com.beta.App");

  QWidget* window = child(l.appRow("com.alpha.App"), "window:0");
  EXPECT_EQ(child<look::MiddleElidedLabel>(window, "windowTitle")->fullText().toStdString(), "Tom & Jerry <b>");
  // Plain-text format keeps "<b>" visible as characters instead of applying it as markup.
  EXPECT_EQ(child<QLabel>(window, "windowTitle")->textFormat(), Qt::PlainText);
  EXPECT_EQ(child<QLabel>(window, "windowSize")->text().toStdString(), "1280×800 · minimized");
  EXPECT_EQ(child<look::MiddleElidedLabel>(l.appRow("org.example.Editor"), "appText")->fullText().toStdString(),
            "Editor · 2 windows");
  EXPECT_EQ(child<look::MiddleElidedLabel>(l.appRow("org.example.Term"), "appText")->fullText().toStdString(),
            "Term · 1 window");
  QWidget* untitled = child(l.appRow("org.example.Term"), "window:0");
  // An empty title is shown as "(untitled)". Accessible names use the word "untitled" without
  // parentheses.
  EXPECT_EQ(child<look::MiddleElidedLabel>(untitled, "windowTitle")->fullText().toStdString(), "(untitled)");
  EXPECT_EQ(child<QToolButton>(untitled, "deleteWindow")->accessibleName().toStdString(), "Delete window untitled");
  EXPECT_EQ(child<QToolButton>(l.appRow("org.example.Term"), "deleteApp")->accessibleName().toStdString(),
            "Delete Term layout");
  EXPECT_EQ(child<QToolButton>(l.appRow("org.example.Term"), "appMap")->accessibleName().toStdString(),
            "Show Term windows on the map");
}

TEST(LayoutsView, LongTextsAreShortenedToTheWindowWithTheWholeTextInATooltip) {
  LayoutsWorld l;
  const std::string title = "Quarterly report <b>draft</b> & notes for the regional meeting — Editor";
  const std::string name = "An editor with a very long name that goes on & on <i>and on</i>";
  const std::string setupName = "The desk in the office upstairs, with the monitor on the left & the lamp";
  DisplayConfiguration& desk = l.addSetup(setupName, {mainDisplay()});
  desk.apps["org.example.Editor"] = layoutOf(name, {slot(title, "DISPLAY-A", 0, 0, 800, 600)});
  // The state is started by hand instead of through start(), because here the LayoutsView is
  // created by SettingsView and l.view stays empty.
  writeText(l.w.layoutsPath, l.file.encodeBytes());
  l.w.startState();
  // In a settings window of the real size, everything opened.
  SettingsView window(*l.w.state, SettingsView::Tabs{nullptr, [](AppState& s) { return new LayoutsView(s); }, nullptr});
  window.tabs()->setCurrentIndex(1);
  window.show();
  processEvents();
  // Expanding every disclosure group makes the window rows visible, so their geometry can be
  // measured.
  for (auto* group : window.findChildren<look::DisclosureGroup*>()) group->setExpanded(true);
  processEvents();

  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // No horizontal scroll bar means the long texts are elided to fit instead of widening the
  // content.
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  // The size and the delete button stay in view.
  QWidget* row = window.findChild<QWidget*>("window:0");
  ASSERT_NE(row, nullptr);
  for (const char* control : {"windowSize", "deleteWindow"}) {
    QWidget* w = child(row, control);
    // Maps the control's top-left corner into viewport coordinates. The check below then requires
    // its whole rectangle to lie inside the viewport.
    const QRect inViewport(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << control;
  }
  struct Shortened {
    look::MiddleElidedLabel* label;
    std::string whole;
  };
  // For each shortened label, the shown text differs from the whole text and contains an ellipsis.
  // The tooltip and the accessible name both carry the whole text.
  for (const Shortened& s :
       {Shortened{child<look::MiddleElidedLabel>(row, "windowTitle"), title},
        Shortened{child<look::MiddleElidedLabel>(child(&window, "app:org.example.Editor"), "appText"),
                  name + " · 1 window"}}) {
    SCOPED_TRACE(s.whole);
    EXPECT_NE(s.label->text().toStdString(), s.whole);
    EXPECT_TRUE(s.label->text().contains(QStringLiteral("…")));
    EXPECT_EQ(shownToolTip(s.label->toolTip()), s.whole);
    EXPECT_EQ(accessibleFacts(s.label).name, s.whole);
  }
  auto* field = child<CommitTextField>(child(&window, ("setup:" + desk.id).c_str()), "setupName");
  EXPECT_EQ(shownToolTip(field->toolTip()), setupName);
  // The map takes the whole width above the list.
  EXPECT_EQ(child(&window, "arrangementMap")->width(), scroll->width());
}

TEST(LayoutsView, ScreenReadersNameEachControlAfterItsRow) {
  LayoutsWorld l;
  l.standardFile();
  // A setup with an empty name and one 800×600 display. Its controls fall back to "Display setup"
  // or "with 1 display" in place of a name.
  l.addSetup("", {display("X", 0, 800, 600)});
  l.start();
  const auto toggleOf = [](QWidget* row) { return accessibleFacts(child(row, "disclosure")).name; };
  // A setup's disclosure name joins the setup name and its display count.
  EXPECT_EQ(toggleOf(l.setupRow(l.deskID())), "Details of Desk, 1 display");
  EXPECT_EQ(toggleOf(l.setupRow(DisplayConfiguration::makeID({display("X", 0, 800, 600)}))),
            "Details of Display setup, 1 display");
  EXPECT_EQ(toggleOf(l.appRow("org.example.Editor")), "Details of Editor · 2 windows");
  EXPECT_EQ(accessibleFacts(child(l.setupRow(l.deskID()), "setupName")).name, "Display setup name");
  EXPECT_EQ(accessibleFacts(l.pattern("org.example.Editor", 0)->field()).name, "Title pattern for Main — Editor");
  EXPECT_EQ(accessibleFacts(l.pattern("org.example.Term", 0)->field()).name, "Title pattern for untitled");

  // The controls that stand on every row carry their row's subject.
  const std::string unnamedID = DisplayConfiguration::makeID({display("X", 0, 800, 600)});
  struct Named {
    QWidget* control;
    std::string name;
  };
  for (const Named& n : {
           Named{child(l.appRow("org.example.Editor"), "autoRestore"), "Auto-restore Editor here"},
           Named{child(l.appRow("org.example.Term"), "autoRestore"), "Auto-restore Term here"},
           Named{l.pattern("org.example.Editor", 0)->suggestButton(), "Suggest a title pattern for Main — Editor"},
           Named{l.pattern("org.example.Editor", 1)->suggestButton(), "Suggest a title pattern for Notes — Editor"},
           Named{l.pattern("org.example.Term", 0)->suggestButton(), "Suggest a title pattern for untitled"},
           Named{child(l.setupRow(l.deskID()), "setupMap"), "Show display setup Desk on the map"},
           Named{child(l.setupRow(unnamedID), "setupMap"), "Show display setup with 1 display on the map"},
           Named{child(l.setupRow(l.deskID()), "deleteSetup"), "Delete display setup Desk"},
           Named{child(l.setupRow(unnamedID), "deleteSetup"), "Delete display setup with 1 display"},
       }) {
    EXPECT_EQ(accessibleFacts(n.control).name, n.name);
  }
  // No two controls of one kind share a name.
  for (const char* kind :
       {"autoRestore", "suggestPattern", "setupMap", "deleteSetup", "appMap", "deleteApp", "deleteWindow"}) {
    std::set<std::string> names;
    const QList<QWidget*> controls = l.view->findChildren<QWidget*>(kind);
    ASSERT_FALSE(controls.isEmpty()) << kind;
    for (QWidget* control : controls) {
      const std::string name = accessibleFacts(control).name;
      EXPECT_TRUE(names.insert(name).second) << kind << ": " << name;
    }
  }
}

TEST(LayoutsView, MapSelectionHighlightsAndFallsBack) {
  LayoutsWorld l;
  // Other is added before standardFile, so it is the first configuration in the file, and Desk is
  // the second.
  l.addSetup("Other", {display("X", 0, 800, 600)});
  l.standardFile();
  l.start();
  auto* map = child<ArrangementMapView>(l.view.get(), "arrangementMap");
  // Nothing chosen: the setup of the current displays, without windows.
  EXPECT_EQ(map->accessibleDescription().toStdString(), "1 display");
  QToolButton* appMap = child<QToolButton>(l.appRow("org.example.Editor"), "appMap");
  QToolButton* setupMap = child<QToolButton>(l.setupRow(l.deskID()), "setupMap");
  QTest::mouseClick(appMap, Qt::LeftButton);
  // Choosing Editor's map button shows Desk's display with Editor's two windows. Only that button
  // is highlighted, and the app's text turns demibold.
  EXPECT_EQ(map->accessibleDescription().toStdString(), "1 display, 2 windows");
  EXPECT_TRUE(appMap->property("highlighted").toBool());
  EXPECT_FALSE(setupMap->property("highlighted").toBool());
  EXPECT_EQ(child<QLabel>(l.appRow("org.example.Editor"), "appText")->font().weight(), QFont::DemiBold);
  QTest::mouseClick(setupMap, Qt::LeftButton);
  EXPECT_TRUE(setupMap->property("highlighted").toBool());
  EXPECT_FALSE(appMap->property("highlighted").toBool());
  // Choosing a setup shows its displays without any application's windows.
  EXPECT_EQ(map->accessibleDescription().toStdString(), "1 display");

  // The chosen setup is deleted: the map falls back to the current setup.
  QTest::mouseClick(appMap, Qt::LeftButton);
  // Deleted directly through the view while Editor, inside Desk, is still the selection.
  l.view->deleteConfiguration(l.deskID());
  processEvents();
  // Other, added first, remains as the only setup. With its one display it reads "1 display", the
  // same text the current setup gives.
  EXPECT_EQ(map->accessibleDescription().toStdString(), "1 display") << "the first setup, without windows";
}

TEST(LayoutsView, EveryEditReachesTheFileOnDiskAndAnEditOfNothingWritesNothing) {
  LayoutsWorld l;
  l.standardFile();
  l.start();
  const std::string desk = l.deskID();
  // Counts AppState::changed emissions as saves across the no-op edits below.
  QSignalSpy saves(l.w.state.get(), &AppState::changed);

  // Each call here matches what is already stored or names nothing. Desk is already named so,
  // autoRestore already defaults to true and the pattern is already empty. Index 7 is past
  // Editor's two windows, and neither the app nor the setup exists.
  l.view->rename(desk, "Desk");
  l.view->setAutoRestore(desk, "org.example.Editor", true);
  l.view->setPattern(desk, "org.example.Editor", 0, std::nullopt);
  l.view->deleteWindow(desk, "org.example.Editor", 7);
  l.view->deleteWindow(desk, "org.example.Gone", 0);
  l.view->rename("no-such-setup", "X");
  EXPECT_EQ(saves.count(), 0) << "nothing changed, nothing saved";

  // An empty name is kept as "" on disk rather than refused.
  l.view->rename(desk, "");
  EXPECT_EQ(l.onDisk().configurations.at(0).name, "");
  l.view->setAutoRestore(desk, "org.example.Editor", false);
  EXPECT_FALSE(l.onDisk().configurations.at(0).apps.at("org.example.Editor").autoRestore);
  // Changing autoRestore leaves the layout's windows untouched.
  EXPECT_EQ(l.onDisk().configurations.at(0).apps.at("org.example.Editor").windows.size(), 2u);
  l.view->setPattern(desk, "org.example.Editor", 1, "^Notes");
  EXPECT_EQ(l.onDisk().configurations.at(0).apps.at("org.example.Editor").windows.at(1).titlePattern,
            std::optional<std::string>("^Notes"));
  l.view->setPattern(desk, "org.example.Editor", 1, std::nullopt);
  EXPECT_FALSE(l.onDisk().configurations.at(0).apps.at("org.example.Editor").windows.at(1).titlePattern);

  // The only window of an application goes, and the application with it; the setup stays.
  l.view->deleteWindow(desk, "org.example.Term", 0);
  EXPECT_EQ(l.onDisk().configurations.at(0).apps.count("org.example.Term"), 0u);
  l.view->deleteApp(desk, "org.example.Editor");
  ASSERT_EQ(l.onDisk().configurations.size(), 1u);
  EXPECT_TRUE(l.onDisk().configurations.at(0).apps.empty());
  l.view->deleteConfiguration(desk);
  const LayoutFile last = l.onDisk();
  EXPECT_TRUE(last.configurations.empty());
  // Deleted setups and application layouts leave tombstones for sync.
  EXPECT_GE(last.tombstones.size(), 2u);
  processEvents();
  // With no setups left, the empty-state label is shown again.
  EXPECT_TRUE(child(l.view.get(), "emptyLayouts")->isVisible());
}

TEST(LayoutsView, ATypedNameSurvivesARefreshAndCommitsWhenTheFieldIsLeft) {
  LayoutsWorld l;
  l.standardFile();
  l.start();
  auto* name = child<CommitTextField>(l.setupRow(l.deskID()), "setupName");
  name->setFocus();
  // Typing goes after the existing "Desk", which gives the draft "Desk at home" checked below.
  QTest::keyClicks(name, " at home");
  // An application launches meanwhile: the state refreshes and the tab redraws.
  os::SimApp app;
  app.bundleID = "org.example.Viewer";
  app.name = "Viewer";
  // Installing and launching an app, then advancing the simulated world by 1, makes the state
  // refresh and the tab redraw.
  l.w.world.installApp(app);
  l.w.world.launch("org.example.Viewer");
  l.w.advance(1);
  processEvents();
  // The same pointer shows the field was kept rather than rebuilt, which is how its uncommitted
  // draft survives the refresh.
  EXPECT_EQ(child<CommitTextField>(l.setupRow(l.deskID()), "setupName"), name) << "the same field, not rebuilt";
  EXPECT_EQ(name->draft(), "Desk at home");
  // Return commits the draft, and the new name must then be on disk.
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(l.onDisk().configurations.at(0).name, "Desk at home");
}

TEST(LayoutsView, ADraftLandsOnTheWindowItWasTypedForWhenAnEarlierWindowIsDeleted) {
  LayoutsWorld l;
  l.standardFile();
  l.start();
  // Position 1 is "Notes — Editor". Its field gets focus and an uncommitted draft.
  PatternField* second = l.pattern("org.example.Editor", 1);
  second->field()->setFocus();
  QTest::keyClicks(second->field(), "^Notes");
  // Window 1 is deleted while the draft under window 2 is not committed yet.
  QTest::mouseClick(child<QToolButton>(child(l.appRow("org.example.Editor"), "window:0"), "deleteWindow"),
                    Qt::LeftButton);
  // Lets the deletion and the resulting loss of focus run, so the draft is committed before the
  // file is read.
  processEvents();
  const AppLayout editor = l.onDisk().configurations.at(0).apps.at("org.example.Editor");
  ASSERT_EQ(editor.windows.size(), 1u);
  EXPECT_EQ(editor.windows[0].title, "Notes — Editor");
  EXPECT_EQ(editor.windows[0].titlePattern, std::optional<std::string>("^Notes"));
}

TEST(PatternField, MarksInvalidDraftsCommitsByTheRulesAndSuggests) {
  std::vector<std::optional<std::string>> commits;
  QWidget window;
  // The field is given a title, no stored pattern and a callback that records every commit,
  // including ones with no value.
  auto* field = new PatternField(
      "Report — Editor", std::nullopt, [&](const std::optional<std::string>& p) { commits.push_back(p); }, &window);
  window.show();
  EXPECT_FALSE(field->isInvalid());
  EXPECT_EQ(field->field()->toolTip().toStdString(), PatternField::kValidHelp);
  // Return on an empty field commits nullopt rather than an empty string.
  QTest::keyClick(field->field(), Qt::Key_Return);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_FALSE(commits[0].has_value()) << "an empty field is no pattern";

  // "(" opens a group that is never closed, so the draft is marked invalid and the tooltip
  // switches to the invalid help.
  QTest::keyClicks(field->field(), "(");
  EXPECT_TRUE(field->isInvalid());
  EXPECT_EQ(field->field()->toolTip().toStdString(), PatternField::kInvalidHelp);
  QTest::keyClick(field->field(), Qt::Key_Return);
  // An invalid draft is still committed exactly as typed.
  EXPECT_EQ(commits.back(), std::optional<std::string>("(")) << "stored as typed all the same";

  // setText with only spaces re-evaluates validity without committing, and whitespace alone is not
  // marked invalid.
  field->field()->setText("   ");
  EXPECT_FALSE(field->isInvalid());

  ASSERT_TRUE(field->suggestButton()->isEnabled());
  QTest::mouseClick(field->suggestButton(), Qt::LeftButton);
  // Suggest commits at once without Return and also fills the draft. The suggestion begins with
  // "^.*".
  EXPECT_EQ(commits.back(), TitlePattern::suggest("Report — Editor")) << "stored at once";
  EXPECT_EQ(field->draft(), commits.back().value_or(""));
  EXPECT_EQ(commits.back()->rfind("^.*", 0), 0u);

  // A title with no separator, an empty title, or a separator with nothing after it leaves suggest
  // disabled.
  for (const char* title : {"Plain title", "", "Ends with — "}) {
    field->setStored(title, std::nullopt);
    EXPECT_FALSE(field->suggestButton()->isEnabled()) << title;
  }
  // "a - b | c" holds both '-' and '|'. The suggestion ends in "c$" and leaves out "b", so the '|'
  // that occurs last is the separator chosen.
  field->setStored("a - b | c", std::nullopt);
  ASSERT_TRUE(field->suggestButton()->isEnabled());
  QTest::mouseClick(field->suggestButton(), Qt::LeftButton);
  EXPECT_NE(commits.back()->find("c$"), std::string::npos) << *commits.back();
  EXPECT_EQ(commits.back()->find("b"), std::string::npos) << "the separator that occurs last wins";
}

}  // namespace
}  // namespace tarnhold::app::testing
