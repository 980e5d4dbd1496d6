#pragma once
// A large, deterministic layouts file for benchmarks: 8 display setups x 40 applications x 4 windows,
// 50 groups and 200 tombstones.

#include "tarnhold/layout_file.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarnhold::bench {

struct LayoutsShape {
  int setups = 8;
  int appsPerSetup = 40;
  int windowsPerApp = 4;
  int groups = 50;
  int tombstones = 200;
};

inline LayoutFile generatedLayouts(const LayoutsShape& shape = {}) {
  std::mt19937_64 rng(20250301);
  auto uuid = [&] {
    std::array<std::uint8_t, 16> b{};
    for (auto& byte : b) byte = static_cast<std::uint8_t>(rng());
    return Uuid(b);
  };
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  const Date base = date::utc(2025, 3, 1, 9, 30);
  const std::string machines[] = {uuid().string(), uuid().string(), uuid().string()};

  LayoutFile file = LayoutFile::empty();
  file.settings.launchWatchSeconds = 45;
  file.settings.displaySettleSeconds = 2.5;

  for (int s = 0; s < shape.setups; ++s) {
    std::vector<DisplayInfo> displays;
    int count = 1 + s % 3;
    for (int d = 0; d < count; ++d) {
      DisplayInfo info;
      info.uuid = uuid().string();
      info.name = d == 0 && s % 2 == 0 ? "Built-in Retina Display" : "External Monitor " + std::to_string(d);
      info.builtIn = d == 0 && s % 2 == 0;
      info.x = d * 2560.0;
      info.y = d == 0 ? 0 : -458;
      info.width = d == 0 ? 1512 : 2560;
      info.height = d == 0 ? 982 : 1440;
      displays.push_back(info);
    }
    DisplayConfiguration config(displays);
    for (int a = 0; a < shape.appsPerSetup; ++a) {
      std::string bundleID = "org.example.app" + std::to_string(a);
      AppLayout layout;
      layout.appName = "Application " + std::to_string(a);
      layout.savedAt = base + std::chrono::seconds(s * 1000 + a);
      layout.machineID = machines[a % 3];
      layout.autoRestore = a % 7 != 0;
      for (int w = 0; w < shape.windowsPerApp; ++w) {
        WindowSlot slot;
        slot.title = "Document " + std::to_string(w) + " \xE2\x80\x94 ~/Projects/app" + std::to_string(a);
        if (w == 0) slot.titlePattern = "^Document [0-9]+";
        slot.displayUUID = displays[static_cast<std::size_t>(w % count)].uuid;
        slot.x = pick(1200) + 0.5 * (w % 2);
        slot.y = pick(600);
        slot.width = 400 + pick(800);
        slot.height = 300 + pick(500) + 0.25;
        slot.minimized = w == 3;
        if (w % 2 == 1) slot.spaceIndex = 1 + w / 2;
        layout.windows.push_back(slot);
      }
      config.apps.emplace(bundleID, layout);
    }
    file.configurations.push_back(std::move(config));
  }

  for (int g = 0; g < shape.groups; ++g) {
    LayoutGroup group(uuid(), "Group " + std::to_string(g), {}, g % 2 == 0);
    for (int a = 0; a < 5; ++a) group.apps.push_back("org.example.app" + std::to_string((g + a) % 40));
    group.resources.push_back(GroupResource(uuid(), GroupResource::Kind::url,
                                            "https://tarnhold.example/projects/" + std::to_string(g) + "?view=board"));
    group.resources.push_back(
        GroupResource(uuid(), GroupResource::Kind::file, "~/Documents/Group " + std::to_string(g) + "/notes.md"));
    group.machineID = machines[g % 3];
    group.updatedAt = base + std::chrono::hours(g);
    file.groups.push_back(std::move(group));
  }

  for (int t = 0; t < shape.tombstones; ++t) {
    auto kind = static_cast<Tombstone::Kind>(t % 3);
    std::string key = kind == Tombstone::Kind::group ? uuid().string()
                      : kind == Tombstone::Kind::configuration
                          ? uuid().string() + "+" + uuid().string()
                          : Tombstone::appLayoutKey(uuid().string(), "org.example.gone" + std::to_string(t));
    file.tombstones.push_back(Tombstone(kind, key, base - std::chrono::hours(t), machines[t % 3]));
  }
  file.tombstones = LayoutFile::newestPerKey(file.tombstones);
  return file;
}

}  // namespace tarnhold::bench
