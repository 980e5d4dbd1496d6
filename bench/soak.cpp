// Soak on the simulated world: the real AppState, with sync on, through 10,000 display changes and 10,000
// application launches and quits, in bursts. Every 1,000 of each it prints the resident memory, the heap in
// use and the live restore sessions, observers, repeating timers and queued blocks; none of them may grow
// with the run. Virtual time: the settle delays, readiness polls, watch periods and sync polls take no real
// time.
//
// One round: ten remembered applications launch 50 ms apart (two windows each, the second titled late; the
// layout has a third slot, so each launch's session keeps watching), one second passes, the displays change
// ten times 100 ms apart between one and two monitors (a burst ends on either), the settle delay passes and
// every running application is restored; then all ten quit. Every tenth round the launch watch period (60 s)
// runs out before the displays change. 1,000 rounds.

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/memory_hotkey_facility.h"
#include "tarnhold/app/offline_update_framework.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/sim/sim_world.h"
#include "tarnhold/sync_document.h"

#include "../app/tests/support/fake_seams.h"

#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;
using namespace tarnhold::app;

constexpr int kApps = 10;
constexpr int kRounds = 1000;
constexpr int kCheckpointEvery = 100;  // rounds: 1,000 launches and 1,000 display changes

using bench::DiscardingLogSink;

std::string bundleID(int i) {
  return "org.example.soak" + std::to_string(i);
}

os::SimDisplay simDisplay(std::uint32_t number, std::string uuid, os::Rect frame) {
  os::SimDisplay d;
  d.number = number;
  d.uuid = std::move(uuid);
  d.name = "Display " + std::to_string(number);
  d.frame = frame;
  d.builtIn = number == 1;
  d.spaces.push_back(os::ManagedSpace{0, number * 100 + 1});
  return d;
}

const std::vector<os::SimDisplay> oneDisplay = {simDisplay(1, "SOAK-A", {0, 0, 1920, 1080})};
const std::vector<os::SimDisplay> twoDisplays = {simDisplay(1, "SOAK-A", {0, 0, 1920, 1080}),
                                                 simDisplay(2, "SOAK-B", {1920, 0, 2560, 1440})};

DisplayInfo info(const os::SimDisplay& d) {
  DisplayInfo i;
  i.uuid = *d.uuid;
  i.name = d.name;
  i.builtIn = d.builtIn;
  i.x = d.frame.x;
  i.y = d.frame.y;
  i.width = d.frame.width;
  i.height = d.frame.height;
  return i;
}

// Both setups remember every application: two windows, one on each display where there are two.
LayoutFile layouts() {
  LayoutFile file = LayoutFile::empty();
  for (const auto* setup : {&oneDisplay, &twoDisplays}) {
    std::vector<DisplayInfo> displays;
    for (const os::SimDisplay& d : *setup) displays.push_back(info(d));
    DisplayConfiguration config(displays);
    for (int a = 0; a < kApps; ++a) {
      AppLayout layout;
      layout.appName = "Soak " + std::to_string(a);
      layout.savedAt = date::utc(2025, 3, 1, 9, 30);
      // A third window that never opens keeps a launch's session watching.
      for (int w = 0; w < 3; ++w) {
        WindowSlot slot;
        slot.title = "Doc " + std::to_string(w + 1);
        slot.displayUUID = displays[static_cast<std::size_t>(w) % displays.size()].uuid;
        slot.x = 40.0 * a + 100 * w;
        slot.y = 30.0 * a + 50;
        slot.width = 700 + 10.0 * a;
        slot.height = 500;
        layout.windows.push_back(slot);
      }
      config.apps.emplace(bundleID(a), layout);
    }
    file.configurations.push_back(std::move(config));
  }
  return file;
}

struct Figures {
  long rssKiB = 0;
  long heapKiB = 0;
  std::size_t sessions = 0;
  os::SimWorld::ObserverCounts observers;
  std::size_t timers = 0;
  std::size_t pending = 0;
  std::size_t cachedElements = 0;
};

long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

