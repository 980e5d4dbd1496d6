/*
 * Exercises AppState's user commands against a simulated world of displays, windows, prompts,
 * hotkeys and files. Each test first writes a layouts file and registers running or installed
 * apps, then calls start(). After that it issues commands and checks the resulting notice, the
 * alerts shown, the file read back from disk, the hotkey registrations and the window frames.
 * Table-driven tests build a fresh CommandWorld for each case, while CommandTest fixtures call the
 * same helpers directly. Restores finish asynchronously, so checks that depend on placed windows
 * or on their notices come after restoresDone() or settle().
 */
#include "app/command_world.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/group_restore_summary.h"

#include <algorithm>
#include <functional>

namespace tarnhold::app::testing {
namespace {

// Inbox sits at x 300, away from notesSaved's slot at x 100, so a remember stores 300 and a
// restore visibly moves it to 100.
os::SimWindow inbox() {
  return simWindow("Inbox", {300, 200, 800, 600});
}
// A second Notes window, so the tables can tell "1 window" from "2 windows" and have a window left
// beside a full-screen one.
os::SimWindow drafts() {
  return simWindow("Drafts", {400, 300, 700, 500});
}
// Takes the window by value and returns a copy flagged full screen; the tables expect such windows
// to be skipped by remember and left alone by restore, and the notices count them.
os::SimWindow fullScreen(os::SimWindow w) {
  w.fullScreen = true;
  return w;
}
// One saved Notes layout with Inbox at 100,100 size 800x600 on kDisplay, stored either as the
// setup for the current displays or as a compatible setup, depending on the test.
AppLayoutMap notesSaved() {
  return {{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600)})}};
}

// --- One application

