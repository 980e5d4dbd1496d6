#include "tarnhold/app/welcome_view.h"
#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/accessibility_permission.h"
#include "tarnhold/app/help_library.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tarnhold::app::testing {
namespace {

// The real state on the simulated world with the program's views; the welcome window comes up at start.
struct WelcomeWorld {
  void start(bool trusted) {
    w.world.trusted = trusted;
    w.startState();
    views = std::make_unique<Views>(*w.state);
    // A stand-in help window.
    w.state->windows().setFactory(WindowPresenter::kHelp, [] { return new QWidget(); });
    w.settle();
    processEvents();
  }
  QWidget* window() { return w.state->windows().window(WindowPresenter::kWelcome); }
  QLabel* stepTitle(int n) { return child<QLabel>(window(), ("stepTitle" + std::to_string(n)).c_str()); }
  QPushButton* closeButton() { return child<QPushButton>(window(), "closeWelcome"); }

  void expectPermissionShown(bool granted) {
    QLabel* third = stepTitle(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text().toStdString(), granted ? "Accessibility granted" : "Waiting for Accessibility access…");
    EXPECT_EQ(third->palette().color(QPalette::WindowText), granted ? look::green() : look::secondary());
    EXPECT_EQ(closeButton()->text().toStdString(), granted ? "Done" : "Close");
    EXPECT_TRUE(closeButton()->isDefault());
    // Steps 1 and 2 stay as they are in both states.
    EXPECT_EQ(stepTitle(1)->text().toStdString(), "Open Accessibility settings");
    EXPECT_EQ(stepTitle(2)->text().toStdString(), "Turn on Tarnhold in the list");
    EXPECT_TRUE(child<QPushButton>(window(), "openSystemSettings")->isEnabled());
  }

  AppWorld w;
  std::unique_ptr<Views> views;
};

class WelcomeWindowTest : public ::testing::Test, protected WelcomeWorld {};

TEST_F(WelcomeWindowTest, StepThreeAndTheClosingButtonFollowThePermissionLive) {
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted);
    WelcomeWorld fresh;
    fresh.start(trusted);
    ASSERT_NE(fresh.window(), nullptr);
    EXPECT_TRUE(fresh.window()->isVisible());
    EXPECT_EQ(fresh.window()->windowTitle().toStdString(), "Welcome to Tarnhold");
    fresh.expectPermissionShown(trusted);
  }

  // Refused at start, granted later, withdrawn again: the open window follows within one poll, in place.
  start(false);
  QWidget* shown = window();
  QLabel* third = stepTitle(3);
  w.world.trusted = true;
  w.advance(AppState::kPermissionPollSeconds + AppState::kPermissionPollTolerance);
  processEvents();
  expectPermissionShown(true);
  w.world.trusted = false;
  w.advance(AppState::kPermissionPollSeconds + AppState::kPermissionPollTolerance);
  processEvents();
  expectPermissionShown(false);
  EXPECT_EQ(window(), shown);
  EXPECT_EQ(stepTitle(3), third);
}

TEST_F(WelcomeWindowTest, WhereAccessIsAlwaysGrantedNothingAsksForIt) {
  w.world.trustCanBeMissing = false;
  start(true);
  ASSERT_NE(window(), nullptr);
  for (const char* name : {"step1", "step2", "step3", "openSystemSettings"}) {
    EXPECT_EQ(window()->findChild<QWidget*>(name), nullptr) << name;
  }
  for (QLabel* label : window()->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("Accessibility")) << label->text().toStdString();
  }
  EXPECT_EQ(closeButton()->text().toStdString(), "Done");
  EXPECT_TRUE(child(window(), "learnMore")->isVisible());
  EXPECT_TRUE(child(window(), "privacyNote")->isVisible());
}

TEST(WelcomeWindow, ThePrivacyNoteMentionsTheUpdateCheckOnlyInABuildThatMakesOne) {
  for (const bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "a release feed" : "no release feed");
    WelcomeWorld world;
    world.w.updates.releaseFeed = feed;
    world.w.world.trustCanBeMissing = false;
    world.start(true);
    ASSERT_NE(world.window(), nullptr);
    EXPECT_EQ(child<QLabel>(world.window(), "privacyNote")->text().toStdString(),
              std::string("Your layouts stay on this computer. If you turn on sync, they're also saved in the sync "
                          "folder you choose. ") +
                  (feed ? "Nothing else leaves your computer except the check for updates."
                        : "Nothing else leaves your computer."));
  }
}

TEST_F(WelcomeWindowTest, OnFirstShowReturnPressesDoneNotLearnMore) {
  w.world.trustCanBeMissing = false;
  start(true);
  QWidget* shown = window();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->focusWidget(), closeButton());
  EXPECT_TRUE(closeButton()->isDefault());
  QTest::keyClick(shown, Qt::Key_Return);
  processEvents();
  EXPECT_FALSE(shown->isVisible());
  EXPECT_EQ(w.state->windows().window(WindowPresenter::kHelp), nullptr) << "help opened";
}

