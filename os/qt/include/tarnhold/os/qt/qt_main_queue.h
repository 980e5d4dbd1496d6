#pragma once

#include "tarnhold/os/main_queue.h"

#include <memory>

namespace tarnhold::os {

// The production main queue on Qt's event loop (Qt Core). Create it on the main thread after the
// application object; it must outlive every block posted to it.
//
// Delayed blocks use precise timers with the delay rounded up to whole milliseconds; when a block falls due
// it checks the steady clock against its deadline and waits out any remainder, so it never runs earlier
// than asked, measured on the monotonic clock from the moment of posting.
class QtMainQueue : public MainQueue {
 public:
  QtMainQueue();
  ~QtMainQueue() override;
  QtMainQueue(const QtMainQueue&) = delete;
  QtMainQueue& operator=(const QtMainQueue&) = delete;

  void post(Work work) override;
  std::shared_ptr<WorkItem> postAfter(double seconds, Work work) override;
  bool isMainThread() const override;
  std::unique_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds, double toleranceSeconds,
                                                    Work tick) override;
  std::unique_ptr<FdWatch> watchReadable(int fd, Work onReadable) override;

 private:
  class Context;
  std::unique_ptr<Context> context_;
};

}  // namespace tarnhold::os
