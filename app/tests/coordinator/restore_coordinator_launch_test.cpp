// Launch restores with their readiness poll, display-change restores and the Desktop notice, end to end on
// the simulated world.

#include "coordinator_world.h"

#include <climits>
#include <set>

namespace tarnhold::app::testing {
namespace {

struct LaunchTest : CoordinatorWorld {
  std::string display = "SIM-DISPLAY-1";

  // Notes keeps two windows: "Inbox" and "Drafts".
  void storeNotesLayout(bool autoRestore = true, LayoutFile base = LayoutFile::empty()) {
    base.configurations.push_back(setupForCurrentDisplays(
        {{kNotes,
          layout("Notes", {slot("Inbox", display, 100, 100, 800, 600), slot("Drafts", display, 1000, 200, 700, 500)},
                 autoRestore)}}));
    storeFile(base);
  }

  // An installed Notes whose windows come up untitled, late, and get their titles later still.
  void installNotes(int unansweredRequests) {
    // unansweredRequests is the number of accessibility checks the app leaves unanswered before it
    // answers. The first test passes 4, so the fifth check answers; INT_MAX means it never answers
    // within any test here.
    os::SimApp notes = simApp(kNotes, "Notes");
    notes.unansweredRequests = unansweredRequests;
    // Inbox shows up untitled 2 s in and only later gets its title, so a title match has to wait
    // for the later title.
    os::SimLaunchWindow inbox;
    inbox.window = simWindow("", {0, 0, 400, 300});
    inbox.appearAfter = 2.0;
    inbox.laterTitle = "Inbox";
    inbox.titleAfter = 1.0;
    os::SimLaunchWindow drafts;
    // Both windows start away from their saved frames and sizes, so landed() holds only once the
    // restore has set each frame.
    drafts.window = simWindow("", {50, 50, 400, 300});
    drafts.appearAfter = 3.0;
    drafts.laterTitle = "Drafts";
    drafts.titleAfter = 2.0;
    notes.windows = {inbox, drafts};
    world.installApp(notes);
  }

  // These are the exact frames of the two slots in storeNotesLayout.
  bool landed() {
    return frameOf("Inbox") == os::Rect{100, 100, 800, 600} && frameOf("Drafts") == os::Rect{1000, 200, 700, 500};
  }

