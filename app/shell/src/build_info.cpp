#include "tarnhold/app/build_info.h"

#ifndef TARNHOLD_VERSION
#define TARNHOLD_VERSION "0.0.0"
#endif
#ifndef TARNHOLD_BUILD_NUMBER
#define TARNHOLD_BUILD_NUMBER ""
#endif

namespace tarnhold::app {

const char* version() {
  return TARNHOLD_VERSION;
}

const char* buildNumber() {
  return TARNHOLD_BUILD_NUMBER;
}

const char* copyrightNotice() {
  return "Copyright © the Tarnhold developers";
}

}  // namespace tarnhold::app
