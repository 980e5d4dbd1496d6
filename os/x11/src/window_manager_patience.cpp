/*
 * Stops the wait on failure, when behind, or once the longest wait is over; otherwise it schedules
 * the next quiet check.
 */
#include "window_manager_patience.h"

#include <algorithm>

namespace tarnhold::os {

bool WindowManagerPatience::keepWaiting(bool worked, MonotonicTime now) {
  const MonotonicTime last = asked_ + seconds(kLongestSeconds);
  if (!worked || behind_ || now >= last) return false;
  waitedOn_ = true;
  check_ = std::min(now + seconds(kQuietSeconds), last);
  return true;
}

}  // namespace tarnhold::os
