#pragma once

#include "tarnhold/os/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace tarnhold::os {

// Virtual time for tests. Nothing here waits for real: `sleepFor` moves the clock forward at once.
//
// Besides the time it keeps the timeline of background events: what other processes do at a given time
// (an application opening a window, a display change, a window that finishes moving). They happen when
// virtual time passes their time, also while the main thread is blocked in `sleepFor`, exactly as another
// process keeps running while this one sleeps. They must not run main-thread work themselves; they post it.
class VirtualClock : public Clock {
 public:
  VirtualClock();

  MonotonicTime now() const override { return now_; }
  Date wallNow() const override;
  // A call that blocks its caller this long (an application that answers Accessibility late): time moves on
  // while the caller waits, and nothing else on the main loop runs meanwhile.
  void sleepFor(double seconds) { advance(seconds); }

  // Moves time forward, running each background event that falls due, at its own time.
  void advance(double seconds);
  void advanceTo(MonotonicTime t);
  // Runs the background events whose time has come without moving the clock.
  void runDueEvents() { advanceTo(now_); }

  // Seconds since the clock was made.
  double elapsed() const;
  MonotonicTime startTime() const { return start_; }

  // Steps the wall clock (as an administrator or a time service would); monotonic time does not move.
  void stepWallClock(std::chrono::microseconds by) { wallOffset_ += by; }

  using EventID = std::uint64_t;
  // Schedules a background event; a time in the past runs at the next advance.
  EventID at(MonotonicTime t, std::function<void()> event);
  EventID after(double seconds, std::function<void()> event);
  void cancelEvent(EventID id);
  std::optional<MonotonicTime> nextEventTime() const;

 private:
  MonotonicTime start_;
  MonotonicTime now_;
  Date wallStart_;
  std::chrono::microseconds wallOffset_{0};
  std::map<std::pair<MonotonicTime, EventID>, std::function<void()>> events_;
  EventID nextEvent_ = 1;
};

}  // namespace tarnhold::os
