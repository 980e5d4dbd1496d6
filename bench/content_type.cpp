// Judging whether opening a file could run code, as a group restore does for every file it opens (twice per name:
// once when it counts, once just before it opens): the file's type guessed by GIO and judged against the shared
// MIME database of this machine. `BM_GuessAndJudge` is one file in the steady state; `BM_JudgeAfterAChange` the
// first judgement after the database changed (a package of the user's installed or removed between the
// iterations, outside the timing), when the database is read again.

#include "tarnhold/os/content_type.h"

#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tarnhold::os::guessContentType;

// A database of the user's in a scratch folder, set before GLib first reads where the user's data is.
const tarnhold::bench::ScratchFolder& home() {
  static const tarnhold::bench::ScratchFolder folder;
  return folder;
}
const bool kHomeSet = [] {
  std::filesystem::create_directories(home() / "mime/packages");
  return ::setenv("XDG_DATA_HOME", (home() / "").c_str(), 1) == 0;
}();

void BM_GuessAndJudge(benchmark::State& state) {
  const std::pair<const char*, const char*> files[] = {
      {"report.pdf", "%PDF-1.4\n"},         {"notes.txt", "milk, bread\n"}, {"build.sh", "#!/bin/sh\n"},
      {"project.godot", "[application]\n"}, {"photo.png", "\x89PNG\r\n"},   {"setup.exe", "MZ"},
  };
  std::size_t n = 0;
  for (auto _ : state) {
    const auto& [name, head] = files[n++ % std::size(files)];
    benchmark::DoNotOptimize(guessContentType(name, head));
  }
}
BENCHMARK(BM_GuessAndJudge);

void BM_JudgeAfterAChange(benchmark::State& state) {
  const std::string package = home() / "mime/packages/example.xml";
  const std::string update = "update-mime-database '" + (home() / "mime") + "' >/dev/null 2>&1";
  bool installed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (installed) {
      std::filesystem::remove(package);
    } else {
      std::ofstream(package) << "<?xml version=\"1.0\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "<mime-type type=\"application/x-example\"><comment>example</comment>"
                                "<sub-class-of type=\"application/x-nes-rom\"/></mime-type></mime-info>\n";
    }
    installed = !installed;
    if (std::system(update.c_str()) != 0) state.SkipWithError("update-mime-database is needed");
    state.ResumeTiming();
    benchmark::DoNotOptimize(guessContentType("report.pdf", "%PDF-1.4\n"));
  }
}
BENCHMARK(BM_JudgeAfterAChange)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
