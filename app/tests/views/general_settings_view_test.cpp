#include "tarnhold/app/general_settings_view.h"
#include "views/settings_test_support.h"

#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/layouts_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/settings_view.h"
#include "tarnhold/app/stepper.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/window_presenter.h"
#include "tarnhold/sync_document.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <limits>

namespace tarnhold::app::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class GeneralTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.start();
    ASSERT_NE(s.openSettings(), nullptr);
  }
  template <class T = QWidget>
  T* control(const char* name) {
    return child<T>(s.general(), name);
  }
  Stepper* stepper(const char* name) { return control<Stepper>(name); }
  std::string stepperText(const char* name) { return stepper(name)->label()->text().toStdString(); }
  void click(const char* name) { clickButton(control<QAbstractButton>(name)); }
  void step(const char* name, const char* button) { clickButton(child<QToolButton>(stepper(name), button)); }
  bool canStep(const char* name, const char* button) { return child<QToolButton>(stepper(name), button)->isEnabled(); }
  // A value put into the coordinator's file as an edited or imported file would bring it.
  void storeLaunchWatch(double seconds) {
    s.state().coordinator().file.settings.launchWatchSeconds = seconds;
    s.state().refresh();
    processEvents();
  }

  SettingsWorld s;
};

TEST_F(GeneralTabTest, ShowsTheDefaultsAndEveryControl) {
  EXPECT_EQ(stepperText("launchWatchSeconds"), "Keep placing new windows for 60 s after launch");
  EXPECT_EQ(stepperText("displaySettleSeconds"), "Wait 3 s for displays to settle");
  EXPECT_TRUE(control<QCheckBox>("restoreOnLaunch")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("restoreOnDisplayChange")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("automaticUpdateChecks")->isChecked());
  // The offline framework can never check.
  EXPECT_FALSE(control("checkNow")->isEnabled());

  std::vector<std::string> headers;
  for (QLabel* header : s.general()->findChildren<QLabel*>("sectionHeader"))
    headers.push_back(header->text().toStdString());
  EXPECT_EQ(headers,
            (std::vector<std::string>{"Automatic Restore", "Timing", "Hotkeys", "Backup", "Sync", "Updates", "Help"}));
  // Every control is shown and only "Check Now" is ever disabled.
  for (const char* name :
       {"launchAtLogin", "restoreOnLaunch", "restoreOnDisplayChange", "exportLayouts", "importLayouts", "syncToggle",
        "chooseSyncFolder", "automaticUpdateChecks", "openHelp", "showWelcome"}) {
    EXPECT_TRUE(control(name)->isVisibleTo(s.general())) << name;
    EXPECT_TRUE(control(name)->isEnabled()) << name;
  }
  EXPECT_EQ(control<QPushButton>("exportLayouts")->text().toStdString(), "Export Layouts…");
}

TEST_F(GeneralTabTest, EachChangeWritesOnceAndTheFileFollows) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* key;
    nlohmann::json stored;
  };
  const Case cases[] = {
      {"restore on launch off", [&] { click("restoreOnLaunch"); }, "restoreOnLaunch", false},
      {"restore on launch on", [&] { click("restoreOnLaunch"); }, "restoreOnLaunch", true},
      {"display change off", [&] { click("restoreOnDisplayChange"); }, "restoreOnDisplayChange", false},
      {"watch up", [&] { step("launchWatchSeconds", "increment"); }, "launchWatchSeconds", 65.0},
      {"watch down", [&] { step("launchWatchSeconds", "decrement"); }, "launchWatchSeconds", 60.0},
      {"watch down again", [&] { step("launchWatchSeconds", "decrement"); }, "launchWatchSeconds", 55.0},
      {"settle up", [&] { step("displaySettleSeconds", "increment"); }, "displaySettleSeconds", 4.0},
      {"settle down twice",
       [&] {
         step("displaySettleSeconds", "decrement");
         step("displaySettleSeconds", "decrement");
       },
       "displaySettleSeconds", 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = s.files.writes;
    const Settings settingsBefore = s.state().layoutFile().settings;
    c.act();
    const int expectedWrites = std::string(c.name) == "settle down twice" ? 2 : 1;
    EXPECT_EQ(s.files.writes - before, expectedWrites);
    EXPECT_EQ(s.savedSettings().at(c.key), c.stored);
    // Only that field changed, in the published file as on disk.
    const Settings& now = s.state().layoutFile().settings;
    EXPECT_EQ(now, s.state().coordinator().file.settings);
    const int changedFields = (now.restoreOnLaunch != settingsBefore.restoreOnLaunch) +
                              (now.restoreOnDisplayChange != settingsBefore.restoreOnDisplayChange) +
                              (now.launchWatchSeconds != settingsBefore.launchWatchSeconds) +
                              (now.displaySettleSeconds != settingsBefore.displaySettleSeconds);
    EXPECT_EQ(changedFields, 1);
  }
  // The display monitor waits the new delay; the controls show the stored values.
  EXPECT_EQ(s.state().displayMonitor().settleSeconds, 2.0);
  EXPECT_TRUE(control<QCheckBox>("restoreOnLaunch")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("restoreOnDisplayChange")->isChecked());
  EXPECT_EQ(stepperText("launchWatchSeconds"), "Keep placing new windows for 55 s after launch");
  EXPECT_EQ(stepperText("displaySettleSeconds"), "Wait 2 s for displays to settle");
}

