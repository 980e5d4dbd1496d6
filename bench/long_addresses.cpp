// A group restore on the real AppState, for a group whose web addresses are long, as another computer's sync
// document may bring them: seven addresses of 1 KiB, 32 KiB (the longest that is opened) and 1 MiB; and the
// same with a name as long and 100 members that do not run, each of which the restore logs with the group's
// name. Every step of the restore (checking each address, opening it, the summary, its notice, the log lines
// as the program writes them) should cost in proportion to what the group holds, so the time per byte stays
// flat from the shortest to the longest.

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/memory_hotkey_facility.h"
#include "tarnhold/app/offline_update_framework.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/sim/sim_world.h"
#include "tarnhold/os/stderr_log_sink.h"

#include "../app/tests/support/fake_seams.h"

#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;
using namespace tarnhold::app;

constexpr int kAddresses = 7;
constexpr int kMembers = 100;

QApplication& application() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_long_addresses";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Formats every line as the program's standard error would have it, and drops it.
class FormattingLogSink : public os::LogSink {
 public:
  void write(const os::LogRecord& record) override { bytes += os::StderrLogSink::line(record).size(); }
  std::size_t bytes = 0;
};

// A valid address of `size` bytes: a path of letters.
std::string address(std::size_t size, int n) {
  std::string out = "https://tarnhold.example/" + std::to_string(n) + "/";
  out.resize(size, 'a');
  return out;
}

struct World {
  os::SimWorld world;
  std::shared_ptr<FormattingLogSink> log = std::make_shared<FormattingLogSink>();
  os::ScopedLogSink logging{log};
  bench::ScratchFolder temp;
  std::string layoutsPath = temp / "data/Tarnhold/layouts.json";
  testing::ScriptedPrompts prompts;
  testing::RecordingUrlOpener urlOpener;
  testing::RecordingFileRevealer fileRevealer;
  testing::MemoryLoginItem loginItem;
  std::unique_ptr<MemoryHotkeyFacility> hotkeys;
  OfflineUpdateFramework updates;
  std::unique_ptr<AppState> state;

  World() {
    os::SimDisplay d;
    d.number = 1;
    d.uuid = "BENCH-A";
    d.name = "Main";
    d.frame = {0, 0, 1920, 1080};
    d.builtIn = true;
    d.spaces.push_back(os::ManagedSpace{0, 101});
    world.setDisplays({d});
    world.home = temp / "home";
    world.settings().setBool("hasShownWelcome", true);
    std::filesystem::create_directories(temp / "data/Tarnhold");
    std::ofstream(layoutsPath, std::ios::binary) << LayoutFile::empty().encodeBytes();
    const os::Services services = world.services();
    hotkeys = std::make_unique<MemoryHotkeyFacility>(services.settings);
    state = std::make_unique<AppState>(AppEnvironment{services, realFileSystem(), layoutsPath, prompts, urlOpener,
                                                      fileRevealer, loginItem, *hotkeys, updates, temp / "help"});
    state->start();
    world.loop().runUntilIdle();
  }
};

// Argument 0: the length of each of the seven addresses; argument 1: 1 when the group's name is as long too,
// and the group has kMembers members that do not run.
void BM_RestoreGroupWithLongAddresses(benchmark::State& st) {
  application();
  World w;
  const auto size = static_cast<std::size_t>(st.range(0));
  const bool longName = st.range(1) == 1;
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = longName ? std::string(size, 'W') : "Work";
  for (int i = 0; i < kAddresses; ++i) {
    group.resources.emplace_back(Uuid::random(), GroupResource::Kind::url, address(size, i));
  }
  for (int i = 0; longName && i < kMembers; ++i) group.apps.push_back("org.example.Member" + std::to_string(i));
  for (auto _ : st) {
    w.prompts.alerts.clear();
    w.state->restore(group);
    w.world.loop().runUntilIdle();
  }
  const double bytes = static_cast<double>(size) * (kAddresses + (longName ? 1 : 0));
  st.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(st.iterations())));
  st.counters["opened"] = static_cast<double>(w.world.countCalls("openURL")) / static_cast<double>(st.iterations());
  st.counters["log_bytes"] = static_cast<double>(w.log->bytes) / static_cast<double>(st.iterations());
  st.counters["notice_bytes"] = static_cast<double>(w.state->notice().value_or("").size());
}
BENCHMARK(BM_RestoreGroupWithLongAddresses)
    ->ArgsProduct({{1 << 10, 32 << 10, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