TEST(AppCommands, NoticesOfTheSingleApplicationCommands) {
  // Chooses which configuration a case stores before start: none, one matching the current
  // displays exactly, or only a compatible one.
  enum class Saved { nothing, exact, compatible };
  using Command = std::function<void(AppState&, const RunningApp&)>;
  // Every command is wrapped to the same signature, so a case can name the one it runs.
  const Command remember = [](AppState& s, const RunningApp& r) { s.remember(r); };
  const Command update = [](AppState& s, const RunningApp& r) { s.updateSavedLayout(r); };
  const Command restoreNow = [](AppState& s, const RunningApp& r) { s.restore(r); };
  const Command autoOn = [](AppState& s, const RunningApp& r) { s.setAutoRestore(true, r); };
  const Command autoOff = [](AppState& s, const RunningApp& r) { s.setAutoRestore(false, r); };
  struct Case {
    const char* name;
    Saved saved;
    std::vector<os::SimWindow> windows;
    Command command;
    std::string notice;
    std::size_t alerts;
  };
  // The exact-layout cases split on whether something would be stored: with no usable window there
  // is no question and the old layout stays. "Confirmed" queues no answer yet expects one alert
  // and the remembered notice. Update never asks, and over a compatible setup it reports a new
  // layout just as remember does.
  const Case cases[] = {
      {"remember one window", Saved::nothing, {inbox()}, remember, "Remembered 1 window of Notes.", 0},
      {"remember two windows", Saved::nothing, {inbox(), drafts()}, remember, "Remembered 2 windows of Notes.", 0},
      {"remember without windows", Saved::nothing, {}, remember, "Notes has no windows to remember.", 0},
      {"remember a full-screen window",
       Saved::nothing,
       {fullScreen(inbox())},
       remember,
       "Notes has no windows to remember: 1 window is full screen.",
       0},
      {"remember beside full-screen windows",
       Saved::nothing,
       {fullScreen(inbox()), drafts(), fullScreen(simWindow("Outbox", {0, 0, 400, 300}))},
       remember,
       "Remembered 1 window of Notes; 2 other windows are full screen.",
       0},
      {"remember beside a full-screen window over a compatible setup",
       Saved::compatible,
       {inbox(), fullScreen(drafts())},
       remember,
       "Remembered 1 window of Notes as a new layout for this display setup; 1 other window is full screen.",
       0},
      {"remember over a compatible setup",
       Saved::compatible,
       {inbox(), drafts()},
       remember,
       "Remembered 2 windows of Notes as a new layout for this display setup.",
       0},
      // Nothing would be stored in its place: no question, and the layout stays.
      {"remember over an exact layout, its only window full screen",
       Saved::exact,
       {fullScreen(inbox())},
       remember,
       "Notes has no windows to remember: 1 window is full screen.",
       0},
      {"remember over an exact layout without windows",
       Saved::exact,
       {},
       remember,
       "Notes has no windows to remember.",
       0},
      {"remember over an exact layout, confirmed",
       Saved::exact,
       {inbox()},
       remember,
       "Remembered 1 window of Notes.",
       1},
      {"update an exact layout",
       Saved::exact,
       {inbox(), drafts()},
       update,
       "Updated the saved layout of Notes (2 windows).",
       0},
      {"update with nothing saved",
       Saved::nothing,
       {inbox()},
       update,
       "Updated the saved layout of Notes (1 window).",
       0},
      {"update over a compatible setup",
       Saved::compatible,
       {inbox()},
       update,
       "Remembered 1 window of Notes as a new layout for this display setup.",
       0},
      {"update without windows", Saved::exact, {}, update, "Notes has no windows to remember.", 0},
      {"update with two full-screen windows",
       Saved::exact,
       {fullScreen(inbox()), fullScreen(drafts())},
       update,
       "Notes has no windows to remember: 2 windows are full screen.",
       0},
      {"update beside a full-screen window",
       Saved::exact,
       {inbox(), fullScreen(drafts())},
       update,
       "Updated the saved layout of Notes (1 window); 1 other window is full screen.",
       0},
      {"restore now a full-screen window",
       Saved::exact,
       {fullScreen(inbox())},
       restoreNow,
       "Notes: 1 window is full screen, so Tarnhold left it as it is.",
       0},
      {"restore now beside two full-screen windows",
       Saved::exact,
       {inbox(), fullScreen(drafts()), fullScreen(simWindow("Outbox", {0, 0, 400, 300}))},
       restoreNow,
       "Notes: 2 windows are full screen, so Tarnhold left them as they are.",
       0},
      {"restore now without a layout",
       Saved::nothing,
       {inbox()},
       restoreNow,
       "No layout for Notes on this display setup.",
       0},
      {"restore now with a compatible layout", Saved::compatible, {inbox()}, restoreNow, "<none>", 0},
      {"auto-restore on without a layout",
       Saved::nothing,
       {inbox()},
       autoOn,
       "Notes will auto-restore on this display setup.",
       0},
      {"auto-restore off",
       Saved::exact,
       {inbox()},
       autoOff,
       "Notes won't auto-restore on this display setup (Restore Now still works).",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case keeps the file, prompts and settings of one case out of the next.
    CommandWorld t;
    LayoutFile file = LayoutFile::empty();
    if (c.saved == Saved::exact) file.configurations.push_back(t.setupForCurrentDisplays(notesSaved()));
    // Exact and compatible are exclusive, so at most one configuration is stored.
    if (c.saved == Saved::compatible) file.configurations.push_back(t.compatibleSetup(notesSaved()));
    t.storeFile(file);
    t.runningApp(kNotes, "Notes", c.windows);
    // start comes after the file and the running app are in place, so the state loads both.
    AppState& s = t.start();
    // row(kNotes) supplies the RunningApp entry the state lists for Notes, which each command
    // takes.
    c.command(s, t.row(kNotes));
    // Restore Now shows its notice only once its window is placed, so placements are finished
    // before the notice is read.
    t.restoresDone();
    EXPECT_EQ(t.notice(), c.notice);
    EXPECT_EQ(t.w.prompts.alerts.size(), c.alerts);
  }
}

// Replacing an exact layout asks first. A cancel stores nothing even with the suppression box
// ticked, a Replace with the box ticked stores the windows and the preference, and later remembers
// replace without asking.
TEST_F(CommandTest, ReplacingAnExactLayoutIsConfirmedUntilTheUserSaysNotToAsk) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(setupForCurrentDisplays(notesSaved()));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  AppState& s = start();
  // Snapshot of the file's bytes, compared after the cancelled remember to show nothing was
  // written.
  const std::string before = readText(w.layoutsPath);
  // Counts AppState::changed emissions; a refresh after a store would add more than the one
  // expected below.
  QSignalSpy changes(&s, &AppState::changed);
  w.prompts.events.clear();  // the welcome window's

  // Cancel with the box ticked: nothing stored, nothing refreshed, nothing remembered of the box.
  w.prompts.alertAnswers.push_back(AlertAnswer{1, true});
  const RunningApp notes = row(kNotes);
  // Cleared just before the command, so only remember's own emissions are counted.
  changes.clear();
  s.remember(notes);
  EXPECT_EQ(changes.count(), 1);  // the notice cleared, and no refresh
  ASSERT_EQ(w.prompts.alerts.size(), 1u);
  const Alert& alert = w.prompts.alerts[0];
  EXPECT_EQ(alert.messageText, "Replace the saved layout for Notes?");
  EXPECT_EQ(alert.informativeText,
            "What is saved for this display setup will be replaced with the windows as they are now.");
  ASSERT_EQ(alert.buttons.size(), 2u);
  EXPECT_EQ(alert.buttons[0].title, "Replace");
  EXPECT_EQ(alert.buttons[1].title, "Cancel");
  // The cancel button is index 1, the same button the queued AlertAnswer{1, true} presses.
  EXPECT_EQ(alert.cancelButton, std::optional<std::size_t>(1));
  EXPECT_TRUE(alert.showsSuppressionButton);
  // The app is activated before the alert is shown.
  EXPECT_EQ(w.prompts.events, (std::vector<std::string>{"activate", "alert: Replace the saved layout for Notes?"}));
  EXPECT_EQ(notice(), "<none>");
  EXPECT_EQ(readText(w.layoutsPath), before);
  // The ticked box is not saved on Cancel: the preference stays false.
  EXPECT_FALSE(w.world.settings().boolValue(Preferences::kSuppressOverwriteWarning));

  // Asked again; "Replace" with the box ticked stores the windows and the choice.
  w.prompts.alertAnswers.push_back(AlertAnswer{0, true});
  // Button 0 is Replace, pressed with the box ticked this time.
  s.remember(row(kNotes));
  EXPECT_EQ(w.prompts.alerts.size(), 2u);
  EXPECT_EQ(notice(), "Remembered 1 window of Notes.");
  // 300 is Inbox's current x, so the window as it is now replaced the saved x of 100.
  EXPECT_EQ(fileOnDisk().configurations[0].apps.at(kNotes).windows[0].x, 300);
  EXPECT_EQ(w.world.settings().boolValue(Preferences::kSuppressOverwriteWarning), true);

  // From now on no alert.
  w.world.setFrame(*w.world.windowTitled("Inbox"), {500, 400, 800, 600});
  s.remember(row(kNotes));
  // Still two alerts: the stored preference skipped the question.
  EXPECT_EQ(w.prompts.alerts.size(), 2u);
  EXPECT_EQ(fileOnDisk().configurations[0].apps.at(kNotes).windows[0].x, 500);
}

// Remembering over a compatible setup adds a layout for the current displays without asking; the
// next remember finds that exact layout and asks.
TEST_F(CommandTest, ACompatibleSetupGetsANewLayoutAndTheNextRememberAsks) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(compatibleSetup(notesSaved()));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  AppState& s = start();

  s.remember(row(kNotes));
  EXPECT_EQ(notice(), "Remembered 1 window of Notes as a new layout for this display setup.");
  EXPECT_TRUE(w.prompts.alerts.empty());
  const LayoutFile saved = fileOnDisk();
  // The compatible configuration stays at index 0 and the new one is appended at index 1 with the
  // current display's id.
  ASSERT_EQ(saved.configurations.size(), 2u);
  EXPECT_EQ(saved.configurations[1].id, kDisplay);
  EXPECT_TRUE(s.rememberedIDs().count(kNotes));

  s.remember(row(kNotes));
  // No answer is queued here, and the test expects the question and still the remembered notice.
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Replace the saved layout for Notes?"});
  EXPECT_EQ(notice(), "Remembered 1 window of Notes.");
}

