/*
 * Checks QtMainQueue against a real Qt event loop: plain posts, delayed posts and their deadlines,
 * cancel handles, clamped delays, posting from other threads, repeating timers and descriptor
 * watches. Each test hands blocks to the queue, then turns the loop with processEventsUntil until
 * a flag or counter those blocks write is set, so every block runs inside processEvents on the
 * test thread. The one QCoreApplication has to exist before any queue is used.
 */
#include "tarnhold/os/qt/qt_main_queue.h"

#include "qt_test_support.h"
#include "tarnhold/os/delay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnhold::os {
namespace {

using Steady = std::chrono::steady_clock;

struct QtMainQueueTest : ::testing::Test {
  // Made once for the whole suite, before the first fixture's queue; processEventsUntil turns this
  // application's loop.
  static void SetUpTestSuite() { testApplication(); }
  QtMainQueue queue;
};

TEST_F(QtMainQueueTest, PostedBlocksRunLaterInOrder) {
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  queue.post([&] { ran.push_back(2); });
  // A post never runs its block inline: nothing has run until the loop turns.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Example: 0.0004 s rounded down would become 0 ms and could fire before 0.4 ms had passed;
// rounded up it becomes 1 ms.
TEST_F(QtMainQueueTest, DelayedBlocksNeverRunEarlierThanAsked) {
  // Delays with fractions of a millisecond must be rounded up, never down.
  const double delays[] = {0, 0.0004, 0.0015, 0.003, 0.0101, 0.02, 0.05};
  struct Run {
    double delay;
    Steady::time_point posted;
    Steady::time_point ran;
    bool returned = false;  // postAfter has returned
    // Starts true and is cleared only by a block that sees `returned` already set, so a block run
    // inside postAfter keeps it true.
    bool inside = true;     // the block ran before postAfter returned
  };
  std::vector<Run> runs(std::size(delays));
  int done = 0;
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    runs[i].delay = delays[i];
    runs[i].posted = Steady::now();
    queue.postAfter(delays[i], [&, i] {
      runs[i].ran = Steady::now();
      runs[i].inside = !runs[i].returned;
      ++done;
    });
    // Set only after postAfter returns, which is what lets the block tell an inline run from a
    // later one.
    runs[i].returned = true;
  }
  ASSERT_TRUE(processEventsUntil([&] { return done == static_cast<int>(std::size(delays)); }));
  for (const Run& r : runs) {
    SCOPED_TRACE(r.delay);
    EXPECT_FALSE(r.inside);
    EXPECT_GE(r.ran - r.posted, seconds(r.delay));
  }
}

TEST_F(QtMainQueueTest, DelayedBlocksRunInTheOrderOfTheirDeadlines) {
  std::vector<int> order;
  // Posted out of deadline order on purpose: 30 ms, then 10 ms, then 20 ms.
  queue.postAfter(0.03, [&] { order.push_back(3); });
  queue.postAfter(0.01, [&] { order.push_back(1); });
  queue.postAfter(0.02, [&] { order.push_back(2); });
  ASSERT_TRUE(processEventsUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtMainQueueTest, CancelBeforeTheRunPreventsItAndAfterItIsHarmless) {
  bool cancelledRan = false;
  auto cancelled = queue.postAfter(0.005, [&] { cancelledRan = true; });
  auto cancelledNow = queue.postAfter(0, [&] { cancelledRan = true; });
  cancelled->cancel();
  cancelledNow->cancel();
  EXPECT_TRUE(cancelled->isCancelled());

  int runs = 0;
  // Due at 1 ms, long before the 30 ms block, so it has run by the time `later` is true.
  auto ran = queue.postAfter(0.001, [&] { ++runs; });
  bool later = false;
  queue.postAfter(0.03, [&] { later = true; });
  ASSERT_TRUE(processEventsUntil([&] { return later; }));
  // Both cancels come after the run; they must be no-ops, so `runs` stays 1.
  ran->cancel();
  ran->cancel();
  // One more turn of the loop after the cancels, to catch a run they wrongly put back on the
  // queue.
  queue.post([&] { later = false; });
  ASSERT_TRUE(processEventsUntil([&] { return !later; }));
  EXPECT_FALSE(cancelledRan);
  EXPECT_EQ(runs, 1);
}

TEST_F(QtMainQueueTest, DroppingTheHandleStillRuns) {
  bool ran = false;
  (void)queue.postAfter(0.002, [&] { ran = true; });
  EXPECT_TRUE(processEventsUntil([&] { return ran; }));
}

TEST_F(QtMainQueueTest, DelaysFromFilesAreClamped) {
  int ran = 0;
  // NaN and a negative delay are expected to run soon, as if the delay were zero.
  queue.postAfter(std::numeric_limits<double>::quiet_NaN(), [&] { ++ran; });
  queue.postAfter(-5, [&] { ++ran; });
  bool huge = false;
  auto day = queue.postAfter(1e300, [&] { huge = true; });
  auto infinite = queue.postAfter(std::numeric_limits<double>::infinity(), [&] { huge = true; });
  ASSERT_TRUE(processEventsUntil([&] { return ran == 2; }));
  EXPECT_FALSE(huge);
  // The huge delays never fall due within the test, so they are cancelled rather than left
  // pending.
  day->cancel();
  infinite->cancel();
}

TEST_F(QtMainQueueTest, PostingFromOtherThreadsIsSafe) {
  std::atomic<int> ran{0};
  std::mutex m;
  std::vector<std::pair<Steady::time_point, Steady::time_point>> delayed;  // posted, ran
  std::atomic<bool> offMainThread{false};
  std::vector<std::thread> threads;
  // 4 threads × 200 posts gives the 800 awaited below, plus one delayed block per thread.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (!queue.isMainThread()) offMainThread = true;
      for (int i = 0; i < 200; ++i) {
        queue.post([&] {
          EXPECT_TRUE(queue.isMainThread());
          ++ran;
        });
      }
      const auto posted = Steady::now();
      queue.postAfter(0.01, [&, posted] {
        // `m` guards `delayed`, which the wait predicate also reads.
        std::lock_guard lock(m);
        delayed.emplace_back(posted, Steady::now());
      });
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(offMainThread);
  EXPECT_TRUE(queue.isMainThread());
  ASSERT_TRUE(processEventsUntil([&] {
    std::lock_guard lock(m);
    return ran == 800 && delayed.size() == 4;
  }));
  // The 10 ms floor matches the 0.01 s delay, measured from each thread's own post.
  for (const auto& [posted, at] : delayed) EXPECT_GE(at - posted, std::chrono::milliseconds(10));
}

TEST_F(QtMainQueueTest, OrderFromOneOtherThreadIsKept) {
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) queue.post([&order, i] { order.push_back(i); });
  });
  poster.join();
  ASSERT_TRUE(processEventsUntil([&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(QtMainQueueTest, RepeatingTimerTicksNoEarlierThanItsInterval) {
  std::vector<Steady::time_point> ticks;
  const auto start = Steady::now();
  // Interval 10 ms, tolerance 2 ms; the first tick must come no earlier than one full interval
  // after `start`.
  auto timer = queue.scheduleRepeating(0.01, 0.002, [&] { ticks.push_back(Steady::now()); });
  EXPECT_TRUE(timer->isValid());
  ASSERT_TRUE(processEventsUntil([&] { return ticks.size() >= 3; }));
  EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(10));
  timer->invalidate();
  EXPECT_FALSE(timer->isValid());
  const std::size_t count = ticks.size();
  bool later = false;
  // Three intervals with no tick after invalidate shows the timer really stopped.
  queue.postAfter(0.03, [&] { later = true; });
  ASSERT_TRUE(processEventsUntil([&] { return later; }));
  EXPECT_EQ(ticks.size(), count);
}

TEST_F(QtMainQueueTest, ReadableDescriptorsRunTheirHandler) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  auto watch = queue.watchReadable(fds[0], [&] {
    char buf[16];
    // Appends whatever a read returns, up to 16 bytes at a time; a read that returns nothing or
    // fails adds nothing.
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  ASSERT_EQ(write(fds[1], "ok", 2), 2);
  EXPECT_TRUE(processEventsUntil([&] { return got == "ok"; }));
  // The watch is dropped before its descriptors are closed.
  watch.reset();
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tarnhold::os
