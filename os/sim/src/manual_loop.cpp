/*
 * A single-threaded loop driven by a VirtualClock rather than real time. Posted work goes to a
 * ready queue, delayed work to a map ordered by due time, and repeating timers and descriptor
 * watches to id-keyed maps. Each turn first moves due delayed work into the ready queue, posts a
 * tick for each timer that fell due, and polls watched descriptors without waiting, then runs the
 * first uncancelled ready block. runUntil never waits: it jumps the clock to the next loop
 * deadline or clock event. Handles share state with the loop through shared_ptr, so cancelling or
 * dropping one only sets a flag that the loop acts on when it next meets the entry.
 */
#include "tarnhold/os/sim/manual_loop.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace tarnhold::os {

// Shared by the queue and its ItemHandle; once cancelled is set, runOne drops the item unrun and
// neither nextDueTime nor pendingCount counts it.
struct ManualLoop::Item {
  Work work;
  std::atomic<bool> cancelled{false};
};

// Cancelling leaves the item where it is: a delayed item still moves to the ready queue when due
// and is discarded only when runOne pops it.
class ManualLoop::ItemHandle : public WorkItem {
 public:
  explicit ItemHandle(std::shared_ptr<Item> item) : item_(std::move(item)) {}
  void cancel() override { item_->cancelled = true; }
  bool isCancelled() const override { return item_->cancelled; }

 private:
  std::shared_ptr<Item> item_;
};

// interval is the clamped step used for scheduling; intervalSeconds and toleranceSeconds keep the
// values as requested, for timers() to report. Once valid is false, the next moveDueWork erases
// the timer.
struct ManualLoop::Timer {
  Duration interval;
  double intervalSeconds = 0;
  double toleranceSeconds = 0;
  MonotonicTime next;
  Work tick;
  bool valid = true;
};

class ManualLoop::TimerHandle : public RepeatingTimer {
 public:
  explicit TimerHandle(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}
  // Dropping the handle stops the timer; a tick already posted checks valid before it runs.
  ~TimerHandle() override { invalidate(); }
  void invalidate() override { timer_->valid = false; }
  bool isValid() const override { return timer_->valid; }

 private:
  std::shared_ptr<Timer> timer_;
};

// queued is true while a readiness block is posted but not yet run, which keeps the descriptor out
// of the next poll so its callback is not posted twice.
struct ManualLoop::Watch {
  int fd = -1;
  Work onReadable;
  bool valid = true;
  bool queued = false;
};

class ManualLoop::WatchHandle : public FdWatch {
 public:
  explicit WatchHandle(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
  // The watch is erased on the next poll pass, and a block already posted skips the callback.
  ~WatchHandle() override { watch_->valid = false; }

 private:
  std::shared_ptr<Watch> watch_;
};

// The main thread is whichever thread constructs the loop.
ManualLoop::ManualLoop(VirtualClock& clock) : clock_(clock), mainThread_(std::this_thread::get_id()) {}

ManualLoop::~ManualLoop() = default;

void ManualLoop::post(Work work) {
  auto item = std::make_shared<Item>();
  item->work = std::move(work);
  // ready_ and delayed_ are guarded by mutex_; timers_ and watches_ are used without it.
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(item));
}

std::shared_ptr<WorkItem> ManualLoop::postAfter(double s, Work work) {
  auto item = std::make_shared<Item>();
  item->work = std::move(work);
  const MonotonicTime due = clock_.now() + seconds(s);
  {
    std::lock_guard lock(mutex_);
    // The sequence number breaks ties, so items with the same due time run in posting order: two
    // postAfter(0.5) calls at one instant get keys (t+0.5, n) and (t+0.5, n+1). A negative delay
    // gives a past due time, moved at the next turn.
    delayed_.emplace(std::make_pair(due, nextSeq_++), item);
  }
  return std::make_shared<ItemHandle>(item);
}

