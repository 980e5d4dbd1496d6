#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnhold::os {
namespace {

struct LoopTest : ::testing::Test {
  VirtualClock clock;
  ManualLoop loop{clock};
  std::vector<std::string> events;
};

TEST_F(LoopTest, PostedBlocksRunLaterInOrder) {
  loop.post([&] {
    events.push_back("a");
    loop.post([&] { events.push_back("c"); });
  });
  loop.post([&] { events.push_back("b"); });
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(loop.runUntilIdle(), 3u);
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LoopTest, DelayedBlocksRunAtTheirVirtualTimeAndNoEarlier) {
  loop.postAfter(1.5, [&] { events.push_back("1.5@" + std::to_string(clock.elapsed())); });
  loop.postAfter(0.5, [&] { events.push_back("0.5@" + std::to_string(clock.elapsed())); });
  loop.runFor(1.4999);
  EXPECT_EQ(events, std::vector<std::string>{"0.5@0.500000"});
  loop.runFor(10);
  EXPECT_EQ(events.back(), "1.5@1.500000");
  EXPECT_DOUBLE_EQ(clock.elapsed(), 11.4999);
}

TEST_F(LoopTest, ADueBlockQueuesBehindWhatIsAlreadyReady) {
  loop.postAfter(0, [&] { events.push_back("delayed"); });
  loop.post([&] { events.push_back("posted"); });
  loop.postAfter(1, [&] { events.push_back("delayed 1"); });
  loop.postAfter(1, [&] { events.push_back("delayed 2"); });
  loop.runFor(1);
  // A delayed block joins the queue when the loop finds it due.
  EXPECT_EQ(events, (std::vector<std::string>{"posted", "delayed", "delayed 1", "delayed 2"}));
}

TEST_F(LoopTest, CancelledBlocksNeverRun) {
  auto item = loop.postAfter(1, [&] { events.push_back("x"); });
  EXPECT_EQ(loop.pendingCount(), 1u);
  item->cancel();
  EXPECT_TRUE(item->isCancelled());
  EXPECT_EQ(loop.pendingCount(), 0u);
  loop.runFor(5);
  EXPECT_TRUE(events.empty());
}

TEST_F(LoopTest, SleepingBlocksTheMainThreadButNotOtherProcesses) {
  // A blocking wait inside a block: the queue waits, the background (other processes) goes on.
  loop.postAfter(0.1, [&] { events.push_back("queued work at " + std::to_string(clock.elapsed())); });
  clock.after(0.2, [&] { events.push_back("background at " + std::to_string(clock.elapsed())); });
  loop.post([&] {
    clock.sleepFor(0.6);
    events.push_back("slept until " + std::to_string(clock.elapsed()));
  });
  loop.runUntilIdle();
  EXPECT_EQ(events,
            (std::vector<std::string>{"background at 0.200000", "slept until 0.600000", "queued work at 0.600000"}));
}

TEST_F(LoopTest, RepeatingTimerTicksEveryIntervalAndSkipsMissedTicks) {
  std::vector<double> ticks;
  auto timer = loop.scheduleRepeating(2.0, 0.5, [&] { ticks.push_back(clock.elapsed()); });
  ASSERT_EQ(loop.timers().size(), 1u);
  EXPECT_EQ(loop.timers()[0].toleranceSeconds, 0.5);
  loop.runFor(6.5);
  EXPECT_EQ(ticks, (std::vector<double>{2, 4, 6}));
  // The main thread is blocked for 5 s: one late tick, not three.
  loop.post([&] { clock.sleepFor(5); });
  loop.runUntilIdle();
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_DOUBLE_EQ(ticks.back(), 11.5);
  timer.reset();
  loop.runFor(10);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_TRUE(loop.timers().empty());
}

TEST_F(LoopTest, RunUntilStopsAtTheCondition) {
  int count = 0;
  auto timer = loop.scheduleRepeating(0.25, 0, [&] { ++count; });
  EXPECT_TRUE(loop.runUntil([&] { return count == 4; }, 60));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 1.0);
  EXPECT_FALSE(loop.runUntil([] { return false; }, 2));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 3.0);
}

TEST_F(LoopTest, PostingFromOtherThreadsIsSafe) {
  std::atomic<int> ran{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      EXPECT_FALSE(loop.isMainThread());
      for (int i = 0; i < 500; ++i) loop.post([&] { ++ran; });
      loop.postAfter(0.5, [&] { ++ran; });
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(loop.isMainThread());
  loop.runFor(1);
  EXPECT_EQ(ran, 2004);
}

TEST_F(LoopTest, ALoopThatNeverGoesIdleFails) {
  std::function<void()> again = [&] { loop.post(again); };
  loop.post(again);
  EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
}

TEST_F(LoopTest, ReadableDescriptorsRunTheirHandler) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int reads = 0;
  auto watch = loop.watchReadable(fds[0], [&] {
    char buf[16];
    if (read(fds[0], buf, sizeof buf) > 0) ++reads;
  });
  loop.runUntilIdle();
  EXPECT_EQ(reads, 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop.pollDescriptors(1000));
  loop.runUntilIdle();
  EXPECT_EQ(reads, 1);
  watch.reset();
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  loop.runUntilIdle();
  EXPECT_EQ(reads, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(VirtualClock, WallClockStepsLeaveMonotonicTimeAlone) {
  VirtualClock clock;
  const MonotonicTime start = clock.now();
  const Date wall = clock.wallNow();
  clock.stepWallClock(-std::chrono::hours(1));
  EXPECT_EQ(clock.now(), start);
  EXPECT_EQ(clock.wallNow(), wall - std::chrono::hours(1));
  clock.sleepFor(2.5);
  EXPECT_EQ(clock.now() - start, seconds(2.5));
  EXPECT_EQ(clock.wallNow(), wall - std::chrono::hours(1) + std::chrono::milliseconds(2500));
}

TEST(VirtualClock, BackgroundEventsRunAtTheirTimeInOrder) {
  VirtualClock clock;
  std::vector<double> at;
  clock.after(2, [&] { at.push_back(clock.elapsed()); });
  auto cancelled = clock.after(1, [&] { at.push_back(-1); });
  clock.after(1, [&] {
    at.push_back(clock.elapsed());
    clock.after(0.5, [&] { at.push_back(clock.elapsed()); });
  });
  clock.cancelEvent(cancelled);
  clock.advance(3);
  EXPECT_EQ(at, (std::vector<double>{1, 1.5, 2}));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 3);
}

}  // namespace
}  // namespace tarnhold::os
