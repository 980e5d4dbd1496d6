#pragma once
// The core's only way to run work later. Implementations deliver every block on the thread the caller
// uses (the main thread in the application), never inline and never before the delay.

#include <functional>
#include <memory>

namespace tarnhold {

// Handle of one scheduled block. Implemented by reference types only: the scheduler and the caller may
// both hold it.
class ScheduledTask {
 public:
  virtual ~ScheduledTask() = default;
  // The block will not run if it has not started yet; cancelling twice or after the run does nothing.
  virtual void cancel() = 0;
};

class Scheduling {
 public:
  virtual ~Scheduling() = default;
  // Runs `block` once, no earlier than `delaySeconds` from now. The scheduler may keep the block until it
  // has run or been cancelled, so a block must not own what it works on (restore sessions capture
  // themselves weakly).
  virtual std::shared_ptr<ScheduledTask> schedule(double delaySeconds, std::function<void()> block) = 0;
};

}  // namespace tarnhold