bool ManualLoop::isMainThread() const {
  return std::this_thread::get_id() == mainThread_;
}

std::unique_ptr<RepeatingTimer> ManualLoop::scheduleRepeating(double intervalSeconds, double toleranceSeconds,
                                                              Work tick) {
  auto timer = std::make_shared<Timer>();
  // A zero interval would tick without end at one instant; a millisecond is the loop's finest step.
  timer->interval = std::max(seconds(intervalSeconds), Duration(std::chrono::milliseconds(1)));
  timer->intervalSeconds = intervalSeconds;
  timer->toleranceSeconds = toleranceSeconds;
  // The first tick is due one interval from now, e.g. a zero interval becomes 1 ms and the first
  // tick is due at now + 1 ms.
  timer->next = clock_.now() + timer->interval;
  timer->tick = std::move(tick);
  // Timers and watches draw ids from the same counter.
  timers_.emplace(nextID_++, timer);
  return std::make_unique<TimerHandle>(timer);
}

std::unique_ptr<FdWatch> ManualLoop::watchReadable(int fd, Work onReadable) {
  auto watch = std::make_shared<Watch>();
  watch->fd = fd;
  watch->onReadable = std::move(onReadable);
  watches_.emplace(nextID_++, watch);
  return std::make_unique<WatchHandle>(watch);
}

// Due delayed items are queued before this pass's timer ticks, so at equal times delayed work runs
// first.
void ManualLoop::moveDueWork() {
  const MonotonicTime now = clock_.now();
  {
    std::lock_guard lock(mutex_);
    // delayed_ is ordered by due time, so the scan stops at the first key still in the future.
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    auto timer = it->second;
    if (!timer->valid) {
      it = timers_.erase(it);
      continue;
    }
    if (timer->next <= now) {
      while (timer->next <= now) timer->next += timer->interval;
      // The posted block holds only a weak pointer, so it does not keep the timer alive and ticks
      // nothing once the timer is invalidated or released.
      std::weak_ptr<Timer> weak = timer;
      post([weak] {
        auto t = weak.lock();
        if (t && t->valid) t->tick();
      });
    }
    ++it;
  }
  // A zero timeout makes poll return at once.
  queueReadableDescriptors(0);
}

void ManualLoop::queueReadableDescriptors(int timeoutMilliseconds) {
  std::vector<pollfd> fds;
  // watched runs parallel to fds, so index i of the poll result maps back to its watch.
  std::vector<std::shared_ptr<Watch>> watched;
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (!it->second->valid) {
      it = watches_.erase(it);
      continue;
    }
    if (!it->second->queued) {
      fds.push_back(pollfd{it->second->fd, POLLIN, 0});
      watched.push_back(it->second);
    }
    ++it;
  }
  if (fds.empty()) return;
  // A timeout (0) or error (-1) from poll queues nothing.
  if (::poll(fds.data(), fds.size(), timeoutMilliseconds) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // Hangup and error count as readable, so the callback gets to see end of file or the failure.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    auto watch = watched[i];
    watch->queued = true;
    post([watch] {
      // Cleared before the callback so the next poll includes the descriptor again.
      watch->queued = false;
      if (watch->valid) watch->onReadable();
    });
  }
}

bool ManualLoop::pollDescriptors(int timeoutMilliseconds) {
  // The answer is whether the poll queued any new uncancelled block, measured by pendingCount
  // before and after.
  const std::size_t before = pendingCount();
  queueReadableDescriptors(timeoutMilliseconds);
  return pendingCount() > before;
}

