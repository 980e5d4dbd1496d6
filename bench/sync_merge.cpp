// Merging ten peers' sync documents of the large generated layouts file into the local file, and the same
// with the decoding of the ten documents a pull does first.

#include "generated_layouts.h"
#include "peer_documents.h"

#include "tarnhold/sync_document.h"
#include "tarnhold/sync_merge.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;

struct Fixture {
  LayoutFile local = bench::generatedLayouts();
  std::vector<SyncDocument> peers;
  std::vector<std::string> peerBytes;
  Date now = date::utc(2025, 5, 2);

  Fixture() {
    peers = bench::peerDocuments(local);
    for (const SyncDocument& peer : peers) peerBytes.push_back(peer.encodeBytes());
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
