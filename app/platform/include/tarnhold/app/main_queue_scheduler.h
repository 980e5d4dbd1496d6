#pragma once

#include "tarnhold/os/main_queue.h"
#include "tarnhold/scheduling.h"

#include <functional>
#include <memory>

namespace tarnhold::app {

// The application's `Scheduling`: runs each block on the main queue after its delay, never inside
// `schedule` and never earlier than asked; a handle cancels its block until the block has started.
class MainQueueScheduler : public Scheduling {
 public:
  explicit MainQueueScheduler(os::MainQueue& queue) : queue_(queue) {}

  std::shared_ptr<ScheduledTask> schedule(double delaySeconds, std::function<void()> block) override;

 private:
  class Handle;
  os::MainQueue& queue_;
};

}  // namespace tarnhold::app
