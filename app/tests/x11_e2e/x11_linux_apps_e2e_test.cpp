// Applications as Linux runs them, end to end through the restore coordinator with real clients: a terminal
// with one process per window (xterm), windows that only take certain sizes (xterm's cells, a client with large
// steps), a Tk program, and a program without a desktop entry (xclock) started again from what was learned.

#include "tarnhold/drift.h"
#include "tarnhold/os/recording_log_sink.h"
#include "x11_e2e_world.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <variant>

namespace tarnhold::app::testing {
namespace {

struct X11LinuxAppsE2ETest : X11E2EWorld {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink logScope{log};

  std::vector<std::string> terminal(const std::string& title, const std::string& geometry) {
    return {"xterm", "-T", title, "-geometry", geometry, "-e", "sleep", "600"};
  }

  // The window of `bundleID` titled `title`, as listed now.
  std::optional<LiveWindow> titled(const std::string& bundleID, const std::string& title) {
    for (const LiveWindow& w : controller->windowsForApp(bundleID)) {
      if (w.title == title) return w;
    }
    return std::nullopt;
  }

  // Moves a window as a user would, keeping its size; answers its frame on the server afterwards.
  std::optional<os::Rect> moveTo(const LiveWindow& w, double x, double y) {
    PlacementTarget target{x, y, w.width, w.height, false};
    EXPECT_TRUE(applied(target, w.id)) << w.title;
    return serverFrame(*display, windowNumber(w));
  }

  // The slot of `bundleID` titled `title`, as a global frame.
  std::optional<os::Rect> slotFrame(const std::string& bundleID, const std::string& title) {
    const std::optional<RestoreCoordinator::LayoutAndMap> found = coordinator->layoutAndMap(bundleID);
    if (!found) return std::nullopt;
    for (const WindowSlot& s : found->layout.windows) {
      if (s.title == title) return frameOf(s);
    }
    return std::nullopt;
  }

  // Restore event lines of the log that say a window could not be placed, and retried placements.
  std::vector<std::string> placementTrouble() {
    std::vector<std::string> out;
    for (const std::string& m : log->messages("restore")) {
      if (m.find("failed(") != std::string::npos || m.find("retrying") != std::string::npos) out.push_back(m);
    }
    return out;
  }
};

TEST_F(X11LinuxAppsE2ETest, ATerminalWithAProcessPerWindowIsRememberedRestoredAndLaunchedAsOneApplication) {
  auto one = std::make_unique<Client>(terminal("one", "60x15+100+100"));
  auto two = std::make_unique<Client>(terminal("two", "60x15+900+100"));
  // The program's own window (this process is the program here) beside them.
  const xcb_window_t own = display->createWindow(200, 100, "Tarnhold Settings");
  display->map(own);
  ASSERT_EQ(settledWindows("xterm", 2).size(), 2u);
  // Both launches reached the coordinator while nothing was remembered: no launch restore comes later.
  ASSERT_TRUE(
      waitUntil([&] { return announcedLaunches.count(one->pid()) + announcedLaunches.count(two->pid()) == 2; }));
  ASSERT_TRUE(
      waitUntil([&] { return session->workspace().runningApplicationWithProcessIdentifier(getpid()).has_value(); }));
  const std::optional<os::RunningApplication> app = running("xterm");
  ASSERT_TRUE(app);

  // 0. Listed once, for the first of its processes; the program itself is not listed.
  std::vector<os::Pid> listed;
  for (const os::RunningApplication& a : coordinator->runningAppIndex().applications()) {
    if (a.bundleIdentifier == "xterm" || a.processIdentifier == getpid()) listed.push_back(a.processIdentifier);
  }
  EXPECT_EQ(listed, std::vector<os::Pid>{app->processIdentifier});
  display->destroy(own);

  // 1. Remembered together: both windows, one slot each.
  EXPECT_EQ(coordinator->remember(*app), 2);
  const std::optional<os::Rect> slotOne = slotFrame("xterm", "one");
  const std::optional<os::Rect> slotTwo = slotFrame("xterm", "two");
  ASSERT_TRUE(slotOne && slotTwo);

  // 2. Both moved away, then restored together, each to its own slot (matched across the processes).
  std::optional<LiveWindow> first = titled("xterm", "one");
  std::optional<LiveWindow> second = titled("xterm", "two");
  ASSERT_TRUE(first && second);
  moveTo(*first, 700, 600);
  moveTo(*second, 200, 600);
  EXPECT_TRUE(coordinator->restore("xterm", false, false));
  waitForRestores();
  EXPECT_TRUE(within(serverFrame(*display, windowNumber(*first)).value_or(os::Rect{}), *slotOne))
      << describe(serverFrame(*display, windowNumber(*first)));
  EXPECT_TRUE(within(serverFrame(*display, windowNumber(*second)).value_or(os::Rect{}), *slotTwo))
      << describe(serverFrame(*display, windowNumber(*second)));

  // 3. The second terminal closes, the user moves the first; a new terminal starts: it takes the free slot
  // and the first stays where the user put it.
  two.reset();
  ASSERT_TRUE(waitUntil([&] { return controller->pids("xterm").size() == 1; }));
  const std::optional<os::Rect> moved = moveTo(*first, 600, 500);
  ASSERT_TRUE(moved);
  auto three = std::make_unique<Client>(terminal("three", "60x15+300+300"));
  std::optional<os::Rect> threeFrame;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<LiveWindow> w = titled("xterm", "three");
        threeFrame = w ? serverFrame(*display, windowNumber(*w)) : std::nullopt;
        return threeFrame && within(*threeFrame, *slotTwo);
      },
      15))
      << describe(threeFrame) << " instead of " << describe(slotTwo);
  EXPECT_TRUE(within(serverFrame(*display, windowNumber(*first)).value_or(os::Rect{}), *moved))
      << describe(serverFrame(*display, windowNumber(*first))) << " instead of " << describe(moved);
  EXPECT_TRUE(placementTrouble().empty()) << placementTrouble().front();
}