  // The times at which the application element of `pid` was asked anything.
  std::vector<double> checkTimes(os::Pid pid, double until) {
    // A set merges reads made at the same instant into one check time and keeps the times in
    // ascending order, so index i is the (i+1)-th check.
    std::set<double> times;
    for (const auto& call : world.callsTo("copyAttributeValue")) {
      // Only reads of the application element count, not window reads, and only those at or before
      // `until`.
      if (call.pid == pid && call.application && call.at <= until) times.insert(call.at);
    }
    return {times.begin(), times.end()};
  }
};

TEST_F(LaunchTest, ALaunchedAppThatAnswersOnTheFifthCheckGetsItsLateWindowsBackAsTheyComeUp) {
  storeNotesLayout();
  installNotes(/*unansweredRequests=*/4);
  RestoreCoordinator& c = start();
  // The launch goes through the simulated world, so the coordinator sees it as a real launch and
  // starts its readiness poll.
  const os::Pid pid = world.launch(kNotes);
  const double launchedAt = world.clock().elapsed();

  // 70 s is only an upper bound. The windows appear about 2 s and 3 s after launch.
  EXPECT_TRUE(world.loop().runUntil([&] { return landed(); }, 70));
  EXPECT_TRUE(c.incompatibleBundleIDs.empty());
  // A check at once and four more 0.25 s apart; the fifth answered and started the watching session.
  const auto observers = world.callsTo("createObserver");
  ASSERT_EQ(observers.size(), 1u);
  // Counting stops at the observer's creation, so later window reads do not shift the indices.
  // Four unanswered checks fall at 0, 0.25, 0.5 and 0.75 s, and the answering fifth falls at 1.0
  // s.
  const std::vector<double> checks = checkTimes(pid, observers[0].at);
  ASSERT_GE(checks.size(), 5u);
  EXPECT_DOUBLE_EQ(checks[0], launchedAt);
  EXPECT_DOUBLE_EQ(checks[4], launchedAt + 1.0);
  EXPECT_DOUBLE_EQ(observers[0].at, launchedAt + 1.0);

  // Both slots filled: the session is over and the process no longer watched.
  ASSERT_TRUE(restoresDone());
  EXPECT_FALSE(c.hasSession(kNotes));
  EXPECT_FALSE(watcher->isObserving(pid));
  EXPECT_TRUE(
      log->contains("restore", os::LogLevel::info, std::string(kNotes) + ": finished(reason: \"all slots filled\")"));
  EXPECT_TRUE(notices.empty());
  // persists counts saves of the layout file; it must stay zero through a whole launch restore.
  EXPECT_EQ(persists, 0);  // a restore never saves
}

TEST_F(LaunchTest, AnAppThatNeverAnswersIsMarkedAndLosesTheMarkWhenALaterLaunchAnswers) {
  storeNotesLayout();
  installNotes(INT_MAX);
  RestoreCoordinator& c = start();
  const os::Pid pid = world.launch(kNotes);
  // At 0.25 s spacing, checks land at 0, 0.25 … 10.0 s, which makes 41. At 9.9 s the last check is
  // still to come.
  world.loop().runFor(9.9);
  EXPECT_TRUE(c.incompatibleBundleIDs.empty());  // still polling: 41 checks take 10 s
  // By 10.1 s the 41st check has gone unanswered, and the app has been added to
  // incompatibleBundleIDs.
  world.loop().runFor(0.2);
  EXPECT_EQ(c.incompatibleBundleIDs, (std::set<std::string, text::Less>{kNotes}));
  EXPECT_EQ(checkTimes(pid, 100).size(), 41u);
  EXPECT_TRUE(log->contains("restore", os::LogLevel::error,
                            std::string(kNotes) + " never answered accessibility; marked incompatible"));
  // An app that never answered has none of its windows set.
  EXPECT_EQ(world.countCalls("setAttributeValue"), 0u);

  world.terminate(pid);
  // The termination is handled from the loop, so it is drained before relaunching.
  world.loop().runUntilIdle();
  const os::Pid again = world.launch(kNotes);
  // This is set on the new process rather than the installed app, so only this launch answers at
  // once. The successful restore must then clear the earlier mark.
  world.process(again)->unansweredRequests = 0;
  EXPECT_TRUE(world.loop().runUntil([&] { return landed(); }, 70));
  EXPECT_TRUE(c.incompatibleBundleIDs.empty());
}

TEST_F(LaunchTest, AnAppThatQuitsDuringThePollIsDroppedUnmarked) {
  storeNotesLayout();
  installNotes(INT_MAX);
  RestoreCoordinator& c = start();
  const os::Pid pid = world.launch(kNotes);
  // About nine checks fit in the first 2 s, which is where the bound of 10 comes from. Terminating
  // mid-poll must stop it without marking the app.
  world.loop().runFor(2);
  world.terminate(pid);
  world.loop().runFor(20);
  EXPECT_TRUE(c.incompatibleBundleIDs.empty());
  EXPECT_FALSE(c.hasSession(kNotes));
  EXPECT_TRUE(
      log->contains("restore", os::LogLevel::info, "pid " + std::to_string(pid) + " quit during readiness poll"));
  EXPECT_LE(checkTimes(pid, 100).size(), 10u);
}

TEST_F(LaunchTest, LaunchesThatTheSettingsOrTheLayoutDoNotAskForAreNotPolled) {
  // Each case turns off exactly one of the three conditions a launch restore needs: the
  // restoreOnLaunch setting, the layout's autoRestore, and a layout in the current setup.
  struct Case {
    const char* name;
    bool restoreOnLaunch;
    bool autoRestore;
    bool layoutHere;
  };
  for (const Case& k : {Case{"restore on launch off", false, true, true}, Case{"auto-restore off", true, false, true},
                        Case{"no layout in this setup", true, true, false}}) {
    SCOPED_TRACE(k.name);
    LayoutFile base = LayoutFile::empty();
    base.settings.restoreOnLaunch = k.restoreOnLaunch;
    if (k.layoutHere) {
      storeNotesLayout(k.autoRestore, base);
    } else {
      storeFile(base);
    }
    RestoreCoordinator& c = start();
    os::RunningApplication launched;
    // The process is made directly and handleLaunch is called by hand, so no launch event from the
    // world is involved.
    launched.processIdentifier = runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
    launched.bundleIdentifier = kNotes;
    // Clearing the calls first means only reads and writes caused by handleLaunch are counted.
    world.clearCalls();
    c.handleLaunch(launched);
    world.loop().runFor(15);
    EXPECT_EQ(world.countCalls("copyAttributeValue"), 0u);
    EXPECT_EQ(world.countCalls("setAttributeValue"), 0u);
    EXPECT_TRUE(c.incompatibleBundleIDs.empty());
    // Each case tears down its process and coordinator, so the next case's start() builds a fresh
    // coordinator over the newly stored file.
    world.terminate(launched.processIdentifier);
    world.loop().runUntilIdle();
    coordinator.reset();
  }
}

TEST_F(LaunchTest, AnAppThatAnswersAtOnceIsRestoredAtOnce) {
  storeNotesLayout();
  RestoreCoordinator& c = start();
  // These windows are titled and present from the start. handleLaunch therefore finds the app
  // answering and starts the session synchronously.
  const os::Pid pid =
      runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300}), simWindow("Drafts", {0, 0, 400, 300})});
  c.handleLaunch(app(pid));
  EXPECT_TRUE(c.hasSession(kNotes));  // started inside the call, placing from the loop
  // One second of loop time is enough: both slots match by title in the first pass, so the session
  // ends without watching.
  ASSERT_TRUE(world.loop().runUntil([&] { return !c.hasSession(kNotes); }, 1));
  EXPECT_TRUE(landed());
  EXPECT_FALSE(c.hasSession(kNotes));  // every slot filled in the first pass
}

