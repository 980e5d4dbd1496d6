// Decoding and encoding a large layouts file, against simdjson's own parse and walk of every value of the
// same text (the floor any typed decode on it can reach) and nlohmann-json's parse and dump. The peak
// memory of one decode is counted as resident bytes added at the peak, per byte of the document.

#include "generated_layouts.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>
#include <vector>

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
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// Touches every value: the lengths of keys and strings, numbers and booleans, without recursion.
std::uint64_t walk(simdjson::dom::element root) {
  std::uint64_t sum = 0;
  std::vector<simdjson::dom::element> pending{root};
  while (!pending.empty()) {
    simdjson::dom::element e = pending.back();
    pending.pop_back();
    simdjson::dom::array array;
    simdjson::dom::object object;
    std::string_view string;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    bool boolean = false;
    switch (e.type()) {
      case simdjson::dom::element_type::ARRAY:
        if (!e.get(array)) {
          for (simdjson::dom::element child : array) pending.push_back(child);
        }
        break;
      case simdjson::dom::element_type::OBJECT:
        if (!e.get(object)) {
          for (simdjson::dom::key_value_pair field : object) {
            sum += field.key.size();
            pending.push_back(field.value);
          }
        }
        break;
      case simdjson::dom::element_type::STRING:
        if (!e.get(string)) sum += string.size();
        break;
      case simdjson::dom::element_type::INT64:
        if (!e.get(integer)) sum += static_cast<std::uint64_t>(integer);
        break;
      case simdjson::dom::element_type::UINT64:
        if (!e.get(unsignedInteger)) sum += unsignedInteger;
        break;
      case simdjson::dom::element_type::DOUBLE:
        if (!e.get(number)) sum += static_cast<std::uint64_t>(number);
        break;
      case simdjson::dom::element_type::BOOL:
        if (!e.get(boolean)) sum += boolean ? 1 : 0;
        break;
      case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
  }
  return sum;
}

void BM_SimdjsonParseAndWalk(benchmark::State& state) {
  const simdjson::padded_string padded(layoutsBytes());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("simdjson refused the document");
    benchmark::DoNotOptimize(walk(root));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_SimdjsonParseAndWalk)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& bytes = layoutsBytes();
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Resident memory one decode adds at its peak (the decoded file included), per byte of the document.
void BM_DecodePeakMemory(benchmark::State& state) {
  const std::string& bytes = layoutsBytes();
  std::int64_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, tarnhold::bench::peakResidentGrowthBytes([&] {
                      auto file = tarnhold::LayoutFile::decodeBytes(bytes);
                      benchmark::DoNotOptimize(file);
                    }));
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePeakMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same for the first decode on a thread, whose parser is new and allocates all it needs.
void BM_DecodePeakMemoryFirstOnThread(benchmark::State& state) {
  const std::string& bytes = layoutsBytes();
  std::int64_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, tarnhold::bench::peakResidentGrowthBytes([&] {
                      std::thread([&] {
                        auto file = tarnhold::LayoutFile::decodeBytes(bytes);
                        benchmark::DoNotOptimize(file);
                      }).join();
                    }));
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePeakMemoryFirstOnThread)->Iterations(5)->Unit(benchmark::kMillisecond);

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