TEST_F(GeneralTabTest, RefreshesInPlaceAndWritesNothing) {
  QWidget* general = s.general();
  QCheckBox* box = control<QCheckBox>("restoreOnLaunch");
  Stepper* watch = stepper("launchWatchSeconds");
  const int before = s.files.writes;
  // Changes from elsewhere: an edit saved by another tab, refreshes, time passing.
  LayoutFile edited = s.state().layoutFile();
  edited.settings.restoreOnLaunch = false;
  edited.settings.launchWatchSeconds = 120;
  s.state().saveLayoutFile(edited);
  const int afterEdit = s.files.writes;
  s.state().refresh();
  s.state().refreshDrift();
  s.w.advance(5);
  processEvents();
  EXPECT_EQ(s.files.writes, afterEdit);
  EXPECT_EQ(afterEdit - before, 1);  // the other tab's own save
  EXPECT_EQ(s.general(), general);
  EXPECT_EQ(control<QCheckBox>("restoreOnLaunch"), box);
  EXPECT_EQ(stepper("launchWatchSeconds"), watch);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(stepperText("launchWatchSeconds"), "Keep placing new windows for 120 s after launch");
}

TEST_F(GeneralTabTest, SteppersStopAtTheirBoundsAndKeepFractions) {
  s.state().setSetting(&Settings::launchWatchSeconds, 295);
  processEvents();
  step("launchWatchSeconds", "increment");
  EXPECT_EQ(s.savedSettings().at("launchWatchSeconds"), 300.0);
  EXPECT_FALSE(canStep("launchWatchSeconds", "increment"));
  EXPECT_TRUE(canStep("launchWatchSeconds", "decrement"));

  s.state().setSetting(&Settings::displaySettleSeconds, 1);
  processEvents();
  EXPECT_FALSE(canStep("displaySettleSeconds", "decrement"));
  const int before = s.files.writes;
  step("displaySettleSeconds", "decrement");
  EXPECT_EQ(s.files.writes, before);

  // An imported 62.5 shows as 62 and steps to 67.5, not to a multiple of the step.
  storeLaunchWatch(62.5);
  EXPECT_EQ(stepperText("launchWatchSeconds"), "Keep placing new windows for 62 s after launch");
  step("launchWatchSeconds", "increment");
  EXPECT_EQ(s.savedSettings().at("launchWatchSeconds"), 67.5);
  EXPECT_EQ(stepperText("launchWatchSeconds"), "Keep placing new windows for 67 s after launch");
}

