// Writes the benchmarks' ten peer sync documents (peer_documents.h: each peer owns a copy of the large generated
// layouts file, a little changed) into a folder, as other computers would publish them. For measuring the real
// program with sync on.

#include "../peer_documents.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_peer_documents FOLDER\n");
    return 2;
  }
  using namespace tarnhold;
  for (const SyncDocument& document : bench::peerDocuments(bench::generatedLayouts())) {
    const std::string path = std::string(argv[1]) + "/" + SyncDocument::fileName(document.machineID);
    std::ofstream out(path, std::ios::binary);
    out << document.encodeBytes();
    if (!out) {
      std::fprintf(stderr, "write_peer_documents: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