TEST_F(LaunchTest, ANewRestoreCancelsTheWatchingSessionWithoutItsNotice) {
  LayoutFile base = LayoutFile::empty();
  base.settings.launchWatchSeconds = 60;
  // The second slot is never filled, so the launch session keeps watching; the first wants Desktop 3 of a
  // display that has one.
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes,
        layout("Notes", {slot("Inbox", display, 100, 100, 800, 600, 3), slot("Never", display, 0, 0, 300, 300)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  const os::Pid pid = runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  c.handleLaunch(app(pid));
  ASSERT_TRUE(c.hasSession(kNotes));
  EXPECT_TRUE(watcher->isObserving(pid));

  // The user's restore cancels it: no notice from the cancelled session, one from the new single pass.
  ASSERT_TRUE(c.restore(kNotes, false, false));
  ASSERT_TRUE(restoresDone());
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, std::string(kNotes) + ": finished(reason: \"cancelled\")"));
  // "Built-in Display" is the name of the simulated default display, which has one Desktop.
  EXPECT_EQ(notices,
            std::vector<std::string>{"Notes: Desktop 3 doesn't exist on Built-in Display, which has 1 Desktop. "
                                     "Add a Desktop in your desktop's workspace settings and restore again."});
  EXPECT_FALSE(c.hasSession(kNotes));
  EXPECT_FALSE(watcher->isObserving(pid));
}

TEST_F(LaunchTest, TerminationCancelsTheRunningSession) {
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes,
        layout("Notes", {slot("Inbox", display, 100, 100, 800, 600), slot("Never", display, 0, 0, 300, 300)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  const os::Pid pid = runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  c.handleLaunch(app(pid));
  ASSERT_TRUE(c.hasSession(kNotes));
  world.terminate(pid);
  world.loop().runUntilIdle();
  EXPECT_FALSE(c.hasSession(kNotes));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, std::string(kNotes) + ": finished(reason: \"cancelled\")"));
  // Running past any watch period shows that a cancelled session never fires later. Its slots want
  // no missing Desktop, so no notice is expected either.
  world.loop().runFor(70);
  EXPECT_TRUE(notices.empty());
}

