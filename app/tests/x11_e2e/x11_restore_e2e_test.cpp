// The restore coordinator end to end on a real X server: the X11 session on Qt's main queue and the system
// clock, the real window controller, application watcher and scheduler, and a layouts file in a temporary
// home. Real clients (xlogo, xclock) are remembered, moved away and restored; one is closed and started again
// and put back by the launch restore alone; a window goes to Desktop 2 and comes back through a restore.
// Frames and Desktops are checked on the test's own connection to the server. Every wait is on a condition;
// the guards only keep a broken run from hanging.

#include "../../../os/x11/tests/x11_test_support.h"
#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/home_folder.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_settings_store.h"
#include "tarnhold/os/system_clock.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnhold::app::testing {
namespace {

using os::test::Client;
using os::test::describe;
using os::test::TestDisplay;
using os::test::waitUntil;
using os::test::within;

// The frame as the X server has it, read without the session: the client's position on the root less the
// window manager's decorations, and its size with them.
std::optional<os::Rect> serverFrame(TestDisplay& display, xcb_window_t window) {
  xcb_connection_t* c = display.c();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, display.root(), 0, 0), nullptr);
  std::optional<os::Rect> out;
  const std::vector<std::uint32_t> e = display.frameExtents(window);
  if (g != nullptr && t != nullptr && e.size() == 4) {
    out = os::Rect{double(t->dst_x) - e[0], double(t->dst_y) - e[2], double(g->width) + e[0] + e[1],
                   double(g->height) + e[2] + e[3]};
  }
  std::free(g);
  std::free(t);
  return out;
}

// The Desktop of the window as the server has it (_NET_WM_DESKTOP, from 0).
std::optional<std::uint32_t> serverDesktop(TestDisplay& display, xcb_window_t window) {
  const std::vector<std::uint32_t> v = display.cardinals(window, "_NET_WM_DESKTOP");
  if (v.empty()) return std::nullopt;
  return v.front();
}

// The client window of process `pid` in the window manager's client list.
std::optional<xcb_window_t> clientWindowOf(TestDisplay& display, int pid) {
  for (xcb_window_t w : display.clientList()) {
    const std::vector<std::uint32_t> p = display.cardinals(w, "_NET_WM_PID");
    if (!p.empty() && static_cast<int>(p.front()) == pid) return w;
  }
  return std::nullopt;
}

xcb_window_t windowNumber(const LiveWindow& w) {
  // Identifiers read "<pid>-w<number>".
  const std::size_t at = w.id.find("-w");
  return at == std::string::npos ? 0 : static_cast<xcb_window_t>(std::stoul(w.id.substr(at + 2)));
}

// Times a launch restore from the server's side: from the moment the process's first window is in the window
// manager's client list to the moment its frame stands within 1 of `target`. Polls on its own thread and
// connection every millisecond, for at most 15 s.
class LaunchStopwatch {
 public:
  struct Result {
    std::optional<xcb_window_t> window;
    std::optional<os::Rect> firstFrame;  // the first decorated frame seen
    std::optional<std::chrono::steady_clock::duration> placedAfter;
  };

  LaunchStopwatch(int pid, os::Rect target) : thread_([this, pid, target] { run(pid, target); }) {}
  ~LaunchStopwatch() { finish(); }
  LaunchStopwatch(const LaunchStopwatch&) = delete;
  LaunchStopwatch& operator=(const LaunchStopwatch&) = delete;

