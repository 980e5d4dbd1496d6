#pragma once

#include "tarnhold/os/clock.h"

namespace tarnhold::os {

// The real clocks: the steady clock for monotonic time, the system clock for dates.
class SystemClock : public Clock {
 public:
  MonotonicTime now() const override;
  Date wallNow() const override;
};

}  // namespace tarnhold::os