TEST_F(GeneralTabTest, TheKeyboardStaysInAStepperThatReachesItsBound) {
  // From each stepper's last step up, the next Space steps that same setting back down; it never reaches the
  // next control (the other stepper, the hotkey recorder).
  struct Case {
    const char* name;
    double Settings::*field;
    double Settings::*other;
    double belowTop;
    double top;
  };
  const Case cases[] = {
      {"launchWatchSeconds", &Settings::launchWatchSeconds, &Settings::displaySettleSeconds, 295, 300},
      {"displaySettleSeconds", &Settings::displaySettleSeconds, &Settings::launchWatchSeconds, 14, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.state().setSetting(c.field, c.belowTop);
    processEvents();
    const double otherBefore = s.state().layoutFile().settings.*c.other;
    QWidget* window = s.views->settingsWindow();
    child<QToolButton>(stepper(c.name), "increment")->setFocus(Qt::TabFocusReason);
    const auto press = [&] {
      QTest::keyClick(window->focusWidget(), Qt::Key_Space);
      processEvents();
    };
    press();
    EXPECT_EQ(s.state().layoutFile().settings.*c.field, c.top);
    EXPECT_EQ(window->focusWidget(), child<QToolButton>(stepper(c.name), "decrement"));
    press();
    EXPECT_EQ(s.state().layoutFile().settings.*c.field, c.belowTop);
    EXPECT_EQ(s.state().layoutFile().settings.*c.other, otherBefore);
    EXPECT_EQ(control<QAbstractButton>("shortcutField")->text().toStdString(), "Record Shortcut");
  }
}

TEST_F(GeneralTabTest, SteppersAndTheirButtonsAreNamedAfterTheirSetting) {
  for (const char* name : {"launchWatchSeconds", "displaySettleSeconds"}) {
    const std::string label = stepperText(name);
    EXPECT_EQ(accessibleFacts(child(stepper(name), "decrement")).name, "Decrease: " + label);
    EXPECT_EQ(accessibleFacts(child(stepper(name), "increment")).name, "Increase: " + label);
  }
}

TEST_F(GeneralTabTest, StoredValuesOutsideTheRangeShowSafelyAndStepBackIn) {
  struct Case {
    double stored;
    const char* number;
    bool canIncrement;
    bool canDecrement;
    double afterPress;  // after the increment when it can, else after the decrement
  };
  const Case cases[] = {
      {400, "400", false, true, 300},
      {2, "2", true, false, 7},
      {-0.5, "0", true, false, 5},
      {kNaN, "?", true, true, 5},
      {kInf, "∞", false, true, 300},
      {-kInf, "-∞", true, false, 5},
      {1e20, "100000000000000000000", false, true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    storeLaunchWatch(c.stored);
    EXPECT_EQ(stepperText("launchWatchSeconds"),
              std::string("Keep placing new windows for ") + c.number + " s after launch");
    EXPECT_EQ(canStep("launchWatchSeconds", "increment"), c.canIncrement);
    EXPECT_EQ(canStep("launchWatchSeconds", "decrement"), c.canDecrement);
    step("launchWatchSeconds", c.canIncrement ? "increment" : "decrement");
    EXPECT_EQ(s.state().layoutFile().settings.launchWatchSeconds, c.afterPress);
    EXPECT_EQ(s.savedSettings().at("launchWatchSeconds"), c.afterPress);
  }
}

TEST(StepperValues, StepsAndWholeNumbers) {
  const Stepper::Range r{5, 300, 5};
  EXPECT_EQ(Stepper::steppedUp(62.5, r), 67.5);
  EXPECT_EQ(Stepper::steppedDown(62.5, r), 57.5);
  EXPECT_EQ(Stepper::steppedUp(298, r), 300);
  EXPECT_EQ(Stepper::steppedDown(7, r), 5);
  EXPECT_TRUE(Stepper::canStepUp(299.9, r));
  EXPECT_FALSE(Stepper::canStepDown(5, r));
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{62.5, "62"},     {-62.5, "-62"}, {-0.5, "0"},   {0, "0"},
                        {1e300, nullptr}, {kNaN, "?"},    {-kInf, "-∞"}, {9.99, "9"}};
  for (const Case& c : cases) {
    const std::string text = Stepper::wholeNumberText(c.value);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.value;
    } else {
      EXPECT_EQ(text.size(), 301u);
      EXPECT_EQ(text.front(), '1');
    }
  }
}

