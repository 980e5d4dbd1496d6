#pragma once
// A scheduler on virtual time: nothing runs until the test advances the clock, so a 60 s watch period
// takes no real time.

#include "tarnhold/scheduling.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnhold::testing {

class FakeScheduler : public Scheduling {
 public:
  std::shared_ptr<ScheduledTask> schedule(double delaySeconds, std::function<void()> block) override {
    auto task = std::make_shared<Task>();
    task->due = now_ + delaySeconds;
    task->order = nextOrder_++;
    task->block = std::move(block);
    tasks_.push_back(task);
    ++scheduledCount_;
    return task;
  }

  // Runs every block that falls due within `seconds`, in time order (equal times in scheduling order),
  // including blocks scheduled meanwhile; the clock stands at each block's time while it runs.
  void advance(double seconds) {
    const double end = now_ + seconds;
    for (;;) {
      std::erase_if(tasks_, [](const auto& t) { return t->cancelled; });
      auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
      });
      if (next == tasks_.end() || (*next)->due > end) break;
      std::shared_ptr<Task> task = *next;
      tasks_.erase(next);
      now_ = std::max(now_, task->due);
      auto block = std::move(task->block);
      task->cancelled = true;  // ran: a later cancel() has nothing to do
      block();
    }
    now_ = end;
  }

  double now() const { return now_; }
  // Blocks neither run nor cancelled.
  std::size_t pending() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->cancelled; }));
  }
  std::size_t scheduledCount() const { return scheduledCount_; }

 private:
  struct Task : ScheduledTask {
    double due = 0;
    std::uint64_t order = 0;
    std::function<void()> block;
    bool cancelled = false;
    void cancel() override {
      cancelled = true;
      block = nullptr;
    }
  };

  double now_ = 0;
  std::uint64_t nextOrder_ = 0;
  std::size_t scheduledCount_ = 0;
  std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace tarnhold::testing