// forget empties the configuration's apps, writes a tombstone keyed by display and app, and clears
// any earlier notice.
TEST_F(CommandTest, ForgetLeavesATombstoneAndClearsTheNotice) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(setupForCurrentDisplays(notesSaved()));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  AppState& s = start();
  // Restoring an app with nothing saved leaves a notice, so that clearing it can be observed.
  s.restore(RunningApp{kMail, "Mail", {}});
  ASSERT_EQ(notice(), "No layout for Mail on this display setup.");

  s.forget(row(kNotes));
  EXPECT_EQ(notice(), "<none>");
  const LayoutFile saved = fileOnDisk();
  EXPECT_TRUE(saved.configurations[0].apps.empty());
  ASSERT_EQ(saved.tombstones.size(), 1u);
  EXPECT_EQ(saved.tombstones[0].key, Tombstone::appLayoutKey(kDisplay, kNotes));
  // With nothing saved any more, Notes moves from the remembered list to the other apps.
  EXPECT_TRUE(s.otherApps().size() == 1 && s.rememberedApps().empty());
}

// Each command is followed by a read of the file on disk, not of the state, so every command must
// have written its own result.
TEST_F(CommandTest, EachSavingCommandLeavesItsResultOnDisk) {
  LayoutFile file = LayoutFile::empty();
  file.groups.push_back(group("Work", {kMail}));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  runningApp(kMail, "Mail", {simWindow("Mailbox", {50, 60, 600, 500})});
  AppState& s = start();
  // Reads the disk on each call; at(0) fails loudly if the first configuration or Notes' entry is
  // missing.
  const auto notesOnDisk = [this] { return fileOnDisk().configurations.at(0).apps.at(kNotes); };

  s.remember(row(kNotes));
  EXPECT_EQ(notesOnDisk().windows.at(0).x, 300);
  s.setAutoRestore(false, row(kNotes));
  EXPECT_FALSE(notesOnDisk().autoRestore);
  w.world.setFrame(*w.world.windowTitled("Inbox"), {500, 400, 800, 600});
  s.updateSavedLayout(row(kNotes));
  EXPECT_EQ(notesOnDisk().windows.at(0).x, 500);
  // Updating the layout rewrites the windows but keeps the autoRestore choice made just before.
  EXPECT_FALSE(notesOnDisk().autoRestore);  // the choice is kept
  // Work holds only Mail, so remembering the group stores Mail's window, with y 60 from its
  // current frame.
  s.remember(s.layoutFile().groups[0]);
  EXPECT_EQ(fileOnDisk().configurations.at(0).apps.at(kMail).windows.at(0).y, 60);
  s.forget(row(kMail));
  EXPECT_EQ(fileOnDisk().configurations.at(0).apps.count(kMail), 0u);
  EXPECT_EQ(fileOnDisk().tombstones.size(), 1u);
  // After all commands the state's file and the coordinator's file are equal.
  EXPECT_EQ(s.layoutFile(), coordinator().file);
}

// --- Groups

TEST(GroupCommands, RememberingAGroup) {
  // notesRunning and mailRunning decide which members are running; answer is queued only when an
  // alert is expected; alerts are the expected alert messages in order.
  struct Case {
    const char* name;
    bool notesRunning;
    std::vector<os::SimWindow> notesWindows;
    bool mailRunning;
    bool exactLayout;
    std::optional<AlertAnswer> answer;
    std::string notice;
    std::vector<std::string> alerts;
  };
  const std::string ask = "Replace the saved layouts of the apps in Work?";
  // Only running members appear in the notice, and a running Mail without windows reads "(no
  // windows)". Answer 0 replaces and 1 keeps, leaving no notice. With Notes' only window full
  // screen, nothing would replace the layout, so no question is asked.
  const Case cases[] = {
      {"nothing running", false, {}, false, false, {}, "Work: none of its apps is running.", {}},
      {"one window and none",
       true,
       {inbox()},
       true,
       false,
       {},
       "Work: remembered Notes (1 window), Mail (no windows).",
       {}},
      {"two windows", true, {inbox(), drafts()}, false, false, {}, "Work: remembered Notes (2 windows).", {}},
      {"a full-screen window",
       true,
       {fullScreen(inbox())},
       true,
       false,
       {},
       "Work: remembered Notes (no windows: 1 window is full screen), Mail (no windows).",
       {}},
      {"a window beside two full-screen ones",
       true,
       {inbox(), fullScreen(drafts()), fullScreen(simWindow("Outbox", {0, 0, 400, 300}))},
       false,
       false,
       {},
       "Work: remembered Notes (1 window; 2 other windows are full screen).",
       {}},
      {"an exact layout, replaced",
       true,
       {inbox()},
       false,
       true,
       AlertAnswer{0, false},
       "Work: remembered Notes (1 window).",
       {ask}},
      {"an exact layout, kept", true, {inbox()}, true, true, AlertAnswer{1, false}, "<none>", {ask}},
      {"an exact layout, its only window full screen",
       true,
       {fullScreen(inbox())},
       true,
       true,
       {},
       "Work: remembered Notes (no windows: 1 window is full screen), Mail (no windows).",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    LayoutFile file = LayoutFile::empty();
    // Only the exactLayout cases store Notes' saved layout; every case stores the Work group of
    // Notes and Mail.
    if (c.exactLayout) file.configurations.push_back(t.setupForCurrentDisplays(notesSaved()));
    file.groups.push_back(group("Work", {kNotes, kMail}));
    t.storeFile(file);
    // Taken before start, so the check below covers both start and the command.
    const std::string before = readText(t.w.layoutsPath);
    if (c.notesRunning) t.runningApp(kNotes, "Notes", c.notesWindows);
    if (c.mailRunning) t.runningApp(kMail, "Mail", {});
    AppState& s = t.start();
    if (c.answer) t.w.prompts.alertAnswers.push_back(*c.answer);
    s.remember(s.layoutFile().groups[0]);
    EXPECT_EQ(t.notice(), c.notice);
    EXPECT_EQ(t.alertMessages(), c.alerts);
    // When the layout was kept, or Notes was not running, the file must be byte for byte as
    // stored.
    if (c.notice == "<none>" || !c.notesRunning) {
      EXPECT_EQ(readText(t.w.layoutsPath), before);
    }
  }
}

// Two applications whose saved windows are on a Desktop that does not exist: each restore raises a notice.
class DesktopNoticeTest : public CommandTest {
 protected:
  // Every notice text the coordinator raised, in the order raised.
  std::vector<std::string> raised;

  // One display with a single managed space, while both saved slots carry desktop 3, which the
  // notices call a Desktop that doesn't exist.
  DesktopNoticeTest() {
    os::SimDisplay display = simDisplay(1, kDisplay, "Main", {0, 0, 1920, 1080}, true);
    display.spaces.push_back(os::ManagedSpace{0, 102});
    w.world.setDisplays({display});
    LayoutFile file = LayoutFile::empty();
    file.configurations.push_back(
        setupForCurrentDisplays({{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600, 3)})},
                                 {kMail, savedLayout("Mail", {slot("Mailbox", kDisplay, 900, 100, 600, 500, 3)})}}));
    file.groups.push_back(group("Work", {kNotes, kMail}));
    storeFile(file);
    runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
    runningApp(kMail, "Mail", {simWindow("Mailbox", {0, 0, 400, 300})});
    start();
    // Every text the coordinator raises, on its way to the state.
    auto forward = coordinator().onNotice;
    // The previous handler is captured by value and still called, so the state receives each
    // notice as before.
    coordinator().onNotice = [this, forward](const std::string& text) {
      raised.push_back(text);
      forward(text);
    };
  }
};

