#include "program.h"

#ifdef TARNHOLD_WITH_MIMALLOC
#include <mimalloc.h>

#include <cstdlib>

namespace {
long startDelay = -1;
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef TARNHOLD_WITH_MIMALLOC
  // mimalloc gives freed memory back a moment after it was freed, and only at a later allocation: a program that
  // idles in the tray once it has read its files would keep all that reading them took. While it starts, freed
  // memory goes back at once; after that, as mimalloc does it (at every free, a decode took several times as
  // long). Its own environment variable decides when set.
  if (std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr) {
    startDelay = mi_option_get(mi_option_decommit_delay);
    mi_option_set(mi_option_decommit_delay, 0);
  }
  return tarnhold::app::runProgram(argc, argv, [] {
    if (startDelay >= 0) mi_option_set(mi_option_decommit_delay, startDelay);
  });
#else
  return tarnhold::app::runProgram(argc, argv);
#endif
}