TEST_F(X11LinuxAppsE2ETest, AWindowThatCannotTakeTheSavedSizeIsPlacedAtTheSizeItsHintsAllowWithoutRetries) {
  struct Case {
    const char* bundleID;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"xterm", terminal("cells", "60x15+150+150")},
      {"hintsclient", {os::test::hintsClientPath(), "steps", "410", "340", "10", "20", "50", "40", "110", "100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundleID);
    Client client(c.argv);
    ASSERT_TRUE(settledWindow(c.bundleID));
    const std::optional<os::RunningApplication> app = running(c.bundleID);
    ASSERT_TRUE(app);
    ASSERT_EQ(coordinator->remember(*app), 1);

    // A layout saved for a size between two steps (another font, another computer): 5 pixels more each way.
    for (DisplayConfiguration& setup : coordinator->file.configurations) {
      if (auto it = setup.apps.find(c.bundleID); it != setup.apps.end()) {
        it->second.windows.front().width += 5;
        it->second.windows.front().height += 5;
        it->second.windows.front().x = 300;
        it->second.windows.front().y = 250;
      }
    }
    const std::optional<RestoreCoordinator::LayoutAndMap> saved = coordinator->layoutAndMap(c.bundleID);
    ASSERT_TRUE(saved);
    log->clear();
    EXPECT_TRUE(coordinator->restore(c.bundleID, false, false));
    waitForRestores();
    EXPECT_TRUE(placementTrouble().empty()) << placementTrouble().front();
    EXPECT_TRUE(log->contains("restore", os::LogLevel::info,
                              std::string(c.bundleID) + ": finished(reason: \"all slots filled\")"));

    // It stands at the size its hints allow, and counts as in place.
    const std::vector<LiveWindow> windows = controller->windowsForApp(c.bundleID);
    ASSERT_EQ(windows.size(), 1u);
    const DriftReport drift = Drift::detect(windows, saved->layout.windows, coordinator->displays, saved->displayMap);
    EXPECT_FALSE(drift.hasDrifted()) << drift.summary();
    EXPECT_LT(windows.front().width, frameOf(saved->layout.windows.front()).width);
    // A second restore finds it in place and writes nothing.
    log->clear();
    EXPECT_TRUE(coordinator->restore(c.bundleID, false, false));
    waitForRestores();
    EXPECT_TRUE(log->contains(
        "restore", os::LogLevel::info,
        std::string(c.bundleID) + ": alreadyInPlace(windowID: \"" + windows.front().id + "\", slotIndex: 0)"));
  }
}

TEST_F(X11LinuxAppsE2ETest, AMaximizedTerminalLeavesThatStateAndLandsAtItsSavedFrameOnTheFirstAttempt) {
  // While maximized, window managers draw a window with other decorations (no border): sizes measured then are
  // a step off once it is restored.
  Client xterm(terminal("wide", "80x24+200+200"));
  const std::optional<LiveWindow> window = settledWindow("xterm");
  ASSERT_TRUE(window);
  // Its launch reached the coordinator while nothing was remembered: no launch restore comes later.
  ASSERT_TRUE(waitUntil([&] { return announcedLaunches.count(xterm.pid()) == 1; }));
  const std::optional<os::RunningApplication> app = running("xterm");
  ASSERT_TRUE(app);
  ASSERT_EQ(coordinator->remember(*app), 1);
  const std::optional<os::Rect> slot = slotFrame("xterm", "wide");
  ASSERT_TRUE(slot);

  const xcb_window_t number = windowNumber(*window);
  display->clientMessage(number, "_NET_WM_STATE", 1, display->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                         display->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2);
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<os::Rect> f = serverFrame(*display, number);
    return f && f->height > 1000;
  })) << describe(serverFrame(*display, number));
  ASSERT_TRUE(settledWindow("xterm"));
  log->clear();
  coordinator->restoreAllRunning(false);
  waitForRestores();
  EXPECT_TRUE(placementTrouble().empty()) << placementTrouble().front();
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, "xterm: finished(reason: \"all slots filled\")"));
  const std::optional<os::Rect> now = serverFrame(*display, number);
  EXPECT_TRUE(now && within(*now, *slot)) << describe(now) << " instead of " << describe(slot);
  const std::vector<std::uint32_t> states = display->cardinals(number, "_NET_WM_STATE");
  EXPECT_EQ(std::count(states.begin(), states.end(), display->atom("_NET_WM_STATE_MAXIMIZED_VERT")), 0);
}

