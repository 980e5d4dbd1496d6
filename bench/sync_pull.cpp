// One pull of the sync coordinator over a folder of peers' documents: the time it blocks the main thread and
// the most heap it holds at once ("peak_bytes", counted by this program's allocator), next to the pull's
// budget ("budget_bytes"). Peers publish either pretty documents of window slots, as machines running this
// program do, or compact ones built to cost the most memory per byte read (arrays of empty strings).
// The folder is a fresh one under $TMPDIR (or /tmp). A last case measures a pull that must leave a document
// out because with it the layouts file would pass its cap.

#include "generated_layouts.h"

#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/synced_layouts.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_document.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::atomic<std::size_t> heapNow{0};
std::atomic<std::size_t> heapPeak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = heapNow.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  heapNow.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted(size);
}
void* operator new[](std::size_t size) {
  return counted(size);
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}

namespace {

using namespace tarnhold;

class BenchFolder {
 public:
  BenchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnhold-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Host : public os::Host, public os::CloudFiles {
 public:
  std::optional<std::string> localizedName() override { return "Bench"; }
  std::string homeDirectory() override { return "/nonexistent-home"; }
  std::optional<os::DownloadStatus> downloadStatus(const std::string&) override { return std::nullopt; }
  bool startDownloading(const std::string&) override { return false; }
};

class Layouts : public app::SyncedLayouts {
 public:
  explicit Layouts(LayoutStore& store) : store_(store) {}
  const LayoutFile& file() const override { return file_; }
  void setFile(LayoutFile file) override { file_ = std::move(file); }
  const std::string& machineID() const override { return machineID_; }
  void setMachineID(std::string machineID) override { machineID_ = std::move(machineID); }
  LayoutStore& store() override { return store_; }
  void persist(bool) override {}
  void installMerged(LayoutFile merged) override {
    file_ = merged;
    lastPersisted_ = std::move(merged);
  }

 private:
  LayoutStore& store_;
  std::string machineID_ = "BENCH";
  LayoutFile file_ = LayoutFile::empty();
  LayoutFile lastPersisted_ = LayoutFile::empty();
};

// A pretty document of window slots, as a peer running this program publishes, of about `bytes`.
std::string prettyDocument(int peer, std::size_t bytes) {
  const std::string id = "PEER-" + std::to_string(peer);
  bench::LayoutsShape shape;
  shape.groups = 0;
  shape.tombstones = 0;
  LayoutFile file = bench::generatedLayouts(shape);
  const std::size_t one = file.encodeBytes().size();
  shape.setups = static_cast<int>(static_cast<std::size_t>(shape.setups) * bytes / one);
  file = bench::generatedLayouts(shape);
  for (DisplayConfiguration& setup : file.configurations) {
    setup.id += id;  // each peer its own setups
    for (auto& [bundleID, layout] : setup.apps) layout.machineID = id;
  }
  return SyncDocument::make(file, id, id, date::utc(2025, 3, 1)).encodeBytes();
}

// A compact document of `bytes` that costs the most memory per byte: one group of empty application ids.
std::string compactDocument(int peer, std::size_t bytes) {
  char id[40];
  std::snprintf(id, sizeof id, "%08X-0000-4000-8000-000000000000", peer);
  std::string doc = R"({"version":1,"machineID":"PEER-)" + std::to_string(peer) +
                    R"(","machineName":"Peer","publishedAt":"2025-01-01T00:00:00Z","configurations":[],)"
                    R"("tombstones":[],"groups":[{"id":")" +
                    id + R"(","name":"","launchMissingApps":false,"updatedAt":"2025-01-01T00:00:00Z","apps":[)" +
                    "\"\"";
  while (doc.size() + 3 + 4 <= bytes) doc += ",\"\"";
  return doc + "]}]}";
}

