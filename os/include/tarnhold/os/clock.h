#pragma once

#include "tarnhold/date.h"
#include "tarnhold/os/delay.h"

namespace tarnhold::os {

// The time sources of the program. Production reads the system clocks; tests use a virtual clock. There is no
// way to wait here: the main thread never sleeps, and whatever waits for a time does so with a timer on the
// main queue.
class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time: never steps back, unaffected by changes of the wall clock. Use it for every deadline,
  // debounce window and elapsed-time check.
  virtual MonotonicTime now() const = 0;

  // Wall-clock time, for dates that are stored or shown.
  virtual Date wallNow() const = 0;
};

}  // namespace tarnhold::os
