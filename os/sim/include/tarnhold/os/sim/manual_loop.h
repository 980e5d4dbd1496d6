#pragma once

#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnhold::os {

// The main queue of tests: nothing runs until the test turns the loop, and time moves only when the test
// (or a blocking `sleepFor` inside a block) moves the virtual clock. Blocks run in the order they became
// ready: a delayed block joins the queue when its time comes, behind what was posted before that.
class ManualLoop : public MainQueue {
 public:
  explicit ManualLoop(VirtualClock& clock);
  ~ManualLoop() override;
  ManualLoop(const ManualLoop&) = delete;
  ManualLoop& operator=(const ManualLoop&) = delete;

  void post(Work work) override;
  std::shared_ptr<WorkItem> postAfter(double seconds, Work work) override;
  bool isMainThread() const override;
  std::unique_ptr<RepeatingTimer> scheduleRepeating(double intervalSeconds, double toleranceSeconds,
                                                    Work tick) override;
  std::unique_ptr<FdWatch> watchReadable(int fd, Work onReadable) override;

  // Runs everything that is ready now, without moving time, until nothing is left; answers how many blocks
  // ran. A loop that never goes idle (a block that always posts another) fails after 100 000 blocks at one instant.
  std::size_t runUntilIdle();
  // Runs the one block that is first in line now, if any, without moving time.
  bool runNext();
  // Moves virtual time forward by `seconds`, running each block, tick and background event at its time.
  void runFor(double seconds);
  // Runs and moves time until `done` answers true, for at most `maxSeconds` of virtual time.
  bool runUntil(const std::function<bool()>& done, double maxSeconds);

  // Blocks not yet run: ready ones and those waiting for their time (cancelled ones excluded).
  std::size_t pendingCount() const;
  // When the next delayed block or timer tick falls due.
  std::optional<MonotonicTime> nextDueTime() const;

  struct TimerInfo {
    double intervalSeconds = 0;
    double toleranceSeconds = 0;
  };
  std::vector<TimerInfo> timers() const;

  // Waits up to `timeoutMilliseconds` of real time for a watched descriptor to become readable and queues
  // the handlers of those that are; answers whether any was.
  bool pollDescriptors(int timeoutMilliseconds);

  VirtualClock& clock() { return clock_; }

  // The most virtual time that passed while one block ran: time a block held the thread (a blocking
  // `sleepFor`), during which nothing else on the loop could run. Reset with resetLongestBlock().
  double longestBlockSeconds() const { return longestBlock_; }
  void resetLongestBlock() { longestBlock_ = 0; }

 private:
  struct Item;
  struct Timer;
  struct Watch;
  class ItemHandle;
  class TimerHandle;
  class WatchHandle;

  bool runOne();
  void moveDueWork();
  void queueReadableDescriptors(int timeoutMilliseconds);

  VirtualClock& clock_;
  std::thread::id mainThread_;
  mutable std::mutex mutex_;  // guards ready_, delayed_ and nextSeq_ (posting is allowed from any thread)
  std::deque<std::shared_ptr<Item>> ready_;
  std::map<std::pair<MonotonicTime, std::uint64_t>, std::shared_ptr<Item>> delayed_;
  std::uint64_t nextSeq_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Timer>> timers_;
  std::map<std::uint64_t, std::shared_ptr<Watch>> watches_;
  std::uint64_t nextID_ = 1;
  bool running_ = false;
  double longestBlock_ = 0;
};

}  // namespace tarnhold::os