void BM_Soak(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_soak";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  os::ScopedLogSink quiet(std::make_shared<DiscardingLogSink>());

  for (auto _ : state) {
    bench::ScratchFolder temp;
    const std::string layoutsPath = temp / "data/Tarnhold/layouts.json";
    const std::string syncFolder = temp / "Sync";
    std::filesystem::create_directories(temp / "data/Tarnhold");
    std::filesystem::create_directories(syncFolder);
    std::ofstream(layoutsPath, std::ios::binary) << layouts().encodeBytes();
    // One peer, so that every poll reads and merges a document.
    std::ofstream(syncFolder + "/" + SyncDocument::fileName("PEER"), std::ios::binary)
        << SyncDocument::make(LayoutFile::empty(), "PEER", "Peer", date::utc(2025, 3, 1)).encodeBytes();

    os::SimWorld world;
    world.setDisplays(oneDisplay);
    world.home = temp / "home";
    for (int a = 0; a < kApps; ++a) {
      os::SimApp app;
      app.bundleID = bundleID(a);
      app.name = "Soak " + std::to_string(a);
      app.launchSeconds = 0.1;
      for (int w = 0; w < 2; ++w) {
        os::SimLaunchWindow lw;
        lw.window.title = w == 0 ? "Doc 1" : "";
        lw.window.frame = {20.0 + w * 30, 20, 600, 400};
        lw.appearAfter = 0.1 + 0.2 * w;
        if (w == 1) {
          lw.laterTitle = "Doc 2";
          lw.titleAfter = 0.2;
        }
        app.windows.push_back(lw);
      }
      world.installApp(app);
    }
    world.settings().setBool("hasShownWelcome", true);
    world.settings().setBool(SyncCoordinator::kEnabledKey, true);
    world.settings().setString(SyncCoordinator::kFolderPathKey, syncFolder);

    testing::ScriptedPrompts prompts;
    testing::RecordingUrlOpener urlOpener;
    testing::RecordingFileRevealer fileRevealer;
    testing::MemoryLoginItem loginItem;
    MemoryHotkeyFacility hotkeys{world.settings()};
    OfflineUpdateFramework updates;
    AppState appState(AppEnvironment{world.services(), realFileSystem(), layoutsPath, prompts, urlOpener, fileRevealer,
                                     loginItem, hotkeys, updates, temp / "help"});
    appState.start();
    os::ManualLoop& loop = world.loop();
    loop.runFor(5);

    auto figures = [&] {
      Figures f;
      f.rssKiB = rssKiB();
      f.heapKiB = static_cast<long>(mallinfo2().uordblks / 1024);
      for (int a = 0; a < kApps; ++a) f.sessions += appState.coordinator().hasSession(bundleID(a)) ? 1 : 0;
      f.observers = world.observerCounts();
      f.timers = loop.timers().size();
      f.pending = loop.pendingCount();
      f.cachedElements = appState.coordinator().controller->elements().size();
      return f;
    };
    auto print = [](const char* when, const Figures& f) {
      std::printf(
          "%-22s rss %6ld KiB  heap %6ld KiB  sessions %2zu  observers ax %2zu (%2zu registrations) "

          "launch %zu end %zu screen %zu  timers %zu  queued %zu  cached windows %zu\n",
          when, f.rssKiB, f.heapKiB, f.sessions, f.observers.accessibility, f.observers.registrations,
          f.observers.launch, f.observers.termination, f.observers.screen, f.timers, f.pending, f.cachedElements);
    };
    print("after start", figures());

    std::vector<Figures> checkpoints;
    std::size_t peakSessions = 0;
    std::size_t peakObservers = 0;
    long launches = 0;
    long displayChanges = 0;
    long windowWrites = 0;  // moves, resizes and minimizes sent to the windows
    for (int round = 1; round <= kRounds; ++round) {
      std::vector<os::Pid> pids;
      for (int a = 0; a < kApps; ++a) {
        pids.push_back(world.launch(bundleID(a)));
        ++launches;
        loop.runFor(0.05);
      }
      loop.runFor(1.0);
      const Figures launched = figures();
      peakSessions = std::max(peakSessions, launched.sessions);
      peakObservers = std::max(peakObservers, launched.observers.accessibility);
      if (round % 10 == 0) loop.runFor(65);
      for (int change = 0; change < 10; ++change) {
        // Every other burst ends on two displays, so that the restore after it moves windows across.
        world.changeDisplays((change + round) % 2 == 0 ? twoDisplays : oneDisplay);
        ++displayChanges;
        loop.runFor(0.1);
      }
      loop.runFor(4.0);
      for (os::Pid pid : pids) {
        world.terminate(pid);
        loop.runFor(0.02);
      }
      loop.runFor(1.0);
      world.forgetTerminated();
      windowWrites += static_cast<long>(world.writes().size());
      world.clearCalls();
      if (round % kCheckpointEvery == 0) {
        checkpoints.push_back(figures());
        char when[64];
        std::snprintf(when, sizeof when, "%ld launches/changes", launches);
        print(when, checkpoints.back());
      }
    }
    std::printf(
        "launches and quits %ld, display changes %ld, window writes %ld, virtual time %.0f s; during "
        "bursts at most %zu sessions and %zu observers\n",
        launches, displayChanges, windowWrites, world.clock().elapsed(), peakSessions, peakObservers);

    const Figures& first = checkpoints.front();
    const Figures& last = checkpoints.back();
    state.counters["rss_first_kib"] = static_cast<double>(first.rssKiB);
    state.counters["rss_last_kib"] = static_cast<double>(last.rssKiB);
    state.counters["heap_first_kib"] = static_cast<double>(first.heapKiB);
    state.counters["heap_last_kib"] = static_cast<double>(last.heapKiB);
    state.counters["sessions_last"] = static_cast<double>(last.sessions);
    state.counters["observers_last"] = static_cast<double>(last.observers.accessibility);
    state.counters["timers_last"] = static_cast<double>(last.timers);
    state.counters["queued_last"] = static_cast<double>(last.pending);
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