TEST_F(LaunchTest, ADisplayChangeRestoresOnlyRunningRegularAppsWithAutoRestoreOn) {
  // The external display starts at x = 1920, so a slot at x = 100 on EXT-1 lands at 1920 + 100 =
  // 2020 on the desktop.
  os::SimDisplay builtIn = simDisplay(1, display, "Built-in Display", {0, 0, 1920, 1080}, true);
  os::SimDisplay external = simDisplay(2, "EXT-1", "Studio Display", {1920, 0, 2560, 1440});
  world.setDisplays({builtIn, external});
  LayoutFile base = LayoutFile::empty();
  DisplayConfiguration docked(currentDisplays());
  docked.apps[kNotes] = layout("Notes", {slot("Inbox", "EXT-1", 100, 100, 800, 600)});
  // Mail is saved with autoRestore off, and Helper (below) runs with the accessory policy. A
  // display change must leave both untouched.
  docked.apps[kMail] = layout("Mail", {slot("Mail", "EXT-1", 200, 200, 800, 600)}, /*autoRestore=*/false);
  docked.apps["org.example.Helper"] = layout("Helper", {slot("Helper", "EXT-1", 300, 300, 400, 300)});
  base.configurations.push_back(docked);
  storeFile(base);

  // The coordinator starts with only the built-in display attached, so re-attaching EXT-1 is a
  // real change.
  world.setDisplays({builtIn});
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  runningApp(kMail, "Mail", {simWindow("Mail", {0, 0, 400, 300})});
  os::SimProcess helper;
  helper.bundleID = "org.example.Helper";
  helper.policy = os::ActivationPolicy::accessory;
  world.addWindow(world.addProcess(helper), simWindow("Helper", {0, 0, 400, 300}));

  world.changeDisplays({builtIn, external});
  // 3.5 s lets the coordinator handle the display change from the loop before the frames are
  // checked.
  world.loop().runFor(3.5);
  EXPECT_EQ(c.displays, currentDisplays());
  EXPECT_EQ(frameOf("Inbox"), (os::Rect{2020, 100, 800, 600}));
  EXPECT_EQ(frameOf("Mail"), (os::Rect{0, 0, 400, 300}));
  EXPECT_EQ(frameOf("Helper"), (os::Rect{0, 0, 400, 300}));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, "display change → restoring all running apps"));
  EXPECT_FALSE(c.hasSession(kNotes));  // a single pass

  // With the setting off a change only updates the displays.
  world.setFrame(*world.windowTitled("Inbox"), {0, 0, 400, 300});
  // The setting is changed on the coordinator's in-memory file, not the stored one.
  c.file.settings.restoreOnDisplayChange = false;
  world.changeDisplays({builtIn});
  world.loop().runFor(3.5);
  // The displays are re-added, but Inbox stays where it was put, which shows no restore ran.
  world.changeDisplays({builtIn, external});
  world.loop().runFor(3.5);
  EXPECT_EQ(c.displays, currentDisplays());
  EXPECT_EQ(frameOf("Inbox"), (os::Rect{0, 0, 400, 300}));
}

