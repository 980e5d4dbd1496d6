#pragma once
// A restore coordinator on the simulated world, as the application wires it: the real window controller
// and application watcher, the main-queue scheduler on the manual loop, and a layout store in a temporary
// folder that also serves as the home folder.

#include "../../../core/tests/builders.h"
#include "../../../core/tests/support/temp_dir.h"
#include "../support/sim_helpers.h"
#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/home_folder.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnhold::app::testing {

using TempFolder = ::tarnhold::testing::TempDir;

using ::tarnhold::testing::slot;

// The applications the coordinator tests run.
inline constexpr const char* kNotes = "org.example.Notes";
inline constexpr const char* kMail = "org.example.Mail";

inline AppLayout layout(std::string appName, std::vector<WindowSlot> slots, bool autoRestore = true) {
  AppLayout l;
  l.appName = std::move(appName);
  l.savedAt = date::utc(2025, 1, 1);
  l.windows = std::move(slots);
  l.machineID = "OTHER-MACHINE";
  l.autoRestore = autoRestore;
  return l;
}

struct CoordinatorWorld : ::testing::Test {
  static constexpr const char* kMachine = "THIS-MACHINE";

  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  TempFolder temp;
  std::string home = temp / "home";
  home::Provider previousHome = home::setProvider([this] { return home; });
  std::string layoutsPath = temp / "data/Tarnhold/layouts.json";
  FaultyFileSystem fs;

  os::SimWorld world;
  Spaces spaces{world.accessibility(), world.windowServer(), world.clock(), world.loop()};
  std::shared_ptr<AXWindowController> controller = std::make_shared<AXWindowController>(
      world.accessibility(), world.windowServer(), world.workspace(), world.clock(), world.loop(), spaces);
  std::shared_ptr<AppWatcher> watcher = std::make_shared<AppWatcher>(world.workspace(), world.accessibility());
  std::shared_ptr<MainQueueScheduler> scheduler = std::make_shared<MainQueueScheduler>(world.loop());
  std::shared_ptr<LayoutStore> store;
  std::unique_ptr<RestoreCoordinator> coordinator;
  DisplayMonitor monitor{world.screens(), world.loop(), 3.0};

  int persists = 0;
  std::vector<std::string> notices;

  ~CoordinatorWorld() override {
    coordinator.reset();
    home::setProvider(previousHome);
  }

  // The store's dates follow the virtual wall clock.
  std::shared_ptr<LayoutStore> makeStore() {
    os::VirtualClock* clock = &world.clock();
    return std::make_shared<LayoutStore>(layoutsPath, fs, [clock] { return clock->wallNow(); });
  }

  // Builds the coordinator (loading whatever the layouts file holds) and wires it as the application state
  // does at start: the current displays, the callbacks, the watcher's launches and the display monitor.
  RestoreCoordinator& start() {
    std::filesystem::create_directories(home);
    store = makeStore();
    coordinator =
        std::make_unique<RestoreCoordinator>(store, controller, watcher, scheduler, kMachine, world.services(), fs);
    coordinator->displays = monitor.currentDisplays().value();
    coordinator->onPersist = [this] { ++persists; };
    coordinator->onNotice = [this](const std::string& text) { notices.push_back(text); };
    watcher->onLaunch = [this](const os::RunningApplication& app) { coordinator->handleLaunch(app); };
    watcher->start();
    monitor.lastEmitted = coordinator->displays;
    monitor.onChange = [this](const std::vector<DisplayInfo>& d) { coordinator->handleDisplayChange(d); };
    monitor.start();
    return *coordinator;
  }

  // Turns the loop until no restore session runs: the windows are placed from it, each when the window manager
  // answered. False when some still run after `maxSeconds` of virtual time.
  bool restoresDone(double maxSeconds = 30) {
    return world.loop().runUntil([this] { return !coordinator->restoring(); }, maxSeconds);
  }

  // Writes a layouts file before the coordinator starts.
  void storeFile(const LayoutFile& file) { writeText(layoutsPath, file.encodeBytes()); }
  LayoutFile fileOnDisk() const { return LayoutFile::decodeBytes(readText(layoutsPath)); }
  bool fileExists() const { return std::filesystem::exists(layoutsPath); }

  // The displays as the coordinator sees them now.
  std::vector<DisplayInfo> currentDisplays() const { return monitor.currentDisplays().value(); }

  // A setup for the current displays holding the given layouts.
  DisplayConfiguration setupForCurrentDisplays(AppLayoutMap apps) const {
    DisplayConfiguration setup(currentDisplays());
    setup.apps = std::move(apps);
    return setup;
  }

  os::Pid runningApp(const std::string& bundleID, const std::string& name, std::vector<os::SimWindow> windows) {
    os::SimProcess p;
    p.bundleID = bundleID;
    p.name = name;
    const os::Pid pid = world.addProcess(p);
    for (auto& w : windows) world.addWindow(pid, w);
    return pid;
  }

  os::RunningApplication app(os::Pid pid) { return *world.workspace().runningApplicationWithProcessIdentifier(pid); }

  os::Rect frameOf(const std::string& title) {
    os::SimWindow* w = world.windowTitled(title);
    return w != nullptr ? world.currentFrame(*w) : os::Rect{-1, -1, -1, -1};
  }
};

}  // namespace tarnhold::app::testing