// Arguments: the number of peers, each document's size in MiB, and 0 for pretty or 1 for compact documents.
void BM_Pull(benchmark::State& state) {
  const int peers = static_cast<int>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(state.range(1)) << 20;
  const bool compact = state.range(2) != 0;
  BenchFolder folder;
  const std::string sync = folder.path() + "/Sync";
  std::filesystem::create_directories(sync);
  for (int p = 0; p < peers; ++p) {
    const std::string doc = compact ? compactDocument(p, bytes) : prettyDocument(p, bytes);
    realFileSystem().writeFile(sync + "/" + SyncDocument::fileName("PEER-" + std::to_string(p)), doc);
  }

  os::VirtualClock clock;
  os::ManualLoop loop(clock);
  os::MemorySettingsStore settings;
  settings.setBool(app::SyncCoordinator::kEnabledKey, true);
  settings.setString(app::SyncCoordinator::kFolderPathKey, sync);
  Host host;
  std::size_t peak = 0;
  std::size_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder.path() + "/data");
    LayoutStore store(folder.path() + "/data/layouts.json");
    Layouts layouts(store);
    app::SyncCoordinator coordinator(layouts, "BENCH", settings, clock, loop, host, host);
    const std::size_t before = heapNow.load();
    heapPeak.store(before);
    state.ResumeTiming();

    coordinator.pull();

    state.PauseTiming();
    peak = std::max(peak, heapPeak.load() - before);
    if (coordinator.status().asIdle() == nullptr) state.SkipWithError("the pull failed");
    saved = realFileSystem().stat(store.fileURL()).value_or(FileStat{}).size;
    state.ResumeTiming();
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["budget_bytes"] = static_cast<double>(app::SyncCoordinator::pullBudgetBytes);
  state.counters["peak_per_budget"] = static_cast<double>(peak) / app::SyncCoordinator::pullBudgetBytes;
  state.counters["saved_bytes"] = static_cast<double>(saved);
}
BENCHMARK(BM_Pull)
    ->ArgNames({"peers", "MiB", "compact"})
    ->Args({1, 4, 0})
    ->Args({6, 4, 0})
    ->Args({1, 8, 1})
    ->Args({6, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A group of another machine whose name takes `bytes`.
LayoutGroup largeGroup(const std::string& machineID, std::size_t bytes) {
  LayoutGroup group(Uuid::random(), std::string(bytes, 'g'), {}, false);
  group.machineID = machineID;
  group.updatedAt = date::utc(2025, 3, 1);
  return group;
}

// The pull that must leave a document out: the layouts file already holds 56 MiB that a peer rotating its
// groups left behind, the peer's newest document (a new group of "MiB") would take it past 64 MiB, and a second
// peer has a small new group. The pull finds that leaving out the largest document lets the rest fit. With a
// 1 MiB group everything fits: the same pull without leaving anything out, for comparison.
void BM_PullLeavingOutALargeDocument(benchmark::State& state) {
  const std::size_t newGroupBytes = static_cast<std::size_t>(state.range(0)) << 20;
  const bool leavesOut = newGroupBytes > (std::size_t{4} << 20);
  BenchFolder folder;
  const std::string sync = folder.path() + "/Sync";
  std::filesystem::create_directories(sync);
  auto publish = [&](const std::string& id, std::vector<LayoutGroup> groups) {
    const SyncDocument doc(SyncDocument::currentVersion, id, id, date::utc(2025, 3, 1), {}, std::move(groups), {});
    realFileSystem().writeFile(sync + "/" + SyncDocument::fileName(id), doc.encodeBytes());
  };
  publish("ROTATOR", {largeGroup("ROTATOR", newGroupBytes - 4096)});
  publish("DESK", {largeGroup("DESK", 4096)});
  LayoutFile kept = LayoutFile::empty();
  for (int i = 0; i < 56; ++i) kept.groups.push_back(largeGroup("ROTATOR", std::size_t{1} << 20));

  os::VirtualClock clock;
  os::ManualLoop loop(clock);
  os::MemorySettingsStore settings;
  settings.setBool(app::SyncCoordinator::kEnabledKey, true);
  settings.setString(app::SyncCoordinator::kFolderPathKey, sync);
  Host host;
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder.path() + "/data");
    LayoutStore store(folder.path() + "/data/layouts.json");
    Layouts layouts(store);
    layouts.setFile(kept);
    app::SyncCoordinator coordinator(layouts, "BENCH", settings, clock, loop, host, host);
    const std::size_t before = heapNow.load();
    heapPeak.store(before);
    state.ResumeTiming();

    coordinator.pull();

    state.PauseTiming();
    peak = std::max(peak, heapPeak.load() - before);
    const app::SyncStatus::Error* error = coordinator.status().asError();
    const bool leftOut = error != nullptr && error->message.rfind("Couldn't merge the layouts from ROTATOR:", 0) == 0;
    const std::size_t groups = kept.groups.size() + (leavesOut ? 1 : 2);
    if (leftOut != leavesOut || (!leavesOut && error != nullptr) || layouts.file().groups.size() != groups) {
      state.SkipWithError("the pull did not leave out just the large document");
    }
    state.ResumeTiming();
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_PullLeavingOutALargeDocument)
    ->ArgNames({"MiB"})
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
