#pragma once

#include "tarnhold/os/clock.h"

namespace tarnhold::os {

// The real clocks: the steady clock for monotonic time, the system clock for dates, and a real sleep.
class SystemClock : public Clock {
 public:
  MonotonicTime now() const override;
  Date wallNow() const override;
  void sleepFor(double seconds) override;
};

}  // namespace tarnhold::os
