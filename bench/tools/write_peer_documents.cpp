// Writes peer sync documents into a folder, as other computers would publish them: each holds a part of the
// benchmarks' generated layouts (2 display setups x 10 applications x 3 windows, 5 groups, 20 tombstones), owned
// by that peer. For measuring the real program with sync on.

#include "../generated_layouts.h"

#include "tarnhold/sync_document.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: write_peer_documents FOLDER COUNT\n");
    return 2;
  }
  using namespace tarnhold;
  const int count = std::atoi(argv[2]);
  for (int i = 1; i <= count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    LayoutFile file =
        bench::generatedLayouts({.setups = 2, .appsPerSetup = 10, .windowsPerApp = 3, .groups = 5, .tombstones = 20});
    for (DisplayConfiguration& c : file.configurations) {
      for (auto& [bundleID, layout] : c.apps) layout.machineID = id;
    }
    for (LayoutGroup& g : file.groups) g.machineID = id;
    const SyncDocument document =
        SyncDocument::make(file, id, "Peer " + std::to_string(i), date::utc(2025, 3, 1, 9, 30) + std::chrono::hours(i));
    const std::string path = std::string(argv[1]) + "/" + SyncDocument::fileName(id);
    std::ofstream out(path, std::ios::binary);
    out << document.encodeBytes();
    if (!out) {
      std::fprintf(stderr, "write_peer_documents: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
