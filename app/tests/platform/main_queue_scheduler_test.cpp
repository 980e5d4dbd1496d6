#include "tarnhold/app/main_queue_scheduler.h"

#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarnhold::app {
namespace {

struct SchedulerTest : ::testing::Test {
  os::VirtualClock clock;
  os::ManualLoop loop{clock};
  MainQueueScheduler scheduler{loop};
  std::vector<double> ranAt;  // virtual seconds since the test began

  std::function<void()> mark() {
    return [this] { ranAt.push_back(clock.elapsed()); };
  }
};

TEST_F(SchedulerTest, NeverRunsInsideSchedule) {
  for (double delay : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    ranAt.clear();
    scheduler.schedule(delay, mark());
    EXPECT_TRUE(ranAt.empty()) << delay;
    loop.runUntilIdle();
    ASSERT_EQ(ranAt.size(), 1u) << delay;
    EXPECT_EQ(ranAt[0], clock.elapsed());
  }
}

TEST_F(SchedulerTest, NeverRunsBeforeItsDelay) {
  scheduler.schedule(0.25, mark());
  scheduler.schedule(0.3, mark());
  loop.runFor(0.2499);
  EXPECT_TRUE(ranAt.empty());
  loop.runFor(0.0001);
  ASSERT_EQ(ranAt.size(), 1u);
  EXPECT_DOUBLE_EQ(ranAt[0], 0.25);
  loop.runFor(1);
  ASSERT_EQ(ranAt.size(), 2u);
  EXPECT_DOUBLE_EQ(ranAt[1], 0.3);
}

TEST_F(SchedulerTest, RunsOnTheMainQueueInDueOrder) {
  std::vector<int> order;
  scheduler.schedule(0.5, [&] { order.push_back(2); });
  scheduler.schedule(0.1, [&] { order.push_back(1); });
  scheduler.schedule(0.5, [&] { order.push_back(3); });
  loop.runFor(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(SchedulerTest, CancelBeforeTheRunPreventsIt) {
  auto immediate = scheduler.schedule(0, mark());
  immediate->cancel();
  auto later = scheduler.schedule(0.3, mark());
  loop.runFor(0.1);
  later->cancel();
  loop.runFor(10);
  EXPECT_TRUE(ranAt.empty());
  // A task scheduled after a cancellation runs normally.
  scheduler.schedule(0.3, mark());
  loop.runFor(1);
  EXPECT_EQ(ranAt.size(), 1u);
}

TEST_F(SchedulerTest, CancelAfterTheRunOrTwiceIsHarmless) {
  int runs = 0;
  auto task = scheduler.schedule(0.1, [&] { ++runs; });
  loop.runFor(0.2);
  EXPECT_EQ(runs, 1);
  task->cancel();
  task->cancel();
  loop.runFor(1);
  EXPECT_EQ(runs, 1);

  auto twice = scheduler.schedule(0.1, [&] { ++runs; });
  twice->cancel();
  twice->cancel();
  loop.runFor(1);
  EXPECT_EQ(runs, 1);
}

TEST_F(SchedulerTest, CancelInsideItsOwnBlockIsHarmless) {
  std::shared_ptr<ScheduledTask> task;
  int runs = 0;
  task = scheduler.schedule(0.1, [&] {
    ++runs;
    task->cancel();
  });
  loop.runFor(1);
  EXPECT_EQ(runs, 1);
}

TEST_F(SchedulerTest, DroppingTheHandleStillRuns) {
  { (void)scheduler.schedule(0.5, mark()); }
  loop.runFor(1);
  ASSERT_EQ(ranAt.size(), 1u);
  EXPECT_DOUBLE_EQ(ranAt[0], 0.5);
}

TEST_F(SchedulerTest, HugeDelaysWaitOneDay) {
  scheduler.schedule(std::numeric_limits<double>::infinity(), mark());
  scheduler.schedule(1e300, mark());
  loop.runFor(86399);
  EXPECT_TRUE(ranAt.empty());
  loop.runFor(1);
  EXPECT_EQ(ranAt.size(), 2u);
}

TEST_F(SchedulerTest, ABlockCanScheduleTheNextOne) {
  // The shape of a readiness poll: a check now, then further checks 0.25 s apart.
  int checks = 0;
  std::function<void()> check = [&] {
    ++checks;
    if (checks < 41) scheduler.schedule(0.25, check);
  };
  check();
  loop.runFor(60);
  EXPECT_EQ(checks, 41);
  EXPECT_DOUBLE_EQ(clock.elapsed(), 60);
}

}  // namespace
}  // namespace tarnhold::app