TEST_F(DesktopNoticeTest, RestoreAllJoinsTheRaisedNoticesAndAGroupRestorePutsItsSummaryFirst) {
  // "Restore Now" shows its notice once its window is placed.
  state().restore(row(kNotes));
  restoresDone();
  ASSERT_EQ(raised.size(), 1u);
  // A single restore shows exactly the text the coordinator raised.
  EXPECT_EQ(notice(), raised[0]);
  state().restore(row(kMail));
  restoresDone();
  ASSERT_EQ(raised.size(), 2u);
  // Notes then Mail, the order in which Restore All is expected to join them.
  const std::string both = raised[0] + " " + raised[1];

  // Restore All and a group restore gather their applications' notices, in the applications' order, and show them
  // together once the last window is placed, the group's summary first.
  raised.clear();
  state().restoreAll();
  restoresDone();
  EXPECT_EQ(notice(), both);
  state().restore(state().layoutFile().groups[0]);
  // restored = 2 for the two member apps; the summary text comes from GroupRestoreSummary, not
  // from this test.
  GroupRestoreSummary summary;
  summary.restored = 2;
  // Before the placements finish, only the summary and a period are shown.
  EXPECT_EQ(notice(), summary.notice("Work") + ".");
  restoresDone();
  // Once placed, the summary comes first, then the apps' notices joined by a space.
  EXPECT_EQ(notice(), summary.notice("Work") + ". " + both);
  EXPECT_TRUE(raised.empty());
}

// A window manager that takes its time: each write is carried out a second after it is sent, and each window then
// moves for 0.3 s. Restore All places the windows from the loop, and what comes up meanwhile (a show request, a
// hotkey, the tray menu, a sync pass: each a block on the main queue) runs when it comes, not after the placements.
TEST_F(CommandTest, RestoreAllWaitsForASlowWindowManagerWithoutHoldingTheLoop) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(setupForCurrentDisplays(
      {{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600),
                                      slot("Drafts", kDisplay, 1000, 200, 700, 500)})},
       {kMail, savedLayout("Mail", {slot("Mailbox", kDisplay, 900, 100, 600, 500)})}}));
  storeFile(file);
  // Each window takes 0.3 s to reach its frame once the window manager carries out a write.
  auto moving = [](os::SimWindow window) {
    window.settleSeconds = 0.3;
    return window;
  };
  runningApp(kNotes, "Notes",
             {moving(simWindow("Inbox", {0, 0, 400, 300})), moving(simWindow("Drafts", {0, 0, 400, 300}))});
  runningApp(kMail, "Mail", {moving(simWindow("Mailbox", {0, 0, 400, 300}))});
  AppState& s = start();
  // Set after start, so only the commands below see the one-second delay.
  w.world.windowManagerSeconds = 1.0;
  // Reset so the longest-block check covers only Restore All and what runs during it.
  w.world.loop().resetLongestBlock();

  // waited is the time between posting a block and its run; whilePlacing records whether a restore
  // was still in progress then.
  struct Served {
    double waited = 0;
    bool whilePlacing = false;
  };
  std::vector<Served> served;
  // Three requests spread over the placements, which take more than a second per write for three
  // windows.
  for (double at : {0.5, 1.7, 3.1}) {
    // Scheduled at simulated time at; the inner post stands for work arriving on the main queue.
    w.world.after(at, [this, &served] {
      const double asked = w.world.clock().elapsed();
      w.world.loop().post([this, &served, asked] {
        served.push_back({w.world.clock().elapsed() - asked, coordinator().restoring()});
      });
    });
  }
  s.restoreAll();
  restoresDone();

  ASSERT_EQ(served.size(), 3u);
  for (const Served& each : served) {
    // Zero means the block ran at the same simulated moment it was posted, not after the
    // placements.
    EXPECT_EQ(each.waited, 0.0);
    EXPECT_TRUE(each.whilePlacing);
  }
  EXPECT_EQ(w.world.loop().longestBlockSeconds(), 0.0);  // no block ever held the thread
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Inbox")), (os::Rect{100, 100, 800, 600}));
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Drafts")), (os::Rect{1000, 200, 700, 500}));
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Mailbox")), (os::Rect{900, 100, 600, 500}));
  EXPECT_GT(w.world.clock().elapsed(), 4.0);  // the window manager's seconds passed, on the loop's time
}

