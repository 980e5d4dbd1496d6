#include "tarnhold/os/system_clock.h"

#include <thread>

namespace tarnhold::os {

MonotonicTime SystemClock::now() const {
  return std::chrono::steady_clock::now();
}

Date SystemClock::wallNow() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void SystemClock::sleepFor(double s) {
  // sleep_for never returns early on the steady clock; a spurious early wake-up is slept off again.
  const MonotonicTime until = now() + seconds(s);
  for (MonotonicTime t = now(); t < until; t = now()) std::this_thread::sleep_for(until - t);
}

}  // namespace tarnhold::os
