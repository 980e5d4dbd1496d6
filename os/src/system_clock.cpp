#include "tarnhold/os/system_clock.h"

namespace tarnhold::os {

MonotonicTime SystemClock::now() const {
  return std::chrono::steady_clock::now();
}

Date SystemClock::wallNow() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace tarnhold::os
