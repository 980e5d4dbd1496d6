#pragma once

#include "tarnhold/date.h"
#include "tarnhold/os/delay.h"

namespace tarnhold::os {

// The time sources of the program. Production reads the system clocks; tests use a virtual clock on which
// a blocking wait only moves virtual time forward.
class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time: never steps back, unaffected by changes of the wall clock. Use it for every deadline,
  // debounce window and elapsed-time check.
  virtual MonotonicTime now() const = 0;

  // Wall-clock time, for dates that are stored or shown.
  virtual Date wallNow() const = 0;

  // Blocks the calling thread for `seconds` (clamped like every delay). Nothing else runs on the main
  // thread meanwhile: queued work waits until the caller returns to the loop.
  virtual void sleepFor(double seconds) = 0;
};

}  // namespace tarnhold::os
