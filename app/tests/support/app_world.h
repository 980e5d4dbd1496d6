#pragma once
// The real AppState on the simulated world: the manual loop and virtual clock, in-memory settings, scripted
// prompts, recording openers, an in-memory hotkey facility and update framework, and the layouts file in a
// temporary folder that is also the home folder. Tests script the world, build the state with makeState(),
// start it, and drive the loop.

#include "../../../core/tests/builders.h"
#include "../../../core/tests/support/temp_dir.h"
#include "support/fake_seams.h"
#include "support/sim_helpers.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/memory_hotkey_facility.h"
#include "tarnhold/app/offline_update_framework.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/home_folder.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tarnhold::app::testing {

using TempFolder = ::tarnhold::testing::TempDir;

// The display of a fresh AppWorld, as the state reads it.
inline DisplayInfo worldDisplay() {
  DisplayInfo d;
  d.uuid = "DISPLAY-A";
  d.name = "Main";
  d.builtIn = true;
  d.width = 1920;
  d.height = 1080;
  return d;
}

// A layout saved on another computer: one window "Doc" at 100, 100, 800 x 600 on the world's display.
inline AppLayout savedLayout(std::string name, bool autoRestore = true) {
  AppLayout l;
  l.appName = std::move(name);
  l.savedAt = date::utc(2025, 1, 1);
  l.windows = {::tarnhold::testing::slot("Doc", "DISPLAY-A", 100, 100, 800, 600)};
  l.machineID = "OTHER";
  l.autoRestore = autoRestore;
  return l;
}

class AppWorld {
 public:
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink logScope{log};
  TempFolder temp;
  std::string home = temp / "home";
  home::Provider previousHome = home::setProvider([this] { return home; });
  std::string layoutsPath = temp / "data/Tarnhold/layouts.json";
  std::string helpFolder = temp / "help";

  os::SimWorld world;
  ScriptedPrompts prompts;
  RecordingUrlOpener urlOpener;
  RecordingFileRevealer fileRevealer;
  MemoryLoginItem loginItem;
  MemoryHotkeyFacility hotkeys{world.settings()};
  OfflineUpdateFramework updates;
  // The real file system, failing on request.
  FaultyFileSystem files;

  std::unique_ptr<AppState> state;

  AppWorld() {
    std::filesystem::create_directories(home);
    world.setDisplays({simDisplay(1, "DISPLAY-A", "Main", {0, 0, 1920, 1080}, true)});
  }
  ~AppWorld() {
    state.reset();
    home::setProvider(previousHome);
  }

  AppEnvironment environment() {
    return AppEnvironment{world.services(), files,     layoutsPath, prompts, urlOpener,
                          fileRevealer,     loginItem, hotkeys,     updates, helpFolder};
  }

  // Builds the state (which loads the layouts file); does not start it.
  AppState& makeState() {
    state = std::make_unique<AppState>(environment());
    return *state;
  }
  AppState& startState() {
    makeState().start();
    return *state;
  }

  // Runs the work that is due now.
  void settle() { world.loop().runUntilIdle(); }
  // Advances virtual time, running everything that falls due.
  void advance(double seconds) { world.loop().runFor(seconds); }
};

}  // namespace tarnhold::app::testing