TEST_F(GeneralTabTest, ASettingChangeWhileSyncIsOnIsPublishedASecondLater) {
  const std::string folder = s.w.home + "/Sync";
  s.state().sync().enable(folder);
  s.w.settle();
  const std::string mine = folder + "/" + SyncDocument::fileName(s.state().sync().machineID());
  const std::string published = readText(mine);
  click("restoreOnDisplayChange");
  s.w.advance(0.9);
  EXPECT_EQ(readText(mine), published);
  s.w.advance(0.2);
  EXPECT_NE(readText(mine), published);
}

TEST_F(GeneralTabTest, AFailedSaveIsReportedAndTheChangeKept) {
  step("displaySettleSeconds", "increment");
  s.files.failSaves = true;
  click("restoreOnLaunch");
  EXPECT_EQ(s.state().notice(), std::optional<std::string>("Couldn't save the layouts file."));
  EXPECT_FALSE(s.state().layoutFile().settings.restoreOnLaunch);
  EXPECT_FALSE(control<QCheckBox>("restoreOnLaunch")->isChecked());
  EXPECT_TRUE(s.savedSettings().at("restoreOnLaunch").get<bool>());
  // The next save that works writes it too.
  s.files.failSaves = false;
  step("displaySettleSeconds", "decrement");
  EXPECT_FALSE(s.savedSettings().at("restoreOnLaunch").get<bool>());
  EXPECT_EQ(s.savedSettings().at("displaySettleSeconds"), 3.0);
}

TEST_F(GeneralTabTest, LoginToggleShowsTheSystemAndSnapsBackWhenRefused) {
  auto* box = control<QCheckBox>("launchAtLogin");
  EXPECT_FALSE(box->isChecked());
  click("launchAtLogin");
  EXPECT_TRUE(s.w.loginItem.enabled);
  EXPECT_TRUE(box->isChecked());

  s.w.loginItem.refusal = "the folder is read-only";
  click("launchAtLogin");
  EXPECT_TRUE(s.w.loginItem.enabled);
  EXPECT_TRUE(box->isChecked());
  ASSERT_TRUE(s.state().notice().has_value());
  EXPECT_EQ(s.state().notice()->rfind("Couldn't change the login item: ", 0), 0u) << *s.state().notice();

  // Read anew at each refresh, nothing cached.
  s.w.loginItem.enabled = false;
  s.state().refresh();
  processEvents();
  EXPECT_FALSE(box->isChecked());
}

TEST_F(GeneralTabTest, BackupButtonsExportAndImport) {
  s.w.prompts.events.clear();
  click("exportLayouts");
  click("importLayouts");
  ASSERT_EQ(s.w.prompts.events.size(), 4u);
  EXPECT_EQ(s.w.prompts.events[1].rfind("save panel: Tarnhold-layouts-", 0), 0u) << s.w.prompts.events[1];
  EXPECT_EQ(s.w.prompts.events[3], "open panel");
}

TEST_F(GeneralTabTest, RestoreAllRecorderRefusesAGroupsShortcutAlsoOfAGroupAddedLater) {
  auto* recorder = control<QWidget>("restoreAllRecorder");
  auto* field = child<QPushButton>(recorder, "shortcutField");
  EXPECT_EQ(child<QLabel>(recorder, "shortcutTitle")->text().toStdString(), "Restore All");
  const auto record = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    clickButton(field);
    QTest::keyClick(field, key, modifiers);
    processEvents();
  };
  record(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
  const Shortcut ctrlAltR{15, Shortcut::kControl | Shortcut::kOption};
  ASSERT_EQ(s.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), ctrlAltR);

  // A group made while the window is open, with Super+T.
  LayoutFile file = s.state().layoutFile();
  LayoutGroup work;
  work.id = Uuid::random();
  work.name = "Work & <b>Play</b>";
  file.groups.push_back(work);
  s.state().saveLayoutFile(file);
  ASSERT_EQ(s.w.hotkeys.setShortcut(HotkeyCenter::groupName(work.id), Shortcut{17, Shortcut::kCommand}), std::nullopt);
  processEvents();

  s.w.prompts.events.clear();
  record(Qt::Key_T, Qt::MetaModifier);
  EXPECT_EQ(s.w.prompts.events,
            (std::vector<std::string>{
                "activate", "alert: This shortcut is already used by the group \u201CWork & <b>Play</b>\u201D."}));
  EXPECT_EQ(s.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), ctrlAltR);
}