TEST_F(CommandTest, RestoreAllLeavesAFullScreenWindowAsItIsAndSaysSoBesideTheOtherNotices) {
  // Notes is remembered and now full screen; Mail's window is on a Desktop that does not exist.
  os::SimDisplay display = simDisplay(1, kDisplay, "Main", {0, 0, 1920, 1080}, true);
  // The same one-space display as DesktopNoticeTest, so Mail's desktop 3 cannot be reached.
  display.spaces.push_back(os::ManagedSpace{0, 102});
  w.world.setDisplays({display});
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(
      setupForCurrentDisplays({{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600)})},
                               {kMail, savedLayout("Mail", {slot("Mailbox", kDisplay, 900, 100, 600, 500, 3)})}}));
  file.groups.push_back(group("Work", {kNotes, kMail}));
  storeFile(file);
  // Notes' only window is full screen at Inbox's frame 300,200.
  runningApp(kNotes, "Notes", {fullScreen(inbox())});
  runningApp(kMail, "Mail", {simWindow("Mailbox", {0, 0, 400, 300})});
  AppState& s = start();
  const std::string notesNotice = "Notes: 1 window is full screen, so Tarnhold left it as it is.";

  s.restoreAll();
  restoresDone();
  const std::string told = notice();
  // Searched with find because the notice joins several texts.
  EXPECT_NE(told.find(notesNotice), std::string::npos) << told;
  EXPECT_NE(told.find("Mail: Desktop 3 doesn't exist"), std::string::npos) << told;
  // The full-screen window keeps its frame of 300,200, not the saved 100,100.
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Inbox")), (os::Rect{300, 200, 800, 600}));
  EXPECT_TRUE(w.world.windowTitled("Inbox")->fullScreen);

  // A group restore tells it after its summary; once the window has left full screen, it is placed and
  // nothing more is said of it.
  s.restore(s.layoutFile().groups[0]);
  restoresDone();
  EXPECT_NE(notice().find(notesNotice), std::string::npos) << notice();
  // Leaving full screen is simulated by clearing the flag on the window.
  w.world.windowTitled("Inbox")->fullScreen = false;
  s.restoreAll();
  restoresDone();
  EXPECT_EQ(notice().find("full screen"), std::string::npos) << notice();
  // Now placed at the saved 100,100.
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Inbox")), (os::Rect{100, 100, 800, 600}));
}

TEST_F(CommandTest, RestoreAllWithNothingToReportLeavesTheNoticeEmpty) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(setupForCurrentDisplays(notesSaved()));
  // A group with no members and no resources, so its restore has nothing to do.
  file.groups.push_back(group("Idle", {}));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  AppState& s = start();
  // Leaves a notice, so Restore All can be seen clearing it.
  s.restore(RunningApp{kMail, "Mail", {}});
  ASSERT_NE(notice(), "<none>");

  // Checked without restoresDone, and the notice is expected empty and the window already placed.
  s.restoreAll();
  EXPECT_EQ(notice(), "<none>");
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Inbox")), (os::Rect{100, 100, 800, 600}));

  s.restore(s.layoutFile().groups[0]);
  EXPECT_EQ(notice(), "Idle: nothing to restore.");
}

// --- Saving the edited layouts file

TEST_F(CommandTest, SavingAnEditedFileRecordsDeletionsAndClearsTheDeletedGroupsHotkey) {
  LayoutFile file = LayoutFile::empty();
  file.groups.push_back(group("Work", {kNotes}));
  file.groups.push_back(group("Play", {kMail}));
  storeFile(file);
  // Hotkey names are derived from the group id, so the ids are read from file before it is stored.
  const std::string workHotkey = HotkeyCenter::groupName(file.groups[0].id);
  const std::string playHotkey = HotkeyCenter::groupName(file.groups[1].id);
  w.hotkeys.setShortcut(workHotkey, Shortcut{12, 256});
  w.hotkeys.setShortcut(playHotkey, Shortcut{13, 256});
  AppState& s = start();
  // start registered one handler for Work's stored shortcut.
  ASSERT_EQ(w.hotkeys.handlerCount(workHotkey), 1u);
  // A notice from before the save, which a successful save must leave untouched.
  s.restore(RunningApp{kMail, "Mail", {}});
  const std::string before = notice();

  LayoutFile edited = s.layoutFile();
  // Removes Work, the first group, and changes a setting so the save can also be seen reaching the
  // display monitor.
  edited.groups.erase(edited.groups.begin());
  edited.settings.displaySettleSeconds = 7;
  s.saveLayoutFile(edited);

  const LayoutFile saved = fileOnDisk();
  ASSERT_EQ(saved.groups.size(), 1u);
  EXPECT_EQ(saved.groups[0].name, "Play");
  ASSERT_EQ(saved.tombstones.size(), 1u);
  // A deleted group leaves a group tombstone keyed by its id string.
  EXPECT_EQ(saved.tombstones[0].kind, Tombstone::Kind::group);
  EXPECT_EQ(saved.tombstones[0].key, file.groups[0].id.string());
  // Work's handler and stored shortcut are gone; Play's handler stays.
  EXPECT_EQ(w.hotkeys.handlerCount(workHotkey), 0u);
  EXPECT_FALSE(w.hotkeys.shortcut(workHotkey));
  EXPECT_EQ(w.hotkeys.handlerCount(playHotkey), 1u);
  EXPECT_EQ(s.displayMonitor().settleSeconds, 7);
  EXPECT_EQ(s.layoutFile(), coordinator().file);
  EXPECT_EQ(notice(), before);  // a successful save says nothing
}

