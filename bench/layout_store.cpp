// Saving (durably: fsync of the file and the folder) and loading a large layouts file, and the
// reconciliation every persist runs before it saves. The folder is a fresh one under $TMPDIR (or /tmp);
// point TMPDIR at a disk-backed folder to measure real fsync costs.

#include "generated_layouts.h"

#include "tarnhold/layout_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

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
  std::string file() const { return path_ + "/Tarnhold/layouts.json"; }

 private:
  std::string path_;
};

const tarnhold::LayoutFile& largeFile() {
  static const tarnhold::LayoutFile file = tarnhold::bench::generatedLayouts();
  return file;
}

void BM_Save(benchmark::State& state) {
  BenchFolder folder;
  tarnhold::LayoutStore store(folder.file());
  const std::size_t size = store.exportData(largeFile()).size();
  for (auto _ : state) store.save(largeFile());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  BenchFolder folder;
  tarnhold::LayoutStore store(folder.file());
  store.save(largeFile());
  const std::size_t size = store.exportData(largeFile()).size();
  for (auto _ : state) {
    tarnhold::LoadResult result = store.load();
    if (!std::holds_alternative<tarnhold::LoadResult::Loaded>(result.value)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// A persist with nothing changed: every record is compared with its previous copy.
void BM_ReconcileUnchanged(benchmark::State& state) {
  const tarnhold::Date now = tarnhold::date::utc(2025, 3, 4, 9, 15, 27);
  for (auto _ : state) {
    tarnhold::LayoutFile out = largeFile().reconciled(largeFile(), "MACHINE", now, true);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ReconcileUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
