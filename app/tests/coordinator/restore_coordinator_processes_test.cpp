// An application that runs several processes (a terminal with one process per window) is one application:
// remembered, restored and watched as a whole, while a launch of another of its processes only places that
// process's windows. On the simulated world.

#include "coordinator_world.h"

namespace tarnhold::app::testing {
namespace {

constexpr const char* kTerm = "org.example.Term";

struct ProcessesTest : CoordinatorWorld {
  std::string display = "SIM-DISPLAY-1";

  // Two saved terminals, "one" at the left and "two" at the right.
  void storeTerminals(double watchSeconds = 60) {
    LayoutFile base = LayoutFile::empty();
    base.settings.launchWatchSeconds = watchSeconds;
    base.configurations.push_back(setupForCurrentDisplays(
        {{kTerm,
          layout("Term", {slot("one", display, 100, 100, 600, 400), slot("two", display, 1000, 100, 600, 400)})}}));
    storeFile(base);
  }

  // A terminal process with one window.
  os::Pid terminal(const std::string& title, os::Rect frame) {
    return runningApp(kTerm, "Term", {simWindow(title, frame)});
  }

  // Launches a terminal process whose window comes up at once.
  os::Pid launchTerminal(const std::string& title, os::Rect frame) {
    if (world.installedApp(kTerm) == nullptr) world.installApp(simApp(kTerm, "Term"));
    const os::Pid pid = world.launch(kTerm);
    world.addWindow(pid, simWindow(title, frame));
    world.loop().runUntilIdle();
    return pid;
  }
};

const os::Rect kLeft{100, 100, 600, 400};
const os::Rect kRight{1000, 100, 600, 400};

TEST_F(ProcessesTest, RememberingCapturesTheWindowsOfEveryProcess) {
  RestoreCoordinator& c = start();
  const os::Pid first = terminal("one", {10, 20, 600, 400});
  terminal("two", {700, 20, 600, 400});
  EXPECT_EQ(c.remember(app(first)), 2);
  const std::optional<RestoreCoordinator::LayoutAndMap> saved = c.layoutAndMap(kTerm);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->layout.windows.size(), 2u);
  EXPECT_EQ(saved->layout.windows[0].title, "one");
  EXPECT_EQ(saved->layout.windows[1].title, "two");
}

TEST_F(ProcessesTest, ARestorePlacesTheWindowsOfEveryProcessMatchedAcrossThem) {
  storeTerminals();
  RestoreCoordinator& c = start();
  // Listed in the other order, each away from its slot.
  terminal("two", {0, 500, 600, 400});
  terminal("one", {900, 500, 600, 400});
  ASSERT_TRUE(c.restore(kTerm, false, false));
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(frameOf("one"), kLeft);
  EXPECT_EQ(frameOf("two"), kRight);
}

TEST_F(ProcessesTest, RestoreAllRestoresAnApplicationOnceForAllItsProcesses) {
  storeTerminals();
  RestoreCoordinator& c = start();
  terminal("one", {0, 500, 600, 400});
  terminal("two", {900, 500, 600, 400});
  c.restoreAllRunning(false);
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(frameOf("one"), kLeft);
  EXPECT_EQ(frameOf("two"), kRight);
  std::size_t finished = 0;
  for (const std::string& m : log->messages("restore"))
    finished += m.starts_with(std::string(kTerm) + ": finished") ? 1 : 0;
  EXPECT_EQ(finished, 1u);
}

TEST_F(ProcessesTest, AnotherProcessTakesTheFreeSlotAndNeverMovesTheOthersWindows) {
  storeTerminals();
  RestoreCoordinator& c = start();
  const os::Pid first = launchTerminal("one", {0, 500, 600, 400});
  ASSERT_TRUE(world.loop().runUntil([&] { return !c.hasSession(kTerm); }, 70));
  EXPECT_EQ(frameOf("one"), kLeft);

  // The user moves the first terminal away; a second one starts, titled like neither slot.
  world.setFrame(*world.windowTitled("one"), {300, 600, 600, 400});
  world.clearCalls();
  const os::Pid second = launchTerminal("bash", {50, 50, 500, 300});
  ASSERT_NE(first, second);
  // The new window takes the slot the first terminal's window leaves free (by size: "one" takes its own by
  // title); the first terminal stays where the user put it.
  world.loop().runFor(0.5);
  EXPECT_EQ(frameOf("bash"), kRight);
  EXPECT_EQ(frameOf("one"), (os::Rect{300, 600, 600, 400}));
  world.loop().runFor(70);
  EXPECT_EQ(frameOf("one"), (os::Rect{300, 600, 600, 400}));
  for (const auto& call : world.writes()) EXPECT_NE(call.pid, first) << call.name;
}

TEST_F(ProcessesTest, AProcessLaunchedWhileTheLaunchRestoreWatchesJoinsIt) {
  storeTerminals();
  RestoreCoordinator& c = start();
  const os::Pid first = launchTerminal("one", {0, 500, 600, 400});
  ASSERT_TRUE(c.hasSession(kTerm));  // slot "two" is still empty: it watches
  const os::Pid second = launchTerminal("two", {50, 50, 500, 300});
  EXPECT_TRUE(watcher->isObserving(first));
  EXPECT_TRUE(watcher->isObserving(second));
  // The joined process's window goes to its slot after the settle delay, and every slot is then filled.
  ASSERT_TRUE(world.loop().runUntil([&] { return !c.hasSession(kTerm); }, 5));
  EXPECT_EQ(frameOf("one"), kLeft);
  EXPECT_EQ(frameOf("two"), kRight);
  EXPECT_FALSE(watcher->isObserving(first));
  EXPECT_FALSE(watcher->isObserving(second));
}

TEST_F(ProcessesTest, WindowEventsOfAnyProcessReachTheSessionAndOneEndingLeavesItRunning) {
  storeTerminals();
  RestoreCoordinator& c = start();
  const os::Pid first = terminal("one", {0, 500, 600, 400});
  const os::Pid second = terminal("", {900, 500, 600, 400});
  ASSERT_TRUE(c.restore(kTerm, true, true));  // a watching restore of the whole application
  world.loop().runFor(0.2);                   // its first pass places the titled window
  EXPECT_EQ(frameOf("one"), kLeft);
  EXPECT_TRUE(watcher->isObserving(first) && watcher->isObserving(second));

  // The first terminal ends: the session goes on for the second.
  world.terminate(first);
  world.loop().runUntilIdle();
  EXPECT_TRUE(c.hasSession(kTerm));

  // The second terminal's window gets its title; its event wakes the session, which places it.
  world.setTitle(*world.windowsOf(second).front(), "two");
  ASSERT_TRUE(world.loop().runUntil([&] { return !c.hasSession(kTerm); }, 5));
  EXPECT_EQ(frameOf("two"), kRight);

  // With the last process gone a watching session ends at once.
  ASSERT_TRUE(c.restore(kTerm, true, true));  // "one" is gone: its slot stays empty
  ASSERT_TRUE(c.hasSession(kTerm));
  world.terminate(second);
  world.loop().runUntilIdle();
  EXPECT_FALSE(c.hasSession(kTerm));
}

}  // namespace
}  // namespace tarnhold::app::testing
