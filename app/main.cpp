#include "program.h"

#ifdef TARNHOLD_WITH_MIMALLOC
#include <mimalloc.h>

#include <cstdlib>

namespace {
long usualDelay = -1;
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef TARNHOLD_WITH_MIMALLOC
  // mimalloc gives freed memory back a moment after it was freed, and only at a later allocation: a program that
  // idles in the tray once it has read its files would keep all that reading them took. While the start after the
  // icon runs (the window icon drawn, the state's start), freed memory goes back at once; before and after, as mimalloc does it (at once on every free, the start up to
  // the icon took longer and a decode several times as long). Its own environment variable decides when set.
  tarnhold::app::StartHooks hooks;
  if (std::getenv("MIMALLOC_DECOMMIT_DELAY") == nullptr) {
    hooks.before = [] {
      usualDelay = mi_option_get(mi_option_decommit_delay);
      mi_option_set(mi_option_decommit_delay, 0);
    };
    hooks.after = [] { mi_option_set(mi_option_decommit_delay, usualDelay); };
  }
  return tarnhold::app::runProgram(argc, argv, hooks);
#else
  return tarnhold::app::runProgram(argc, argv);
#endif
}