  bool done() const { return done_; }
  // Stops watching and answers what was seen.
  Result finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  void run(int pid, os::Rect target) {
    TestDisplay display;
    std::chrono::steady_clock::time_point firstWindowAt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (!result_.window) {
        result_.window = clientWindowOf(display, pid);
        if (result_.window) firstWindowAt = std::chrono::steady_clock::now();
      }
      if (result_.window) {
        const std::optional<os::Rect> frame = serverFrame(display, *result_.window);
        if (frame && !result_.firstFrame) result_.firstFrame = frame;
        if (frame && within(*frame, target)) {
          result_.placedAfter = std::chrono::steady_clock::now() - firstWindowAt;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done_ = true;
  }

  Result result_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The application as it runs: the production pieces wired as the application state wires them.
struct X11RestoreE2ETest : ::testing::Test {
  void SetUp() override {
    std::string why;
    if (!os::test::prepareTestEnvironment(&why)) GTEST_FAIL() << why;
    home = os::test::testHome();
    previousHome = home::setProvider([this] { return home; });
    queue = std::make_unique<os::QtMainQueue>();
    os::X11Session::Opened opened = os::X11Session::open(*queue);
    ASSERT_TRUE(opened.session) << opened.error;
    session = std::move(opened.session);
    display = std::make_unique<TestDisplay>();
    settings = std::make_unique<os::QtSettingsStore>(os::test::testConfigHome() + "/Tarnhold/Tarnhold.conf");
    services =
        std::make_unique<os::Services>(os::Services{clock, *queue, session->accessibility(), session->windowServer(),
                                                    session->workspace(), session->screens(), host, host, *settings});
    spaces = std::make_unique<Spaces>(session->accessibility(), session->windowServer(), clock);
    controller = std::make_shared<AXWindowController>(session->accessibility(), session->windowServer(),
                                                      session->workspace(), clock, *queue, *spaces);
    watcher = std::make_shared<AppWatcher>(session->workspace(), session->accessibility());
    scheduler = std::make_shared<MainQueueScheduler>(*queue);
    monitor = std::make_unique<DisplayMonitor>(session->screens(), *queue, 3.0);

    const std::string layoutsPath = os::test::testDataHome() + "/Tarnhold/layouts.json";
    std::filesystem::remove(layoutsPath);
    store = std::make_shared<LayoutStore>(layoutsPath);
    coordinator =
        std::make_unique<RestoreCoordinator>(store, controller, watcher, scheduler, "THIS-MACHINE", *services);
    coordinator->displays = monitor->currentDisplays().value();
    watcher->onLaunch = [this](const os::RunningApplication& app) { coordinator->handleLaunch(app); };
    watcher->start();
    monitor->lastEmitted = coordinator->displays;
    monitor->onChange = [this](const std::vector<DisplayInfo>& d) { coordinator->handleDisplayChange(d); };
    monitor->start();
    showFirstDesktop();
  }

  void TearDown() override {
    if (display) showFirstDesktop();
    coordinator.reset();
    monitor.reset();
    scheduler.reset();
    watcher.reset();
    controller.reset();
    spaces.reset();
    services.reset();
    session.reset();
    display.reset();
    queue.reset();
    if (previousHome) home::setProvider(previousHome);
  }

  void showFirstDesktop() {
    display->clientMessage(display->root(), "_NET_CURRENT_DESKTOP", 0, XCB_CURRENT_TIME);
    waitUntil([&] {
      auto v = display->cardinals(display->root(), "_NET_CURRENT_DESKTOP");
      return !v.empty() && v[0] == 0;
    });
  }

  // Waits until the coordinator's window controller lists the one window of `bundleID`, shown by the window
  // manager (some list a window a moment before they map it), decorated, with the frame the server has; that
  // window.
  std::optional<LiveWindow> settledWindow(const std::string& bundleID) {
    std::optional<LiveWindow> found;
    waitUntil([&] {
      const std::vector<LiveWindow> windows = controller->windowsForApp(bundleID);
      if (windows.size() != 1 || !display->viewable(windowNumber(windows.front()))) return false;
      const std::optional<os::Rect> onServer = serverFrame(*display, windowNumber(windows.front()));
      if (!onServer ||
          !within(*onServer, os::Rect{windows[0].x, windows[0].y, windows[0].width, windows[0].height}, 0.0)) {
        return false;
      }
      found = windows.front();
      return true;
    });
    return found;
  }

  // The one remembered window of `bundleID` for the current displays, in global coordinates.
  std::optional<WindowSlot> rememberedSlot(const std::string& bundleID) {
    std::optional<RestoreCoordinator::LayoutAndMap> found = coordinator->layoutAndMap(bundleID);
    if (!found || found->layout.windows.size() != 1) return std::nullopt;
    return found->layout.windows.front();
  }

  // A remembered window's frame in global coordinates (slots hold offsets from their display's corner).
  os::Rect frameOf(const WindowSlot& s) const {
    for (const DisplayInfo& d : coordinator->displays) {
      if (d.uuid == s.displayUUID) return os::Rect{d.x + s.x, d.y + s.y, s.width, s.height};
    }
    ADD_FAILURE() << "no display " << s.displayUUID;
    return os::Rect{-1, -1, -1, -1};
  }

  std::optional<os::RunningApplication> running(const std::string& bundleID) {
    const std::optional<os::Pid> pid = controller->pid(bundleID);
    if (!pid) return std::nullopt;
    return session->workspace().runningApplicationWithProcessIdentifier(*pid);
  }

  void moveAway(const std::string& bundleID, const os::Rect& to) {
    const std::vector<LiveWindow> windows = controller->windowsForApp(bundleID);
    ASSERT_EQ(windows.size(), 1u) << bundleID;
    PlacementTarget target;
    target.x = to.x;
    target.y = to.y;
    target.width = to.width;
    target.height = to.height;
    EXPECT_TRUE(controller->apply(target, windows.front().id)) << bundleID;
    const std::optional<os::Rect> now = serverFrame(*display, windowNumber(windows.front()));
    EXPECT_TRUE(now && within(*now, to)) << bundleID << " at " << describe(now);
  }

  std::string home;
  home::Provider previousHome;
  os::SystemClock clock;
  os::PosixHost host;
  std::unique_ptr<os::QtMainQueue> queue;
  std::unique_ptr<os::X11Session> session;
  std::unique_ptr<TestDisplay> display;
  std::unique_ptr<os::QtSettingsStore> settings;
  std::unique_ptr<os::Services> services;
  std::unique_ptr<Spaces> spaces;
  std::shared_ptr<AXWindowController> controller;
  std::shared_ptr<AppWatcher> watcher;
  std::shared_ptr<MainQueueScheduler> scheduler;
  std::unique_ptr<DisplayMonitor> monitor;
  std::shared_ptr<LayoutStore> store;
  std::unique_ptr<RestoreCoordinator> coordinator;
};

TEST_F(X11RestoreE2ETest, RemembersRestoresRelaunchesAndBringsAWindowBackFromDesktopTwo) {
  ASSERT_GE(coordinator->displays.size(), 1u);
  // One client on each display where the server gives two.
  const bool twoDisplays = coordinator->displays.size() >= 2;
  const std::string clockGeometry = twoDisplays ? "240x220+2300+200" : "240x220+1200+200";

  auto logo = std::make_unique<Client>(std::vector<std::string>{"xlogo", "-geometry", "300x200+200+150"});
  auto xclock = std::make_unique<Client>(std::vector<std::string>{"xclock", "-geometry", clockGeometry});

  // 1. The coordinator sees both and remembers each application's layout.
  const std::optional<LiveWindow> logoWindow = settledWindow("xlogo");
  const std::optional<LiveWindow> clockWindow = settledWindow("xclock");
  ASSERT_TRUE(logoWindow);
  ASSERT_TRUE(clockWindow);
  const std::optional<os::RunningApplication> logoApp = running("xlogo");
  const std::optional<os::RunningApplication> clockApp = running("xclock");
  ASSERT_TRUE(logoApp);
  ASSERT_TRUE(clockApp);
  EXPECT_EQ(coordinator->remember(*logoApp), 1);
  EXPECT_EQ(coordinator->remember(*clockApp), 1);
  ASSERT_TRUE(std::filesystem::exists(store->fileURL()));
  const std::optional<WindowSlot> logoSlot = rememberedSlot("xlogo");
  const std::optional<WindowSlot> clockSlot = rememberedSlot("xclock");
  ASSERT_TRUE(logoSlot);
  ASSERT_TRUE(clockSlot);
  EXPECT_EQ(logoSlot->displayUUID, coordinator->displays[0].uuid);
  if (twoDisplays) {
    EXPECT_EQ(clockSlot->displayUUID, coordinator->displays[1].uuid);
  }
  EXPECT_EQ(logoSlot->spaceIndex, 1);
  const xcb_window_t logoX = windowNumber(*logoWindow);
  const xcb_window_t clockX = windowNumber(*clockWindow);
  // What was remembered is where the windows stand.
  EXPECT_TRUE(within(serverFrame(*display, logoX).value_or(os::Rect{-1, -1, -1, -1}), frameOf(*logoSlot)));
  EXPECT_TRUE(within(serverFrame(*display, clockX).value_or(os::Rect{-1, -1, -1, -1}), frameOf(*clockSlot)));

  // 2. Moved away (and resized), then each restored on request.
  moveAway("xlogo", os::Rect{900, 500, 420, 320});
  moveAway("xclock", os::Rect{700, 120, 300, 260});
  EXPECT_TRUE(coordinator->restore("xlogo", /*watch*/ false, /*automatic*/ false));
  EXPECT_TRUE(coordinator->restore("xclock", /*watch*/ false, /*automatic*/ false));
  std::optional<os::Rect> logoNow = serverFrame(*display, logoX);
  std::optional<os::Rect> clockNow = serverFrame(*display, clockX);
  EXPECT_TRUE(logoNow && within(*logoNow, frameOf(*logoSlot)))
      << describe(logoNow) << " instead of " << describe(frameOf(*logoSlot));
  EXPECT_TRUE(clockNow && within(*clockNow, frameOf(*clockSlot)))
      << describe(clockNow) << " instead of " << describe(frameOf(*clockSlot));

  // 3. Closed and started again elsewhere: the launch restore puts it back by itself.
  const int oldClockPid = xclock->pid();
  xclock.reset();
  ASSERT_TRUE(waitUntil([&] { return !controller->pid("xclock"); }));
  xclock = std::make_unique<Client>(std::vector<std::string>{"xclock", "-geometry", "200x160+600+650"});
  ASSERT_NE(xclock->pid(), oldClockPid);
  // The stopwatch watches the server on a connection and thread of its own, so the main thread being busy
  // placing the window does not delay either reading.
  const os::Rect target = frameOf(*clockSlot);
  LaunchStopwatch stopwatch(xclock->pid(), target);
  EXPECT_TRUE(waitUntil([&] { return stopwatch.done(); }, 15));
  const LaunchStopwatch::Result timing = stopwatch.finish();
  ASSERT_TRUE(timing.window) << "the client's window never appeared";
  EXPECT_TRUE(timing.firstFrame && !within(*timing.firstFrame, target))
      << "started in place already: " << describe(timing.firstFrame);
  clockNow = serverFrame(*display, *timing.window);
  EXPECT_TRUE(clockNow && within(*clockNow, target)) << describe(clockNow) << " instead of " << describe(target);
  if (timing.placedAfter) {
    std::cout << "launch restore: " << std::chrono::duration<double, std::milli>(*timing.placedAfter).count()
              << " ms from the client's first window to its placement\n";
  }

  // 4. To Desktop 2 through the window controller, and back to the remembered Desktop through a restore.
  const std::vector<LiveWindow> logoWindows = controller->windowsForApp("xlogo");
  ASSERT_EQ(logoWindows.size(), 1u);
  EXPECT_EQ(serverDesktop(*display, logoX), 0u);
  EXPECT_EQ(controller->moveWindow(logoWindows.front().id, 2, logoSlot->displayUUID), DesktopMoveResult::moved());
  EXPECT_EQ(serverDesktop(*display, logoX), 1u);
  EXPECT_EQ(controller->windowsForApp("xlogo").front().spaceIndex, 2);
  EXPECT_TRUE(coordinator->restore("xlogo", /*watch*/ false, /*automatic*/ false));
  EXPECT_EQ(serverDesktop(*display, logoX), 0u);
  logoNow = serverFrame(*display, logoX);
  EXPECT_TRUE(logoNow && within(*logoNow, frameOf(*logoSlot)))
      << describe(logoNow) << " instead of " << describe(frameOf(*logoSlot));
}

}  // namespace
}  // namespace tarnhold::app::testing
