#pragma once
// The restore coordinator end to end on a real X server, as the application wires it: the X11 session on Qt's
// main queue and the system clock, the real window controller, application watcher and scheduler, and a layouts
// file in a temporary home. Frames and Desktops are checked on the test's own connection to the server. Every
// wait is on a condition; the guards only keep a broken run from hanging.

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

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnhold::app::testing {

using os::test::Client;
using os::test::describe;
using os::test::TestDisplay;
using os::test::waitUntil;
using os::test::within;

// The frame as the X server has it, read without the session: the client's position on the root less the
// window manager's decorations, and its size with them.
inline std::optional<os::Rect> serverFrame(TestDisplay& display, xcb_window_t window) {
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
inline std::optional<std::uint32_t> serverDesktop(TestDisplay& display, xcb_window_t window) {
  const std::vector<std::uint32_t> v = display.cardinals(window, "_NET_WM_DESKTOP");
  if (v.empty()) return std::nullopt;
  return v.front();
}

// The client window of process `pid` in the window manager's client list.
inline std::optional<xcb_window_t> clientWindowOf(TestDisplay& display, int pid) {
  for (xcb_window_t w : display.clientList()) {
    const std::vector<std::uint32_t> p = display.cardinals(w, "_NET_WM_PID");
    if (!p.empty() && static_cast<int>(p.front()) == pid) return w;
  }
  return std::nullopt;
}

inline xcb_window_t windowNumber(const LiveWindow& w) {
  // Identifiers read "<pid>-w<number>".
  const std::size_t at = w.id.find("-w");
  return at == std::string::npos ? 0 : static_cast<xcb_window_t>(std::stoul(w.id.substr(at + 2)));
}

// The application as it runs: the production pieces wired as the application state wires them.
struct X11E2EWorld : ::testing::Test {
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
    spaces = std::make_unique<Spaces>(session->accessibility(), session->windowServer(), clock, *queue);
    controller = std::make_shared<AXWindowController>(session->accessibility(), session->windowServer(),
                                                      session->workspace(), clock, *queue, *spaces);
    watcher = std::make_shared<AppWatcher>(session->workspace(), session->accessibility());
    scheduler = std::make_shared<MainQueueScheduler>(*queue);
    monitor = std::make_unique<DisplayMonitor>(session->screens(), *queue, 3.0);

    const std::string layoutsPath = os::test::testDataHome() + "/Tarnhold/layouts.json";
    std::filesystem::remove(layoutsPath);
    std::filesystem::remove(os::test::testDataHome() + "/Tarnhold/learned-launches.json");
    store = std::make_shared<LayoutStore>(layoutsPath);
    coordinator =
        std::make_unique<RestoreCoordinator>(store, controller, watcher, scheduler, "THIS-MACHINE", *services);
    coordinator->displays = monitor->currentDisplays().value();
    watcher->onLaunch = [this](const os::RunningApplication& app) {
      announcedLaunches.insert(app.processIdentifier);
      coordinator->handleLaunch(app);
    };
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

  // Waits until the coordinator's window controller lists `count` windows of `bundleID` (of all its processes),
  // each shown by the window manager (some list a window a moment before they map it), decorated, with the frame
  // the server has; those windows.
  std::vector<LiveWindow> settledWindows(const std::string& bundleID, std::size_t count) {
    std::vector<LiveWindow> found;
    waitUntil([&] {
      found = controller->windowsForApp(bundleID);
      if (found.size() != count) return false;
      for (const LiveWindow& w : found) {
        if (!display->viewable(windowNumber(w))) return false;
        const std::optional<os::Rect> onServer = serverFrame(*display, windowNumber(w));
        if (!onServer || !within(*onServer, os::Rect{w.x, w.y, w.width, w.height}, 0.0)) return false;
      }
      return true;
    });
    if (found.size() != count) found.clear();
    return found;
  }
  std::optional<LiveWindow> settledWindow(const std::string& bundleID) {
    std::vector<LiveWindow> windows = settledWindows(bundleID, 1);
    if (windows.empty()) return std::nullopt;
    return windows.front();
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
    EXPECT_TRUE(applied(target, windows.front().id)) << bundleID;
    const std::optional<os::Rect> now = serverFrame(*display, windowNumber(windows.front()));
    EXPECT_TRUE(now && within(*now, to)) << bundleID << " at " << describe(now);
  }

  // The controller's answers come from the loop: these turn it until they do.
  bool applied(const PlacementTarget& target, const std::string& windowID) {
    std::optional<bool> answer;
    const auto handle = controller->apply(target, windowID, [&answer](bool placed) { answer = placed; });
    waitUntil([&answer] { return answer.has_value(); }, 30);
    return answer.value_or(false);
  }
  DesktopMoveResult moved(const std::string& windowID, std::int64_t desktop, const std::string& displayUUID) {
    std::optional<DesktopMoveResult> answer;
    const auto handle = controller->moveWindow(windowID, desktop, displayUUID,
                                               [&answer](DesktopMoveResult result) { answer = result; });
    waitUntil([&answer] { return answer.has_value(); }, 30);
    return answer.value_or(DesktopMoveResult::failed());
  }
  // Restores that do not watch place their windows from the loop: this turns it until every one is done.
  void waitForRestores() {
    EXPECT_TRUE(waitUntil([this] { return !coordinator->restoring(); }, 60)) << "restores still running";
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
  // The processes whose launch reached the coordinator. The session hears of a new client from the server's
  // events, which a loaded machine can deliver after the client's windows are already listed.
  std::set<os::Pid> announcedLaunches;
};

}  // namespace tarnhold::app::testing