TEST_F(CommandTest, ARemovedGroupKeepsItsHotkeyWhileItsRemovalIsNotSaved) {
  LayoutFile file = LayoutFile::empty();
  file.groups.push_back(group("Work", {kNotes}));
  storeFile(file);
  const std::string workHotkey = HotkeyCenter::groupName(file.groups[0].id);
  w.hotkeys.setShortcut(workHotkey, Shortcut{12, 256});
  AppState& s = start();

  // Every write fails from here until failWrites is cleared.
  w.files.failWrites = true;
  LayoutFile edited = s.layoutFile();
  edited.groups.clear();
  s.saveLayoutFile(edited);
  EXPECT_EQ(notice(), AppState::kSaveFailedText);
  // The group is still in the file on disk, so its shortcut stays stored for it.
  EXPECT_EQ(fileOnDisk().groups.size(), 1u);
  EXPECT_EQ(w.hotkeys.shortcut(workHotkey), (Shortcut{12, 256}));
  // Pressed meanwhile, it finds no group to restore.
  w.hotkeys.release(workHotkey);
  w.settle();
  EXPECT_EQ(notice(), AppState::kSaveFailedText);

  // Once the removal is saved, the shortcut goes with the group.
  w.files.failWrites = false;
  // The state's file already lacks the group, so saving it unchanged writes the removal now.
  s.saveLayoutFile(s.layoutFile());
  EXPECT_TRUE(fileOnDisk().groups.empty());
  EXPECT_FALSE(w.hotkeys.shortcut(workHotkey));
  EXPECT_EQ(w.hotkeys.handlerCount(workHotkey), 0u);
}

// --- A save that fails behind a command

TEST(SaveFailures, EveryKindOfOperationSaysTheSaveFailed) {
  const std::string failed = AppState::kSaveFailedText;
  using Operation = std::function<void(CommandWorld&)>;
  // operation runs the command; breaks overrides how the save is made to fail.
  struct Case {
    const char* name;
    Operation operation;
    std::string notice;  // "<backup>" stands for the name of the backup beside the layouts file
    // Makes the save fail; none: every save fails.
    Operation breaks = nullptr;
  };
  // Writes a file holding one group, queues it as the open-panel choice, and replaces the alert
  // answers with button 1, dropping the answer queued for the loop.
  const Operation import = [](CommandWorld& t) {
    LayoutFile incoming = LayoutFile::empty();
    incoming.groups.push_back(group("Play", {kMail}));
    writeText(t.w.temp / "offered.json", incoming.encodeBytes());
    t.w.prompts.openAnswers.push_back(t.w.temp / "offered.json");
    t.w.prompts.alertAnswers = {AlertAnswer{1, false}};
    t.state().importLayouts();
  };
  // Each command is expected to keep its own report after the failure text; forget and the
  // edited-file save say only that the save failed.
  const Case cases[] = {
      {"remember", [](CommandWorld& t) { t.state().remember(t.row(kNotes)); },
       failed + " Remembered 1 window of Notes."},
      {"update", [](CommandWorld& t) { t.state().updateSavedLayout(t.row(kNotes)); },
       failed + " Updated the saved layout of Notes (1 window)."},
      {"auto-restore", [](CommandWorld& t) { t.state().setAutoRestore(false, t.row(kNotes)); },
       failed + " Notes won't auto-restore on this display setup (Restore Now still works)."},
      {"remember a group", [](CommandWorld& t) { t.state().remember(t.state().layoutFile().groups[0]); },
       failed + " Work: remembered Notes (1 window)."},
      {"save an edited file",
       [](CommandWorld& t) {
         LayoutFile edited = t.state().layoutFile();
         edited.groups.clear();
         t.state().saveLayoutFile(edited);
       },
       failed},
      {"forget", [](CommandWorld& t) { t.state().forget(t.row(kNotes)); }, failed},
      // The replacing write works; the save after it does not.
      {"import", import,
       std::string("Imported 0 display setups and 1 group; previous layouts saved as <backup>. ") +
           AppState::kImportSaveFailedText,
       [](CommandWorld& t) { t.w.files.writesLeft = 1; }},
      {"settings",
       [](CommandWorld& t) {
         // The setting is changed on the coordinator's file directly, so persistLayouts has
         // something new to write.
         t.coordinator().file.settings.restoreOnLaunch = !t.coordinator().file.settings.restoreOnLaunch;
         t.state().persistLayouts();
       },
       failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    // Button 0 with the box ticked answers the Replace question that remembering over the exact
    // layout raises.
    t.w.prompts.alertAnswers.push_back(AlertAnswer{0, true});
    LayoutFile file = LayoutFile::empty();
    file.configurations.push_back(t.setupForCurrentDisplays(notesSaved()));
    file.groups.push_back(group("Work", {kNotes}));
    t.storeFile(file);
    t.runningApp(kNotes, "Notes", {inbox()});
    t.start();
    t.state().restore(RunningApp{kMail, "Mail", {}});  // a notice from before
    // Most cases break every save; import lets one write through so the replacing write works and
    // the save after it fails.
    if (c.breaks) {
      c.breaks(t);
    } else {
      t.breakSaves();
    }
    c.operation(t);
    std::string expected = c.notice;
    // "<backup>" is 8 characters, the length replaced with the backup's real file name found
    // beside the layouts file.
    if (const std::size_t at = expected.find("<backup>"); at != std::string::npos) {
      for (const auto& entry :
           std::filesystem::directory_iterator(std::filesystem::path(t.w.layoutsPath).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("layouts.json.backup-")) expected.replace(at, 8, name);
      }
    }
    EXPECT_EQ(t.notice(), expected);
    // Each failure also logs a "save failed: " message on the store channel.
    const std::vector<std::string> logged = t.w.log->messages("store");
    EXPECT_TRUE(
        std::any_of(logged.begin(), logged.end(), [](const std::string& m) { return m.starts_with("save failed: "); }));

    // Once the file can be saved again the same operation reports plainly.
    t.w.files.writesLeft.reset();
    t.w.files.failWrites = false;
    t.healSaves();
    // A fresh notice from before, as in the first run.
    t.state().restore(RunningApp{kMail, "Mail", {}});
    c.operation(t);
    // Neither failure text may remain once saving works.
    EXPECT_EQ(t.notice().find(failed), std::string::npos) << t.notice();
    EXPECT_EQ(t.notice().find(AppState::kImportSaveFailedText), std::string::npos) << t.notice();
  }
}

// --- Commands never run into each other

TEST_F(CommandTest, RestoreAllAskedForDuringAnAlertWaitsForTheCommandShowingIt) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(
      setupForCurrentDisplays({{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600)})},
                               {kMail, savedLayout("Mail", {slot("Mailbox", kDisplay, 900, 100, 600, 500)})}}));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  runningApp(kMail, "Mail", {simWindow("Mailbox", {10, 10, 600, 500})});
  // Gives Restore All a shortcut so the simulated press below has a handler.
  w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, 256});
  AppState& s = start();
  // Mail's current frame; its saved frame is 900,100.
  const os::Rect moved{10, 10, 600, 500};

  std::optional<os::Rect> mailDuringAlert;
  // Runs while the alert is up: presses Restore All and records where Mail is at that moment.
  w.prompts.duringAlert = [&](const Alert&) {
    w.hotkeys.release(HotkeyCenter::kRestoreAllName);
    mailDuringAlert = w.world.currentFrame(*w.world.windowTitled("Mailbox"));
  };
  s.remember(row(kNotes));
  // During the alert Mail had not moved, so Restore All did not run inside the remember.
  EXPECT_EQ(mailDuringAlert, moved);
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Mailbox")), moved);
  EXPECT_EQ(notice(), "Remembered 1 window of Notes.");

  // settle runs the waiting Restore All, which places Mail and leaves no notice.
  w.settle();
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Mailbox")), (os::Rect{900, 100, 600, 500}));
  EXPECT_EQ(notice(), "<none>");
}

