// Merging ten peers' sync documents of the large generated layouts file into the local file, and the same
// with the decoding of the ten documents a pull does first.

#include "generated_layouts.h"

#include "tarnhold/sync_document.h"
#include "tarnhold/sync_merge.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;

constexpr int peerCount = 10;

// Each peer owns a copy of the whole file and differs a little: some layouts and groups saved later,
// some layouts and one group deleted.
SyncDocument peerDocument(const LayoutFile& base, int p) {
  const std::string machineID = "PEER-" + std::to_string(p);
  const Date publishedAt = date::utc(2025, 5, 1) + std::chrono::minutes(p);
  LayoutFile file = base;
  int n = 0;
  for (DisplayConfiguration& config : file.configurations) {
    for (auto it = config.apps.begin(); it != config.apps.end(); ++n) {
      AppLayout& layout = it->second;
      layout.machineID = machineID;
      if (n % 17 == p) {
        file.tombstones.push_back(Tombstone(Tombstone::Kind::appLayout, Tombstone::appLayoutKey(config.id, it->first),
                                            publishedAt, machineID));
        it = config.apps.erase(it);
        continue;
      }
      if (n % 10 == p) {
        layout.savedAt = publishedAt;
        layout.windows[0].x += 10;
      }
      ++it;
    }
  }
  for (std::size_t g = 0; g < file.groups.size(); ++g) {
    file.groups[g].machineID = machineID;
    if (static_cast<int>(g) % 10 == p) {
      file.groups[g].updatedAt = publishedAt;
      file.groups[g].name += " (edited)";
    }
  }
  file.tombstones.push_back(
      Tombstone(Tombstone::Kind::group, file.groups[static_cast<std::size_t>(p)].id.string(), publishedAt, machineID));
  file.tombstones = LayoutFile::newestPerKey(file.tombstones);
  return SyncDocument::make(file, machineID, "Machine " + std::to_string(p), publishedAt);
}

struct Fixture {
  LayoutFile local = bench::generatedLayouts();
  std::vector<SyncDocument> peers;
  std::vector<std::string> peerBytes;
  Date now = date::utc(2025, 5, 2);

  Fixture() {
    for (int p = 0; p < peerCount; ++p) {
      peers.push_back(peerDocument(local, p));
      peerBytes.push_back(peers.back().encodeBytes());
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_Merge10Peers(benchmark::State& state) {
  const Fixture& f = fixture();
  std::int64_t changed = 0;
  for (auto _ : state) {
    auto result = SyncMerge::merge(f.local, f.peers, f.now);
    changed = static_cast<std::int64_t>(result.changes.layouts.size() + result.changes.groups.size());
    benchmark::DoNotOptimize(result);
  }
  state.counters["peersCounted"] = static_cast<double>(changed);
}
BENCHMARK(BM_Merge10Peers)->Unit(benchmark::kMillisecond);

void BM_Decode10PeersAndMerge(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t bytes = 0;
  for (const auto& b : f.peerBytes) bytes += b.size();
  for (auto _ : state) {
    std::vector<SyncDocument> docs;
    docs.reserve(f.peerBytes.size());
    for (const auto& b : f.peerBytes) docs.push_back(SyncDocument::decodeBytes(b));
    auto result = SyncMerge::merge(f.local, docs, f.now);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Decode10PeersAndMerge)->Unit(benchmark::kMillisecond);

}  // namespace
