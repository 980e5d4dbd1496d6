#include "tarnhold/app/main_queue_scheduler.h"

namespace tarnhold::app {

class MainQueueScheduler::Handle : public ScheduledTask {
 public:
  explicit Handle(std::shared_ptr<os::WorkItem> item) : item_(std::move(item)) {}
  void cancel() override { item_->cancel(); }

 private:
  const std::shared_ptr<os::WorkItem> item_;
};

std::shared_ptr<ScheduledTask> MainQueueScheduler::schedule(double delaySeconds, std::function<void()> block) {
  // The queue clamps the delay (NaN or negative to 0, more than a day to a day) before any conversion.
  return std::make_shared<Handle>(queue_.postAfter(delaySeconds, std::move(block)));
}

}  // namespace tarnhold::app