TEST_F(CommandTest, ABatchCommandArrivingDuringAGroupRestoreDoesNotTakeItsBatch) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(
      setupForCurrentDisplays({{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600)})},
                               {kMail, savedLayout("Mail", {slot("Mailbox", kDisplay, 900, 100, 600, 500)})}}));
  file.groups.push_back(
      group("Work", {kNotes}, {GroupResource(Uuid::random(), GroupResource::Kind::url, "https://example.com/")}));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  runningApp(kMail, "Mail", {simWindow("Mailbox", {10, 10, 600, 500})});
  w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, 256});
  AppState& s = start();
  // Opening the group's address lets the loop deliver a hotkey.
  w.world.openAnswer = [this](const std::string&) {
    w.hotkeys.release(HotkeyCenter::kRestoreAllName);
    return true;
  };

  s.restore(s.layoutFile().groups[0]);
  GroupRestoreSummary summary;
  // restored 1 for Notes and opened 1 for the address.
  summary.restored = 1;
  summary.opened = 1;
  EXPECT_EQ(notice(), summary.notice("Work") + ".");
  // Restore All has not run yet: Mail is still at its current frame.
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Mailbox")), (os::Rect{10, 10, 600, 500}));

  w.settle();
  EXPECT_EQ(w.world.currentFrame(*w.world.windowTitled("Mailbox")), (os::Rect{900, 100, 600, 500}));
  EXPECT_EQ(notice(), "<none>");
}

TEST_F(CommandTest, AGroupRestoreThatWaitedLooksTheGroupUpAgain) {
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(setupForCurrentDisplays(notesSaved()));
  file.groups.push_back(group("Work", {kNotes}));
  storeFile(file);
  runningApp(kNotes, "Notes", {inbox()});
  const std::string hotkey = HotkeyCenter::groupName(file.groups[0].id);
  w.hotkeys.setShortcut(hotkey, Shortcut{16, 256});
  AppState& s = start();
  // Each alert raised by remember presses the group's hotkey, so a group restore waits behind the
  // command.
  w.prompts.duringAlert = [&](const Alert&) { w.hotkeys.release(hotkey); };

  // Renamed after the alert, before the waiting restore runs: it restores the group under its new name.
  s.remember(row(kNotes));
  LayoutFile edited = s.layoutFile();
  edited.groups[0].name = "Office";
  s.saveLayoutFile(edited);
  w.settle();
  // The restore found the group by id and reports it under the new name.
  EXPECT_EQ(notice(), "Office: restored 1.");

  // Deleted meanwhile: nothing is restored.
  s.remember(row(kNotes));
  edited = s.layoutFile();
  edited.groups.clear();
  s.saveLayoutFile(edited);
  w.settle();
  // With the group deleted, the waiting restore does nothing and remember's notice stays.
  EXPECT_EQ(notice(), "Remembered 1 window of Notes.");
}

// --- Known applications

TEST_F(CommandTest, KnownApplicationsTakeTheLaterSavedNameUnlessRunning) {
  // Notes is saved under two names, in the compatible setup first and then in the current one.
  // Mail is saved and running under a different name, and Apple is running but never saved.
  LayoutFile file = LayoutFile::empty();
  file.configurations.push_back(compatibleSetup({{kNotes, savedLayout("Old Notes", {})},
                                                 {kMail, savedLayout("Mail", {})},
                                                 {"org.example.Banana", savedLayout("Banana", {})}}));
  file.configurations.push_back(setupForCurrentDisplays({{kNotes, savedLayout("Newer Notes", {})}}));
  storeFile(file);
  runningApp(kMail, "post office", {});
  runningApp("org.example.Apple", "apple", {});
  AppState& s = start();

  // A running app's name wins over a saved one, and for Notes the name from the later
  // configuration wins. The list runs in case-insensitive order of the names shown.
  EXPECT_EQ(s.knownApps(), (std::vector<KnownApp>{{"org.example.Apple", "apple"},
                                                  {"org.example.Banana", "Banana"},
                                                  {kNotes, "Newer Notes"},
                                                  {kMail, "post office"}}));
}

