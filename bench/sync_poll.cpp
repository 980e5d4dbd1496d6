// The sync coordinator's pull with ten peers' documents of the large generated layouts file in a real
// folder: a pull that finds every document new (listing, reading, decoding, merging and saving the merged
// file), and the 60 s poll when nothing changed since the last pull, which is what sync costs at idle; that
// poll again on a machine that has published its own document, and the publish itself. And what the log gets
// from a folder of 2,000 documents that cannot be read, in the first minute and in each later one.

#include "generated_layouts.h"
#include "peer_documents.h"

#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/synced_layouts.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/os/stderr_log_sink.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace tarnhold;

class QuietSink : public os::LogSink {
 public:
  void write(const os::LogRecord&) override {}
};

class BenchHost : public os::Host, public os::CloudFiles {
 public:
  std::optional<std::string> localizedName() override { return "Bench"; }
  std::string homeDirectory() override { return "/nonexistent-home"; }
  std::optional<os::DownloadStatus> downloadStatus(const std::string&) override { return std::nullopt; }
  bool startDownloading(const std::string&) override { return false; }
};

// The restore coordinator's part in sync: the file in memory, saved through the store.
class BenchLayouts : public app::SyncedLayouts {
 public:
  explicit BenchLayouts(LayoutStore& store) : store_(store) {}
  LayoutFile current;
  const LayoutFile& file() const override { return current; }
  void setFile(LayoutFile file) override { current = std::move(file); }
  const std::string& machineID() const override { return machineID_; }
  void setMachineID(std::string machineID) override { machineID_ = std::move(machineID); }
  LayoutStore& store() override { return store_; }
  void persist(bool) override { store_.save(current); }
  void installMerged(LayoutFile merged) override { current = std::move(merged); }

 private:
  std::string machineID_ = "LOCAL";
  LayoutStore& store_;
};

class Folder {
 public:
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnhold-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct PullWorld {
  std::shared_ptr<os::LogSink> sink = std::make_shared<QuietSink>();
  os::ScopedLogSink scope{sink};
  Folder root;
  const std::string syncFolder = root.path() + "/Sync";
  os::VirtualClock clock;
  os::ManualLoop loop{clock};
  BenchHost host;
  os::MemorySettingsStore settings;
  LayoutStore store{root.path() + "/Tarnhold/layouts.json"};
  BenchLayouts layouts{store};
  const LayoutFile local = bench::generatedLayouts();
  std::optional<app::SyncCoordinator> sync;

  PullWorld() {
    std::filesystem::create_directories(syncFolder);
    for (const SyncDocument& peer : bench::peerDocuments(local)) {
      replaceAtomically(realFileSystem(), syncFolder + "/" + SyncDocument::fileName(peer.machineID),
                        syncFolder + "/.bench.tmp", peer.encodeBytes());
    }
    settings.setBool(app::SyncCoordinator::kEnabledKey, true);
    settings.setString(app::SyncCoordinator::kFolderPathKey, syncFolder);
    layouts.current = local;
    store.save(local);
  }

  // A coordinator that has not pulled yet, and the local file as it was before any merge.
  void fresh() {
    sync.reset();
    layouts.current = local;
    sync.emplace(layouts, "LOCAL", settings, clock, loop, host, host);
  }
};

void BM_Pull10Peers(benchmark::State& state) {
  PullWorld world;
  for (auto _ : state) {
    state.PauseTiming();
    world.fresh();
    state.ResumeTiming();
    world.sync->pull();
  }
  if (!world.sync->status().asIdle()) state.SkipWithError("the pull failed");
}
BENCHMARK(BM_Pull10Peers)->Unit(benchmark::kMillisecond);

// After a first pull, one poll a minute with nothing changed anywhere: its cost is sync's CPU per minute at idle.
void idlePolls(benchmark::State& state, PullWorld& world) {
  world.sync->pull();
  for (auto _ : state) {
    state.PauseTiming();
    world.clock.advance(app::SyncCoordinator::pollSeconds);
    state.ResumeTiming();
    world.sync->pull();
  }
  if (!world.sync->status().asIdle()) state.SkipWithError("the poll failed");
}

void BM_IdlePoll10Peers(benchmark::State& state) {
  PullWorld world;
  world.fresh();
  idlePolls(state, world);
}
BENCHMARK(BM_IdlePoll10Peers)->Unit(benchmark::kMillisecond);

// Counts what the program would write to standard error: its lines and their bytes.
class CountingSink : public os::LogSink {
 public:
  void write(const os::LogRecord& record) override {
    if (record.level < os::LogLevel::info) return;
    lines += 1;
    bytes += os::StderrLogSink::line(record).size() + 1;
  }
  std::atomic<std::uint64_t> lines{0};
  std::atomic<std::uint64_t> bytes{0};
};

// 2,000 peers' documents that cannot be decoded, the sync folder enabled, and a minute of virtual time: the first
// pull and the poll at its end. Then one more minute, one poll, nothing changed.
void BM_LogOf2000UnreadableDocuments(benchmark::State& state) {
  constexpr int kDocuments = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    auto sink = std::make_shared<CountingSink>();
    os::ScopedLogSink scope(sink);
    Folder root;
    const std::string syncFolder = root.path() + "/Sync";
    std::filesystem::create_directories(syncFolder);
    for (int i = 0; i < kDocuments; ++i) {
      char id[40];
      std::snprintf(id, sizeof id, "%08X-0000-4000-8000-000000000000", i);
      std::ofstream(syncFolder + "/" + SyncDocument::fileName(id)) << "{\"version\": 1, \"machineID\": ";
    }
    os::VirtualClock clock;
    os::ManualLoop loop(clock);
    BenchHost host;
    os::MemorySettingsStore settings;
    LayoutStore store(root.path() + "/Tarnhold/layouts.json");
    BenchLayouts layouts(store);
    layouts.current = LayoutFile::empty();
    std::optional<app::SyncCoordinator> sync;
    sync.emplace(layouts, "LOCAL", settings, clock, loop, host, host);
    state.ResumeTiming();
    sync->enable(syncFolder);
    loop.runFor(60);
    state.PauseTiming();
    state.counters["lines_first_minute"] = static_cast<double>(sink->lines.load());
    state.counters["bytes_first_minute"] = static_cast<double>(sink->bytes.load());
    sink->lines = 0;
    sink->bytes = 0;
    state.ResumeTiming();
    loop.runFor(60);
    state.PauseTiming();
    state.counters["lines_next_minute"] = static_cast<double>(sink->lines.load());
    state.counters["bytes_next_minute"] = static_cast<double>(sink->bytes.load());
    sync.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LogOf2000UnreadableDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

// As every running machine has published its own document, the poll looks at that one as well.
void BM_IdlePollAfterPublishing10Peers(benchmark::State& state) {
  PullWorld world;
  world.fresh();
  world.sync->publishNow();
  idlePolls(state, world);
}
BENCHMARK(BM_IdlePollAfterPublishing10Peers)->Unit(benchmark::kMillisecond);

// A publish of what this machine owns of the generated file over the document it published before: built,
// encoded and written durably.
void BM_Publish(benchmark::State& state) {
  PullWorld world;
  world.fresh();
  world.sync->publishNow();
  for (auto _ : state) {
    state.PauseTiming();
    world.clock.advance(1.0);
    state.ResumeTiming();
    world.sync->publishNow();
  }
  if (world.sync->status().asError()) state.SkipWithError("the publish failed");
  state.counters["documentBytes"] = static_cast<double>(std::filesystem::file_size(*world.sync->myFileURL()));
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);

}  // namespace
