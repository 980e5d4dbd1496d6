// Decoding and encoding a large layouts file, against nlohmann-json's own parse and dump of the same text.

#include "generated_layouts.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

const std::string& layoutsBytes() {
  static const std::string bytes = tarnhold::bench::generatedLayouts().encodeBytes();
  return bytes;
}

void BM_Decode(benchmark::State& state) {
  const std::string& bytes = layoutsBytes();
  for (auto _ : state) {
    auto file = tarnhold::LayoutFile::decodeBytes(bytes);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& bytes = layoutsBytes();
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  const tarnhold::LayoutFile file = tarnhold::LayoutFile::decodeBytes(layoutsBytes());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = file.encodeBytes();
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json tree = nlohmann::json::parse(layoutsBytes());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = tree.dump(2);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace
