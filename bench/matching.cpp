// Window matching and drift detection at the sizes a busy desktop reaches: 60 windows of one application
// against 60 saved slots, and a drift refresh over 40 remembered applications. Title patterns are compiled
// once per thread and kept by their text, so the pattern runs show what searching costs.

#include "tarnhold/drift.h"
#include "tarnhold/window_matcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;

struct Layout {
  std::vector<LiveWindow> windows;
  std::vector<WindowSlot> slots;
};

// A third of the slots is found by title, a third by pattern (or, without patterns, by size like the last
// third), and a third by size alone.
Layout makeLayout(int count, bool patterns, unsigned seed) {
  Layout l;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    WindowSlot s;
    s.displayUUID = "display-1";
    s.x = 20.0 * i;
    s.y = 10.0 * i;
    s.width = 400 + 7 * i;
    s.height = 300 + 5 * i;
    s.spaceIndex = 1 + i % 3;
    LiveWindow w;
    w.id = "4242-w" + n;
    w.x = s.x + 15;
    w.y = s.y;
    w.width = s.width + (i % 4);
    w.height = s.height;
    w.spaceIndex = s.spaceIndex;
    switch (i % 3) {
      case 0:
        s.title = w.title = "Document " + n + ".txt";
        break;
      case 1:
        s.title = "Report " + n + " - Draft";
        if (patterns) s.titlePattern = "^Report " + n + " - .*$";
        w.title = "Report " + n + " - Final";
        break;
      default:
        s.title = "Closed " + n;
        w.title = "Scratch " + n;
        break;
    }
    l.slots.push_back(std::move(s));
    l.windows.push_back(std::move(w));
  }
  std::shuffle(l.windows.begin(), l.windows.end(), std::mt19937(seed));
  return l;
}

const std::vector<DisplayInfo>& displays() {
  static const std::vector<DisplayInfo> d = [] {
    DisplayInfo a;
    a.uuid = "display-1";
    a.name = "Built-in";
    a.builtIn = true;
    a.width = 2560;
    a.height = 1600;
    DisplayInfo b;
    b.uuid = "display-2";
    b.name = "External";
    b.x = 2560;
    b.width = 3840;
    b.height = 2160;
    return std::vector<DisplayInfo>{a, b};
  }();
  return d;
}

void BM_MatchSixtyWindows(benchmark::State& state) {
  const Layout l = makeLayout(60, state.range(0) != 0, 7);
  for (auto _ : state) {
    auto matches = WindowMatcher::match(l.windows, l.slots);
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_MatchSixtyWindows)->ArgName("patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DriftFortyApps(benchmark::State& state) {
  std::vector<Layout> apps;
  for (unsigned i = 0; i < 40; ++i) apps.push_back(makeLayout(6, state.range(0) != 0, i));
  const DisplayMap noMap;
  for (auto _ : state) {
    std::int64_t drifted = 0;
    for (const Layout& l : apps) drifted += Drift::detect(l.windows, l.slots, displays(), noMap).hasDrifted();
    benchmark::DoNotOptimize(drifted);
  }
}
BENCHMARK(BM_DriftFortyApps)->ArgName("patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The worst a hostile layouts file can ask of one matching: a runaway pattern in every slot, tried on every
// window. The total is bounded by the matching's regular-expression budget.
void BM_MatchRunawayPatterns(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<tarnhold::LiveWindow> windows;
  std::vector<tarnhold::WindowSlot> slots;
  for (int i = 0; i < n; ++i) {
    tarnhold::LiveWindow w;
    w.id = "w" + std::to_string(i);
    w.title = std::string(30, 'a') + "!";
    w.width = 100 + i;
    w.height = 100;
    windows.push_back(w);
    tarnhold::WindowSlot s;
    s.titlePattern = "(a+)+$";
    s.width = 100 + i;
    s.height = 100;
    slots.push_back(s);
  }
  for (auto _ : state) benchmark::DoNotOptimize(tarnhold::WindowMatcher::match(windows, slots));
}
BENCHMARK(BM_MatchRunawayPatterns)->ArgName("slots_and_windows")->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
