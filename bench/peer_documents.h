#pragma once
// Ten peers' sync documents made from the large generated layouts file: each peer owns a copy of the whole
// file and differs a little (some layouts and groups saved later, some layouts and one group deleted).

#include "generated_layouts.h"

#include "tarnhold/sync_document.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarnhold::bench {

constexpr int peerCount = 10;

inline SyncDocument peerDocument(const LayoutFile& base, int p) {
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

inline std::vector<SyncDocument> peerDocuments(const LayoutFile& base) {
  std::vector<SyncDocument> peers;
  for (int p = 0; p < peerCount; ++p) peers.push_back(peerDocument(base, p));
  return peers;
}

}  // namespace tarnhold::bench
