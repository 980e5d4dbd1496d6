#include "program.h"

#ifdef TARNHOLD_WITH_MIMALLOC
#include <mimalloc.h>

#include <cstdlib>
#endif

int main(int argc, char** argv) {
#ifdef TARNHOLD_WITH_MIMALLOC
  // Memory freed goes back to the system at once. mimalloc would wait a moment, and that moment only ends at a
  // later allocation: in a program that idles in the tray after reading its files, never. Its own environment
  // variable still decides when set.
  if (std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr) mi_option_set(mi_option_decommit_delay, 0);
#endif
  return tarnhold::app::runProgram(argc, argv);
}
