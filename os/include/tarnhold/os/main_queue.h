#pragma once
// The main thread's work queue: everything above the core runs on it.

#include <functional>
#include <memory>

namespace tarnhold::os {

// A block submitted with a delay. Cancelling before the block starts keeps it from ever running;
// cancelling after it ran, or twice, does nothing. Dropping the handle does not cancel.
class WorkItem {
 public:
  virtual ~WorkItem() = default;
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
};

// A repeating timer on the main loop. Destroying the handle invalidates the timer.
class RepeatingTimer {
 public:
  virtual ~RepeatingTimer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};

// Watches a file descriptor for readability on the main loop. Destroying the handle ends the watch; the
// descriptor itself stays open (its owner closes it).
class FdWatch {
 public:
  virtual ~FdWatch() = default;
};

class MainQueue {
 public:
  using Work = std::function<void()>;

  virtual ~MainQueue() = default;

  // Runs `work` on the main thread on a later turn of the loop, never inside this call. Safe from any
  // thread; blocks posted from one thread run in the order they were posted.
  virtual void post(Work work) = 0;

  // Runs `work` on the main thread no earlier than `seconds` from now (clamped: NaN or negative to 0, more
  // than a day to a day) and never inside this call. Safe from any thread.
  virtual std::shared_ptr<WorkItem> postAfter(double seconds, Work work) = 0;

  virtual bool isMainThread() const = 0;

  // Calls `tick` on the main thread every `intervalSeconds`, the first time one interval from now. The
  // loop may deliver a tick up to `toleranceSeconds` late to save wake-ups; it never delivers one early.
  // Missed ticks are not made up. Main thread only.
  virtual std::unique_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds, double toleranceSeconds,
                                                            Work tick) = 0;

  // Calls `onReadable` on the main thread whenever `fd` has data to read. Main thread only.
  virtual std::unique_ptr<FdWatch> watchReadable(int fd, Work onReadable) = 0;
};

}  // namespace tarnhold::os