bool ManualLoop::runOne() {
  moveDueWork();
  std::shared_ptr<Item> item;
  {
    std::lock_guard lock(mutex_);
    // Cancelled items are popped and discarded until an uncancelled one is found or the queue is
    // empty.
    while (!ready_.empty() && !item) {
      item = std::move(ready_.front());
      ready_.pop_front();
      if (item->cancelled) item.reset();
    }
  }
  if (!item) return false;
  // Running marks the item done: a cancel from now on changes nothing.
  Work work = std::move(item->work);
  const MonotonicTime began = clock_.now();
  work();
  // Records the most virtual time any single block took; a block that calls sleepFor(2) records 2.
  longestBlock_ = std::max(longestBlock_, toSeconds(clock_.now() - began));
  return true;
}

std::size_t ManualLoop::runUntilIdle() {
  // Turning the loop from inside one of its own blocks is refused.
  if (running_) throw std::logic_error("ManualLoop turned from inside one of its own blocks");
  running_ = true;
  std::size_t ran = 0;
  try {
    // Clock events run before the first block and after each one, so a background event due now
    // can post work that this same drain runs.
    clock_.runDueEvents();
    while (runOne()) {
      // More than 100000 blocks in one drain means work keeps reposting itself.
      if (++ran > 100'000) throw std::runtime_error("ManualLoop never went idle");
      clock_.runDueEvents();
    }
  } catch (...) {
    // running_ is reset before rethrowing so the loop can be turned again after a block throws.
    running_ = false;
    throw;
  }
  running_ = false;
  return ran;
}

bool ManualLoop::runNext() {
  if (running_) throw std::logic_error("ManualLoop turned from inside one of its own blocks");
  running_ = true;
  bool ran = false;
  try {
    clock_.runDueEvents();
    ran = runOne();
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
  return ran;
}

std::optional<MonotonicTime> ManualLoop::nextDueTime() const {
  std::optional<MonotonicTime> next;
  {
    std::lock_guard lock(mutex_);
    // delayed_ is in due order, so its first uncancelled entry is the earliest; each valid timer's
    // next time is then compared against it.
    for (const auto& [key, item] : delayed_) {
      if (!item->cancelled) {
        next = key.first;
        break;
      }
    }
  }
  for (const auto& [id, timer] : timers_) {
    if (timer->valid && (!next || timer->next < *next)) next = timer->next;
  }
  return next;
}

void ManualLoop::runFor(double s) {
  const MonotonicTime target = clock_.now() + seconds(s);
  // A predicate that is never true makes runUntil run the whole span and leave the clock at the
  // target.
  runUntil([] { return false; }, toSeconds(target - clock_.now()));
}

// After draining, the clock jumps to the earlier of the loop's next deadline and the clock's next
// event, drains again, and repeats. When there is neither, or it lies beyond the target, the clock
// jumps to the target, drains once more, and done() decides the result. With the target at now+5
// and a timer at now+2, the clock stops at now+2 first.
bool ManualLoop::runUntil(const std::function<bool()>& done, double maxSeconds) {
  const MonotonicTime target = clock_.now() + seconds(maxSeconds);
  runUntilIdle();
  while (!done()) {
    std::optional<MonotonicTime> next = nextDueTime();
    if (auto event = clock_.nextEventTime(); event && (!next || *event < *next)) next = event;
    if (!next || *next > target) {
      clock_.advanceTo(target);
      runUntilIdle();
      return done();
    }
    clock_.advanceTo(*next);
    runUntilIdle();
  }
  return true;
}

// Counts uncancelled blocks ready or delayed; timers and watches are not counted.
std::size_t ManualLoop::pendingCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& item : ready_) n += item->cancelled ? 0 : 1;
  for (const auto& [key, item] : delayed_) n += item->cancelled ? 0 : 1;
  return n;
}

std::vector<ManualLoop::TimerInfo> ManualLoop::timers() const {
  std::vector<TimerInfo> out;
  for (const auto& [id, timer] : timers_) {
    // Reports the interval as requested, not the 1 ms clamp, and skips invalidated timers not yet
    // erased.
    if (timer->valid) out.push_back({timer->intervalSeconds, timer->toleranceSeconds});
  }
  return out;
}

}  // namespace tarnhold::os