TEST_F(X11LinuxAppsE2ETest, AFullScreenWindowIsLeftAsItIsAndTheUserIsToldWhy) {
  std::vector<std::string> notices;
  coordinator->onNotice = [&](const std::string& text) { notices.push_back(text); };
  Client logo({"xlogo", "-geometry", "250x150+300+300"});
  const std::optional<LiveWindow> window = settledWindow("xlogo");
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitUntil([&] { return announcedLaunches.count(logo.pid()) == 1; }));
  const std::optional<os::RunningApplication> app = running("xlogo");
  ASSERT_TRUE(app);
  const xcb_window_t number = windowNumber(*window);
  auto fullScreen = [&](bool on) {
    display->clientMessage(number, "_NET_WM_STATE", on ? 1 : 0, display->atom("_NET_WM_STATE_FULLSCREEN"), 0, 2);
    // The state shows before some window managers (metacity) have resized the window: wait for both.
    return waitUntil([&] {
      const std::optional<os::Rect> f = serverFrame(*display, number);
      return controller->windowsForApp("xlogo").empty() == on && f && (f->width >= 1920) == on;
    });
  };

  // Full screen: nothing to remember, and the reason is there to tell.
  ASSERT_TRUE(fullScreen(true));
  EXPECT_EQ(coordinator->remember(*app), 0);
  EXPECT_EQ(coordinator->fullScreenWindows("xlogo"), 1);

  // Remembered as a window, then made full screen: a restore leaves it so, and says so.
  ASSERT_TRUE(fullScreen(false));
  ASSERT_TRUE(settledWindow("xlogo"));
  ASSERT_EQ(coordinator->remember(*app), 1);
  EXPECT_EQ(coordinator->fullScreenWindows("xlogo"), 0);
  ASSERT_TRUE(fullScreen(true));
  const std::optional<os::Rect> before = serverFrame(*display, number);
  coordinator->restoreAllRunning(false);
  waitForRestores();
  EXPECT_EQ(notices, std::vector<std::string>{app->localizedName.value_or("?") +
                                              ": 1 window is full screen, so Tarnhold left it as it is."});
  EXPECT_EQ(serverFrame(*display, number), before);
  const std::vector<std::uint32_t> states = display->cardinals(number, "_NET_WM_STATE");
  EXPECT_EQ(std::count(states.begin(), states.end(), display->atom("_NET_WM_STATE_FULLSCREEN")), 1);
}