TEST_F(WelcomeWindowTest, OpenSystemSettingsPromptsAndOpensTheSettingsPage) {
  start(false);
  QTest::mouseClick(child<QPushButton>(window(), "openSystemSettings"), Qt::LeftButton);
  EXPECT_EQ(w.world.trustPromptsShown(), 1);
  ASSERT_EQ(w.world.callsTo("openURL").size(), 1u);
  EXPECT_EQ(w.world.callsTo("openURL")[0].name, AccessibilityPermission::kSettingsAddress);
  // No waiting: nothing changes before the poll sees the answer.
  processEvents();
  expectPermissionShown(false);

  // Granted already: the page opens, no prompt.
  w.world.trusted = true;
  QTest::mouseClick(child<QPushButton>(window(), "openSystemSettings"), Qt::LeftButton);
  EXPECT_EQ(w.world.trustPromptsShown(), 1);
  EXPECT_EQ(w.world.callsTo("openURL").size(), 2u);
}

TEST_F(WelcomeWindowTest, ReturnPressesTheFocusedButtonAndElseCloses) {
  // Each focused button answers Return itself; the window stays open.
  start(false);
  QWidget* shown = window();
  QWidget* settings = child<QPushButton>(shown, "openSystemSettings");
  settings->setFocus(Qt::TabFocusReason);
  QTest::keyClick(settings, Qt::Key_Return);
  EXPECT_EQ(w.world.callsTo("openURL").size(), 1u);
  EXPECT_TRUE(shown->isVisible());
  QWidget* learnMore = child<QPushButton>(shown, "learnMore");
  learnMore->setFocus(Qt::TabFocusReason);
  QTest::keyClick(learnMore, Qt::Key_Return);
  QWidget* help = w.state->windows().window(WindowPresenter::kHelp);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(shown->isVisible());

  // With no button focused, Return and Enter press the closing one.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    w.state->showWelcome();
    shown->setFocus();
    QTest::keyClick(shown, key);
    EXPECT_FALSE(shown->isVisible()) << key;
  }
}

TEST_F(WelcomeWindowTest, TheClosingButtonClosesTheWindowWhichComesBackTheSame) {
  start(true);
  QWidget* shown = window();
  // Whatever the flag holds, closing and reopening leave it alone.
  w.state->preferences().setHasShownWelcome(false);
  QTest::mouseClick(closeButton(), Qt::LeftButton);
  EXPECT_FALSE(shown->isVisible());
  w.state->showWelcome();
  EXPECT_EQ(window(), shown);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(w.state->preferences().hasShownWelcome());
}

TEST_F(WelcomeWindowTest, CloseDoesNothingWhenTheViewIsHostedElsewhere) {
  w.startState();
  WelcomeView loose(*w.state);
  loose.show();
  QTest::mouseClick(child<QPushButton>(&loose, "closeWelcome"), Qt::LeftButton);
  EXPECT_TRUE(loose.isVisible());
}

TEST_F(WelcomeWindowTest, LearnMoreOpensHelpInFront) {
  start(true);
  QTest::mouseClick(child<QPushButton>(window(), "learnMore"), Qt::LeftButton);
  QWidget* help = w.state->windows().window(WindowPresenter::kHelp);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(w.prompts.events.back(), "activate");

  // Open already and minimized: the same window comes back.
  help->showMinimized();
  QTest::mouseClick(child<QPushButton>(window(), "learnMore"), Qt::LeftButton);
  EXPECT_EQ(w.state->windows().window(WindowPresenter::kHelp), help);
  EXPECT_FALSE(help->isMinimized());
}

TEST_F(WelcomeWindowTest, LearnMoreSwitchesAnOpenHelpWindowToGettingStarted) {
  writeText(w.helpFolder + "/01-getting-started.md", "# Getting Started\n\nFirst steps.\n");
  writeText(w.helpFolder + "/02-groups.md", "# Groups\n\nBundles.\n");
  start(true);
  w.state->help().select("groups");
  w.state->showHelp();
  QTest::mouseClick(child<QPushButton>(window(), "learnMore"), Qt::LeftButton);
  EXPECT_EQ(w.state->help().selection(), std::optional<std::string>("getting-started"));
}

TEST_F(WelcomeWindowTest, ScreenReadersGetNumberedStepsAHeadingAndNoDecorations) {
  start(false);
  for (int n = 1; n <= 3; ++n) {
    const AccessibleFacts badge = accessibleFacts(child(window(), ("stepBadge" + std::to_string(n)).c_str()));
    EXPECT_EQ(badge.name, "Step " + std::to_string(n));
    EXPECT_EQ(badge.children, 0);
    EXPECT_FALSE(badge.hidden);
    EXPECT_TRUE(accessibleFacts(child(window(), ("stepSymbol" + std::to_string(n)).c_str())).hidden);
  }
  EXPECT_TRUE(accessibleFacts(child(window(), "appIcon")).hidden);
  const AccessibleFacts title = accessibleFacts(child(window(), "welcomeTitle"));
  EXPECT_EQ(title.role, QAccessible::Heading);
  EXPECT_EQ(title.name, "Welcome to Tarnhold");
  EXPECT_FALSE(title.hidden);

  const char* const symbols[] = {"gearshape", "switch.2", "checkmark.circle"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(child(window(), ("stepSymbol" + std::to_string(n)).c_str())->property(look::kSymbolProperty).toString(),
              symbols[n - 1]);
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