TEST_F(GeneralTabTest, UpdateChecksGoThroughTheUpdater) {
  click("automaticUpdateChecks");
  EXPECT_TRUE(s.w.updates.automatic);
  EXPECT_TRUE(control<QCheckBox>("automaticUpdateChecks")->isChecked());

  s.w.updates.canCheck = true;
  s.w.updates.onChange();
  processEvents();
  ASSERT_TRUE(control("checkNow")->isEnabled());
  s.w.prompts.events.clear();
  click("checkNow");
  EXPECT_EQ(s.w.updates.checks, 1);
  EXPECT_EQ(s.w.prompts.events, std::vector<std::string>{"activate"});
}

TEST_F(GeneralTabTest, HelpButtonsOpenTheirWindows) {
  s.w.state->preferences().setHasShownWelcome(false);
  click("openHelp");
  QWidget* help = s.state().windows().window(WindowPresenter::kHelp);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // A minimised help window comes back; no second one is made.
  help->setWindowState(Qt::WindowMinimized);
  click("openHelp");
  EXPECT_EQ(s.state().windows().window(WindowPresenter::kHelp), help);
  EXPECT_FALSE(help->isMinimized());

  click("showWelcome");
  QWidget* welcome = s.state().windows().window(WindowPresenter::kWelcome);
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_FALSE(s.state().preferences().hasShownWelcome());
}

// --- The window

TEST(SettingsWindow, OnePlainWindowWithThreeTabsThatOpensAtItsLeastSize) {
  SettingsWorld s;
  s.start();
  s.w.prompts.events.clear();
  QWidget* window = s.openSettings();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(s.w.prompts.events, std::vector<std::string>{"activate"});
  EXPECT_EQ(window->windowTitle().toStdString(), "Tarnhold Settings");
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(qobject_cast<QDialog*>(window), nullptr);
  EXPECT_EQ(window->size(), QSize(560, 480));
  EXPECT_EQ(window->minimumSize(), QSize(560, 480));
  // Larger when the user makes it so, and the tabs fill it.
  window->resize(900, 640);
  processEvents();
  EXPECT_EQ(window->size(), QSize(900, 640));
  auto* tabs = child<QTabWidget>(window, "settingsTabs");
  EXPECT_EQ(tabs->width(), 900);
  EXPECT_GT(tabs->currentWidget()->height(), 560);
  ASSERT_EQ(tabs->count(), 3);
  const char* titles[] = {"General", "Layouts", "Groups"};
  const char* symbols[] = {"gear", "rectangle.3.group", "square.stack.3d.up"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->tabText(i).toStdString(), titles[i]);
    EXPECT_EQ(tabs->tabBar()->tabData(i).toString().toStdString(), symbols[i]);
    EXPECT_TRUE(look::hasSymbol(symbols[i])) << symbols[i];
  }
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_NE(dynamic_cast<GeneralSettingsView*>(tabs->widget(0)), nullptr);
  EXPECT_NE(dynamic_cast<LayoutsView*>(tabs->widget(1)), nullptr);
}

TEST(SettingsWindow, RaisedWhenOpenAndMadeAnewAfterClosing) {
  SettingsWorld s;
  s.start();
  QPointer<QWidget> first = s.openSettings();
  auto* tabs = child<QTabWidget>(first, "settingsTabs");
  tabs->setCurrentIndex(1);
  first->setWindowState(Qt::WindowMinimized);
  processEvents();

  // Open: the same window, brought back as it is, activating each time.
  s.w.prompts.events.clear();
  EXPECT_EQ(s.openSettings(), first.data());
  EXPECT_FALSE(first->isMinimized());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(s.w.prompts.events, std::vector<std::string>{"activate"});

  // Closed: gone; the next opening starts afresh on the General tab.
  first->close();
  QWidget* second = s.openSettings();
  SettingsWorld::runDeletions();
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(child<QTabWidget>(second, "settingsTabs")->currentIndex(), 0);
  EXPECT_EQ(s.views->settingsWindow(), second);
}

}  // namespace
}  // namespace tarnhold::app::testing
