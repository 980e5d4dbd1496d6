#pragma once
// The real AppState on the simulated world, with what the command tests need around it: a layouts file
// written before start, running applications with windows, the rows the menu would hand over, and a layouts
// file that can no longer be saved.

#include "support/app_world.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/restore_coordinator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app::testing {

using ::tarnhold::testing::slot;

inline constexpr const char* kNotes = "org.example.Notes";
inline constexpr const char* kMail = "org.example.Mail";
inline constexpr const char* kDisplay = "DISPLAY-A";

inline AppLayout savedLayout(std::string appName, std::vector<WindowSlot> windows, bool autoRestore = true) {
  AppLayout l;
  l.appName = std::move(appName);
  l.savedAt = date::utc(2025, 1, 1);
  l.windows = std::move(windows);
  l.machineID = "OTHER-MACHINE";
  l.autoRestore = autoRestore;
  return l;
}

inline LayoutGroup group(std::string name, std::vector<std::string> apps, std::vector<GroupResource> resources = {}) {
  return LayoutGroup(Uuid::random(), std::move(name), std::move(apps), false, std::move(resources), "OTHER-MACHINE",
                     date::utc(2025, 1, 1));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class CommandWorld {
 public:
  AppWorld w;
  // The user-dirs settings are read from here, never from the real home folder.
  ScopedEnv configHome{"XDG_CONFIG_HOME", w.temp / "config"};

  CommandWorld() { w.world.home = w.home; }

  // The displays as the state will read them at start.
  std::vector<DisplayInfo> currentDisplays() {
    DisplayMonitor monitor(w.world.screens(), w.world.loop(), 3.0);
    return monitor.currentDisplays().value();
  }
  DisplayConfiguration setupForCurrentDisplays(AppLayoutMap apps = {}) {
    DisplayConfiguration setup(currentDisplays());
    setup.apps = std::move(apps);
    return setup;
  }
  // A setup saved under other displays of the same size: matched by compatible sizes only.
  DisplayConfiguration compatibleSetup(AppLayoutMap apps = {}) {
    std::vector<DisplayInfo> displays = currentDisplays();
    for (DisplayInfo& d : displays) d.uuid = "OLD-" + d.uuid;
    DisplayConfiguration setup(displays);
    setup.apps = std::move(apps);
    return setup;
  }

  void storeFile(const LayoutFile& file) { writeText(w.layoutsPath, file.encodeBytes()); }
  LayoutFile fileOnDisk() const { return LayoutFile::decodeBytes(readText(w.layoutsPath)); }

  os::Pid runningApp(const std::string& bundleID, const std::string& name, std::vector<os::SimWindow> windows) {
    os::SimProcess p;
    p.bundleID = bundleID;
    p.name = name;
    const os::Pid pid = w.world.addProcess(p);
    for (os::SimWindow& window : windows) w.world.addWindow(pid, window);
    return pid;
  }

  AppState& start() {
    AppState& s = w.startState();
    w.settle();
    return s;
  }
  AppState& state() { return *w.state; }
  RestoreCoordinator& coordinator() { return w.state->coordinator(); }
  // Restores place their windows from the loop: this turns it until every one is done and its notice is shown.
  void restoresDone() {
    EXPECT_TRUE(w.world.loop().runUntil([this] { return !coordinator().restoring(); }, 30));
    w.settle();
  }

  // The row the menu hands over for this application (refreshing first, as the menu shows fresh lists).
  RunningApp row(const std::string& bundleID) {
    state().refresh();
    for (const RunningApp& r : state().runningApps()) {
      if (r.id == bundleID) return r;
    }
    ADD_FAILURE() << "no running row for " << bundleID;
    return {};
  }

  std::string notice() const { return w.state->notice().value_or("<none>"); }

  // From now on every save of the layouts file fails: a folder stands where the file is renamed to.
  void breakSaves() {
    std::filesystem::remove(w.layoutsPath);
    std::filesystem::create_directories(w.layoutsPath + "/blocked");
  }
  void healSaves() { std::filesystem::remove_all(w.layoutsPath); }

  // Alerts shown so far, by message.
  std::vector<std::string> alertMessages() const {
    std::vector<std::string> out;
    for (const Alert& a : w.prompts.alerts) out.push_back(a.messageText);
    return out;
  }
};

class CommandTest : public ::testing::Test, public CommandWorld {};

}  // namespace tarnhold::app::testing