TEST_F(X11LinuxAppsE2ETest, ATkProgramIsRememberedAndRestoredByItsScript) {
  const std::string folder = os::test::testHome() + "/tk";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/demo_app.py") << "import tkinter\nroot = tkinter.Tk()\nroot.title('demo')\n"
                                            "root.geometry('300x200+250+250')\nroot.mainloop()\n";
  Client tk({"/usr/bin/python3", folder + "/demo_app.py"});
  const std::optional<LiveWindow> window = settledWindow("demo_app.py");
  ASSERT_TRUE(window);
  const std::optional<os::RunningApplication> app = running("demo_app.py");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->activationPolicy, os::ActivationPolicy::regular);
  ASSERT_EQ(coordinator->remember(*app), 1);
  const std::optional<os::Rect> slot = slotFrame("demo_app.py", "demo");
  ASSERT_TRUE(slot);
  moveTo(*window, 800, 500);
  EXPECT_TRUE(coordinator->restore("demo_app.py", false, false));
  waitForRestores();
  EXPECT_TRUE(within(serverFrame(*display, windowNumber(*window)).value_or(os::Rect{}), *slot))
      << describe(serverFrame(*display, windowNumber(*window)));
}

TEST_F(X11LinuxAppsE2ETest, AProgramWithoutADesktopEntryIsStartedByAGroupFromWhatWasLearnedAndPutBack) {
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = "Desk";
  group.apps = {"xclock"};
  group.launchMissingApps = true;
  // Never seen running: the program is installed, but nothing has shown yet how it is started. The group
  // leaves it alone and says so; "not installed" would be untrue.
  using NotStartable = RestoreCoordinator::NotStartable;
  const std::variant<RestoreCoordinator::LaunchTarget, NotStartable> unseen = coordinator->launchTarget("xclock");
  ASSERT_TRUE(std::holds_alternative<NotStartable>(unseen));
  EXPECT_EQ(std::get<NotStartable>(unseen).reason, NotStartable::Reason::notLearned);
  std::vector<std::string> notices;
  coordinator->onNotice = [&](const std::string& text) { notices.push_back(text); };
  const GroupRestoreSummary summary = coordinator->restore(group);
  waitForRestores();
  EXPECT_EQ(summary.notInstalled, 0);
  EXPECT_EQ(summary.skipped, 1);
  EXPECT_EQ(notices, std::vector<std::string>{
                         "xclock: Tarnhold has not yet seen how to start it and learns that when you start it once."});

  // Seen running: learned (its command and folder, from its process) and remembered where it stands.
  auto xclock = std::make_unique<Client>(std::vector<std::string>{"xclock", "-digital", "-geometry", "+400+300"});
  ASSERT_TRUE(settledWindow("xclock"));
  std::optional<os::RunningApplication> app = running("xclock");
  ASSERT_TRUE(app);
  coordinator->learnLaunch(*app);
  ASSERT_EQ(coordinator->remember(*app), 1);
  const std::optional<os::Rect> slot = slotFrame("xclock", "xclock");
  ASSERT_TRUE(slot);
  xclock.reset();
  ASSERT_TRUE(waitUntil([&] { return !controller->pid("xclock"); }));

  // The group starts it again with that command, and the launch restore puts its window back.
  const std::variant<RestoreCoordinator::LaunchTarget, NotStartable> learned = coordinator->launchTarget("xclock");
  const auto* target = std::get_if<RestoreCoordinator::LaunchTarget>(&learned);
  ASSERT_TRUE(target && target->command);
  EXPECT_EQ(target->command->arguments, (std::vector<std::string>{"xclock", "-digital", "-geometry", "+400+300"}));
  EXPECT_EQ(coordinator->restore(group).launched, 1);
  std::optional<os::Rect> now;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<LiveWindow> windows = controller->windowsForApp("xclock");
        now = windows.size() == 1 ? serverFrame(*display, windowNumber(windows.front())) : std::nullopt;
        return now && within(*now, *slot);
      },
      15))
      << describe(now) << " instead of " << describe(slot);
  // Not ours to leave running.
  if (const std::optional<os::Pid> pid = controller->pid("xclock")) ::kill(*pid, SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return !controller->pid("xclock"); }));
}

}  // namespace
}  // namespace tarnhold::app::testing