TEST_F(CommandTest, MemberAppsAddTheGroupsMissingMembersOnce) {
  os::SimApp editor;
  editor.bundleID = "org.example.Editor";
  editor.name = "Editor.app";
  w.world.installApp(editor);
  os::SimApp viewer;
  viewer.bundleID = "org.example.Viewer";
  viewer.name = "Viewer";
  w.world.installApp(viewer);
  AppState& s = start();
  // Installed apps alone are not known apps.
  EXPECT_TRUE(s.knownApps().empty());

  // Viewer is listed twice and Gone is not installed.
  const LayoutGroup g =
      group("Work", {"org.example.Viewer", "org.example.Gone", "org.example.Editor", "org.example.Viewer"});
  // Each member appears once; installed members take their installed name, and Gone falls back to
  // its id.
  EXPECT_EQ(s.memberApps(g), (std::vector<KnownApp>{{"org.example.Editor", "Editor.app"},
                                                    {"org.example.Gone", "org.example.Gone"},
                                                    {"org.example.Viewer", "Viewer"}}));
}

TEST_F(CommandTest, MemberStatusTellsMissingFromForgotten) {
  // Editor and Notes are installed; Mail is only running, and Synced is only saved.
  for (const char* id : {"org.example.Editor", kNotes}) {
    os::SimApp app;
    app.bundleID = id;
    app.name = "App";
    w.world.installApp(app);
  }
  LayoutFile file = LayoutFile::empty();
  AppLayoutMap saved = notesSaved();
  saved["org.example.Synced"] = savedLayout("Synced", {});  // saved elsewhere, never installed here
  file.configurations.push_back(setupForCurrentDisplays(saved));
  storeFile(file);
  runningApp(kMail, "Mail", {});
  AppState& s = start();
  // Gone is neither installed, saved nor running.
  const LayoutGroup g = group("Work", {kNotes, kMail, "org.example.Editor", "org.example.Gone", "org.example.Synced"});

  EXPECT_EQ(s.memberStatus(kNotes, g), std::nullopt);  // saved
  EXPECT_EQ(s.memberStatus(kMail, g), std::nullopt);   // running, never remembered
  EXPECT_EQ(s.memberStatus("org.example.Editor", g), "not remembered");
  EXPECT_EQ(s.memberStatus("org.example.Gone", g), "not installed");
  // Saved, but nothing here can start it: said as the group's restore says it.
  EXPECT_EQ(s.memberStatus("org.example.Synced", g), "not installed");
}

TEST(GroupRestoreOpening, WhatTheOpenerRefusesStaysMissingInTheNoticeAndTheUserLearnsWhy) {
  // Builds a file resource with a fresh random id.
  const auto file = [](const char* value) { return GroupResource(Uuid::random(), GroupResource::Kind::file, value); };
  struct Case {
    std::vector<GroupResource> resources;
    std::string notice;
    std::vector<std::string> alerts;
    std::string informative;
  };
  // The text the simulated opener gives as its reason for refusing.
  const std::string refusal = "No application is registered as handling this file.";
  // gone.txt is never written, so it only counts as missing. Each written file and the url are
  // refused by the opener and counted missing too. Several refusals share one alert that names the
  // count and lists each item with the reason.
  const Case cases[] = {
      // A file that is not there: the notice says so, nothing else.
      {{file("~/gone.txt")}, "Work: missing 1.", {}, ""},
      {{file("~/report.ods")}, "Work: missing 1.", {"Couldn't open ~/report.ods"}, refusal},
      {{file("~/report.ods"), file("~/notes.xyz"), GroupResource(Uuid::random(), GroupResource::Kind::url, "x-none:a")},
       "Work: missing 3.",
       {"Couldn't open 3 items of Work"},
       "~/report.ods: " + refusal + "\n~/notes.xyz: " + refusal + "\nx-none:a: " + refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice + " " + (c.alerts.empty() ? "" : c.alerts[0]));
    CommandWorld t;
    // The cases' "~/" paths are expected to resolve to these files under t.w.home.
    writeText(t.w.home + "/report.ods", "a report");
    writeText(t.w.home + "/notes.xyz", "notes");
    LayoutFile f = LayoutFile::empty();
    f.groups.push_back(group("Work", {}, c.resources));
    t.storeFile(f);
    AppState& s = t.start();
    // The opener refuses every item, giving the refusal text as its reason.
    t.w.world.openAnswer = [](const std::string&) { return false; };
    t.w.world.openRefusal = refusal;
    s.restore(s.layoutFile().groups[0]);
    EXPECT_EQ(t.notice(), c.notice);
    EXPECT_EQ(t.alertMessages(), c.alerts);
    if (!c.alerts.empty()) {
      EXPECT_EQ(t.w.prompts.alerts.back().informativeText, c.informative);
      EXPECT_EQ(t.w.prompts.alerts.back().style, Alert::Style::warning);
      // The log has the reason, not "missing".
      EXPECT_TRUE(
          t.w.log->contains("restore", os::LogLevel::error, "group Work: could not open ~/report.ods: " + refusal));
      // No restore log line calls the refused file missing.
      for (const std::string& line : t.w.log->messages("restore")) {
        EXPECT_EQ(line.find("missing file ~/report.ods"), std::string::npos) << line;
      }
    }
  }
}

TEST_F(CommandTest, ALayoutsFileNoFileManagerShowsIsExplainedWithItsPath) {
  AppState& s = start();
  // With no refusal set, the reveal succeeds and shows no alert.
  s.revealLayoutsFile();
  EXPECT_TRUE(alertMessages().empty());
  w.fileRevealer.refusal = "No file manager answered, and no application is set to open folders.";
  s.revealLayoutsFile();
  // Both calls reached the revealer with the layouts file's path.
  EXPECT_EQ(w.fileRevealer.revealed, (std::vector<std::string>{w.layoutsPath, w.layoutsPath}));
  ASSERT_EQ(alertMessages(), std::vector<std::string>{"Couldn't show the layouts file"});
  // The informative text is the refusal, then the file's path.
  EXPECT_EQ(w.prompts.alerts[0].informativeText, *w.fileRevealer.refusal + " The file is at " + w.layoutsPath + ".");
}

}  // namespace
}  // namespace tarnhold::app::testing
