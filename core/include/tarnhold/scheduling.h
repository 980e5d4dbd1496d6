#pragma once
// The core's only way to run work later. Implementations deliver every block on the thread the caller
// uses (the main thread in the application), never inline and never before the delay.

#include <functional>
#include <memory>

namespace tarnhold {

class ScheduledTask {
 public:
  virtual ~ScheduledTask() = default;
  // The block will not run if it has not started yet; cancelling twice or after the run does nothing.
  virtual void cancel() = 0;
};

class Scheduling {
 public:
  virtual ~Scheduling() = default;
  // Runs `block` once, no earlier than `delaySeconds` from now.
  virtual std::shared_ptr<ScheduledTask> schedule(double delaySeconds, std::function<void()> block) = 0;
};

}  // namespace tarnhold
