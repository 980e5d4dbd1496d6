// Writes the benchmarks' large generated layouts file to the given path, for measuring the real program.

#include "../generated_layouts.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_generated_layouts PATH\n");
    return 2;
  }
  std::ofstream(argv[1], std::ios::binary) << tarnhold::bench::generatedLayouts().encodeBytes();
  return 0;
}