TEST_F(LaunchTest, AutomaticRestoresRaiseAtMostOneDesktopNoticePerMinute) {
  // The display has 2 Desktops while the slots want 3 and 4, so each automatic pass yields the
  // same notice. The notice uses the running app's name "Notes" rather than the saved "Saved
  // Notes".
  world.setDisplays({simDisplay(1, display, "Built-in Display", {0, 0, 1920, 1080}, true, /*desktops=*/2)});
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(
      setupForCurrentDisplays({{kNotes, layout("Saved Notes", {slot("Inbox", display, 100, 100, 800, 600, 3),
                                                               slot("Drafts", display, 1000, 200, 700, 500, 4)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300}), simWindow("Drafts", {0, 0, 400, 300})});
  const std::string notice =
      "Notes: Desktop 3 doesn't exist on Built-in Display, which has 2 Desktops. Add a Desktop in your desktop's "
      "workspace settings and restore again.";

  // Calling handleDisplayChange directly with unchanged displays still starts an automatic
  // restore.
  c.handleDisplayChange(currentDisplays());
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(notices, std::vector<std::string>{notice});
  // The second change comes 59 s after the first notice, inside the minute, so its notice is
  // dropped.
  world.loop().runFor(59);
  c.handleDisplayChange(currentDisplays());
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(notices.size(), 1u);  // suppressed, and its events dropped
  // The third change comes exactly 60 s after the first notice, so it raises again.
  world.loop().runFor(1);
  c.handleDisplayChange(currentDisplays());
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(notices.size(), 2u);

  // A restore the user asked for always raises its notice and restarts the minute.
  c.restore(kNotes, false, false);
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(notices.size(), 3u);
  // The user's restore restarted the minute, so a change 30 s later is suppressed even though 60 s
  // have passed since the last automatic notice.
  world.loop().runFor(30);
  c.handleDisplayChange(currentDisplays());
  ASSERT_TRUE(restoresDone());
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices.back(), notice);
}

TEST_F(LaunchTest, WindowsLeftOnAnotherDesktopAreCountedInTheNotice) {
  world.setDisplays({simDisplay(1, display, "Built-in Display", {0, 0, 1920, 1080}, true, /*desktops=*/3)});
  // With the mover unavailable, windows cannot be moved between Desktops. The notice then reports
  // windows left on the wrong Desktop instead of a missing one.
  world.moverUnavailable = os::MoverUnavailable::moveClassMissing;
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(
      setupForCurrentDisplays({{kNotes, layout("Notes", {slot("Inbox", display, 100, 100, 800, 600, 2),
                                                         slot("Drafts", display, 1000, 200, 700, 500, 3)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  const os::Pid pid = runningApp(kNotes, "", {simWindow("Inbox", {0, 0, 400, 300})});
  c.restore(kNotes, false, false);
  ASSERT_TRUE(restoresDone());
  ASSERT_EQ(notices.size(), 1u);
  // The running app has no name, so the saved one serves.
  EXPECT_EQ(notices[0],
            "Notes: 1 window is on Desktop 1 but was saved on Desktop 2. Tarnhold couldn't move it there; "
            "move it with the window menu.");
  // With two windows off their saved Desktops (2 and 3), the plural wording names no Desktop
  // numbers.
  world.addWindow(pid, simWindow("Drafts", {0, 0, 400, 300}));
  c.restore(kNotes, false, false);
  ASSERT_TRUE(restoresDone());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1],
            "Notes: 2 windows are on a different Desktop than saved. Tarnhold couldn't move them there; "
            "move them with the window menu.");
}

TEST_F(LaunchTest, TheDesktopNoticeNamesTheWindowOfTheLowestSlotIndex) {
  world.setDisplays({simDisplay(1, display, "Built-in Display", {0, 0, 1920, 1080}, true, /*desktops=*/2)});
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes, layout("Notes", {slot("A", display, 0, 0, 400, 300, 5), slot("B", display, 0, 0, 400, 300, 3),
                                 slot("C", display, 0, 0, 400, 300, 4)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  // Listed, and numbered, in another order than the slots: C, then A, then B.
  runningApp(kNotes, "Notes",
             {simWindow("C", {0, 0, 400, 300}), simWindow("A", {0, 0, 400, 300}), simWindow("B", {0, 0, 400, 300})});
  c.restore(kNotes, false, false);
  EXPECT_EQ(notices, std::vector<std::string>{
                         "Notes: Desktop 5 doesn't exist on Built-in Display, which has 2 "
                         "Desktops. Add a Desktop in your desktop's workspace settings and restore again."});
}

TEST_F(LaunchTest, AMissingDesktopOnADisplayThatIsGoneIsOnThatDisplay) {
  LayoutFile base = LayoutFile::empty();
  // With restoreOnDisplayChange off, the display change below only updates the displays and starts
  // no restore that would cancel the session.
  base.settings.restoreOnDisplayChange = false;
  // The second slot is never filled, so the session watches until its period ends.
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes,
        layout("Notes", {slot("Inbox", display, 100, 100, 800, 600, 3), slot("Never", display, 0, 0, 300, 300)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  // Unlike the restores above with false for the second argument, this one leaves a watching
  // session, because slot "Never" stays empty.
  ASSERT_TRUE(c.restore(kNotes, true, false));
  ASSERT_TRUE(c.hasSession(kNotes));

  // The display goes away before the session finishes and raises its notice.
  DisplayInfo other = currentDisplays()[0];
  other.uuid = "OTHER-DISPLAY";
  other.name = "Other Display";
  c.handleDisplayChange({other});
  // 61 s outlasts the watch period, so the session ends and raises its notice. The display is now
  // named only as "that display".
  world.loop().runFor(61);
  EXPECT_FALSE(c.hasSession(kNotes));
  EXPECT_EQ(notices, std::vector<std::string>{"Notes: Desktop 3 doesn't exist on that display, which has 1 Desktop. "
                                              "Add a Desktop in your desktop's workspace settings and restore again."});
}

TEST_F(LaunchTest, WindowEventsReachOnlyTheSessionOfTheirProcess) {
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes,
        layout("Notes", {slot("Inbox", display, 100, 100, 800, 600), slot("Drafts", display, 1000, 200, 700, 500)})},
       {kMail,
        layout("Mail", {slot("Mail", display, 200, 200, 800, 600), slot("Sent", display, 900, 300, 600, 400)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  const os::Pid notes = runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  const os::Pid mail = runningApp(kMail, "Mail", {simWindow("Mail", {0, 0, 400, 300})});
  ASSERT_TRUE(c.restore(kNotes, true, false));
  ASSERT_TRUE(c.restore(kMail, true, false));
  ASSERT_TRUE(c.hasSession(kNotes) && c.hasSession(kMail));

  // A window for each that comes up untitled (so it waits) and gets its title without an event.
  for (auto [pid, title] : {std::pair{notes, "Drafts"}, std::pair{mail, "Sent"}}) {
    // Each new window is untitled, so it cannot match a slot and keeps its frame.
    world.addWindow(pid, simWindow("", {0, 0, 300, 200}));
    world.loop().runFor(2);
    for (os::SimWindow* w : world.windowsOf(pid)) {
      // The title is set on the simulated window directly, so no window event is sent and the
      // session is not woken.
      if (w->title.empty()) w->title = title;
    }
    EXPECT_EQ(frameOf(title), (os::Rect{0, 0, 300, 200}));
  }

  // An event of one process wakes its session, and only that one.
  watcher->onWindowsChanged(notes);
  world.loop().runFor(2);
  EXPECT_EQ(frameOf("Drafts"), (os::Rect{1000, 200, 700, 500}));
  EXPECT_EQ(frameOf("Sent"), (os::Rect{0, 0, 300, 200}));
  watcher->onWindowsChanged(mail);
  world.loop().runFor(2);
  EXPECT_EQ(frameOf("Sent"), (os::Rect{900, 300, 600, 400}));
}

TEST_F(LaunchTest, AWatchingSessionReplacedByAnotherLeavesTheNewOneRegisteredWatchedAndCancellable) {
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(setupForCurrentDisplays(
      {{kNotes,
        layout("Notes", {slot("Inbox", display, 100, 100, 800, 600), slot("Drafts", display, 1000, 200, 700, 500),
                         slot("Never", display, 0, 0, 300, 300)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  const os::Pid pid = runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  c.handleLaunch(app(pid));
  ASSERT_TRUE(c.hasSession(kNotes));

  // A second watching restore (a relaunch that answered, say) replaces the first.
  ASSERT_TRUE(c.restore(kNotes, true, true));
  EXPECT_TRUE(c.hasSession(kNotes));
  EXPECT_TRUE(watcher->isObserving(pid));

  // The new session gets the application's window events.
  world.addWindow(pid, simWindow("Drafts", {0, 0, 300, 200}));
  world.loop().runFor(2);
  EXPECT_EQ(frameOf("Drafts"), (os::Rect{1000, 200, 700, 500}));
  EXPECT_TRUE(c.hasSession(kNotes));

  // Termination cancels it: nothing of it runs afterwards.
  world.terminate(pid);
  world.loop().runUntilIdle();
  EXPECT_FALSE(c.hasSession(kNotes));
  // Two sessions end cancelled: the replaced one and the one ended by termination. Neither may
  // reach its watch expiry, now or after 70 s.
  std::size_t cancelled = 0;
  for (const std::string& m : log->messages("restore")) {
    cancelled += m == std::string(kNotes) + ": finished(reason: \"cancelled\")" ? 1 : 0;
    EXPECT_NE(m, std::string(kNotes) + ": finished(reason: \"watch expired\")");
  }
  EXPECT_EQ(cancelled, 2u);
  world.loop().runFor(70);
  for (const std::string& m : log->messages("restore")) {
    EXPECT_NE(m, std::string(kNotes) + ": finished(reason: \"watch expired\")");
  }
  EXPECT_TRUE(notices.empty());
}

TEST_F(LaunchTest, RestoringWithoutALayoutAnswersFalseAndLogs) {
  // No file is stored here, so no configuration holds a Notes layout. The single log line is the
  // only trace of the refused restore.
  RestoreCoordinator& c = start();
  EXPECT_FALSE(c.restore(kNotes, true, true));
  EXPECT_EQ(log->messages("restore"),
            std::vector<std::string>{"no layout for org.example.Notes in current configuration"});
}

}  // namespace
}  // namespace tarnhold::app::testing
