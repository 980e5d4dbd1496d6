#include "tarnhold/app/display_monitor.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

namespace tarnhold::app {
namespace {

os::SimDisplay display(std::uint32_t number, const std::string& name, os::Rect frame, bool builtIn = false) {
  os::SimDisplay d;
  d.number = number;
  d.uuid = "UUID-" + std::to_string(number);
  d.name = name;
  d.frame = frame;
  d.builtIn = builtIn;
  return d;
}

struct DisplayMonitorTest : ::testing::Test {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::SimWorld world;
  DisplayMonitor monitor{world.screens(), world.loop(), 3.0};
  std::vector<std::pair<double, std::vector<DisplayInfo>>> reports;

  os::SimDisplay builtIn = display(1, "Built-in Retina Display", {0, 0, 1512, 982}, true);
  os::SimDisplay left = display(2, "Left Monitor", {-2560, -458, 2560, 1440});

  void SetUp() override {
    world.setDisplays({builtIn});
    monitor.onChange = [this](const std::vector<DisplayInfo>& d) { reports.emplace_back(world.clock().elapsed(), d); };
  }
  void startWithCurrentDisplays() {
    monitor.lastEmitted = monitor.currentDisplays();
    monitor.start();
  }
};

TEST_F(DisplayMonitorTest, ABurstGivesOneReportOneSettleDelayAfterItsLastChange) {
  startWithCurrentDisplays();
  world.changeDisplays({builtIn, left});
  world.loop().runFor(1);
  world.postScreenParametersChanged();
  world.loop().runFor(1);
  world.postScreenParametersChanged();
  world.loop().runFor(2.999);
  EXPECT_TRUE(reports.empty());
  world.loop().runFor(10);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_DOUBLE_EQ(reports[0].first, 5.0);
  EXPECT_EQ(reports[0].second, monitor.currentDisplays());
  ASSERT_EQ(reports[0].second.size(), 2u);
  EXPECT_EQ(*monitor.lastEmitted, reports[0].second);
  EXPECT_EQ(log->messages("display"),
            std::vector<std::string>{"displays settled: Built-in Retina Display, Left Monitor"});
  EXPECT_EQ(log->records()[0].arguments[0].privacy, os::LogPrivacy::publicValue);
}

TEST_F(DisplayMonitorTest, AChangeRevertedWithinTheDelayReportsAndLogsNothing) {
  startWithCurrentDisplays();
  world.changeDisplays({builtIn, left});
  world.loop().runFor(1);
  world.changeDisplays({builtIn});
  world.loop().runFor(10);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(log->records().empty());
}

TEST_F(DisplayMonitorTest, WithoutAStartUpSetTheFirstSettleReportsWhatItReads) {
  monitor.start();
  world.postScreenParametersChanged();
  world.loop().runFor(3);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].second.size(), 1u);
  // The same displays once more: nothing new to report.
  world.postScreenParametersChanged();
  world.loop().runFor(3);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(DisplayMonitorTest, OrderNamePositionAndSizeChangesCount) {
  world.setDisplays({builtIn, left});
  startWithCurrentDisplays();
  os::SimDisplay renamed = left;
  renamed.name = "Left";
  os::SimDisplay moved = left;
  moved.frame.x = -2000;
  os::SimDisplay resized = left;
  resized.frame.width = 1920;
  const std::vector<std::vector<os::SimDisplay>> changes = {
      {left, builtIn}, {left, builtIn}, {builtIn, renamed}, {builtIn, moved}, {builtIn, resized}};
  for (const auto& c : changes) {
    world.changeDisplays(c);
    world.loop().runFor(3);
  }
  // The repeated order reports nothing; every other step is a change.
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(DisplayMonitorTest, ReadsDisplaysInTopLeftCoordinates) {
  os::SimDisplay first = display(1, "First", {0, 0, 1920, 1080}, true);
  os::SimDisplay above = display(3, "Above", {0, -1440, 2560, 1440});
  os::SimDisplay noUUID = display(5, "Plain", {1920, 0, 1280, 1024});
  noUUID.uuid.reset();
  os::SimDisplay noNumber = display(9, "Ghost", {3200, 0, 800, 600});
  noNumber.number.reset();
  world.setDisplays({first, above, noUUID, noNumber});
  const auto displays = monitor.currentDisplays().value();
  ASSERT_EQ(displays.size(), 3u);  // the screen without a display number is left out
  EXPECT_EQ(displays[0], (DisplayInfo{"UUID-1", "First", true, 0, 0, 1920, 1080}));
  EXPECT_EQ(displays[1], (DisplayInfo{"UUID-3", "Above", false, 0, -1440, 2560, 1440}));
  EXPECT_EQ(displays[2], (DisplayInfo{"display-5", "Plain", false, 1920, 0, 1280, 1024}));
  world.setDisplays({});
  EXPECT_TRUE(monitor.currentDisplays().value().empty());
}

TEST_F(DisplayMonitorTest, AZeroDelayStillReportsOnALaterTurn) {
  monitor.settleSeconds = 0;
  startWithCurrentDisplays();
  world.changeDisplays({builtIn, left});
  // Just the notification: the settle step is queued behind it, not run inside it.
  ASSERT_TRUE(world.loop().runNext());
  EXPECT_TRUE(reports.empty());
  world.loop().runUntilIdle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_DOUBLE_EQ(reports[0].first, 0);
}

TEST_F(DisplayMonitorTest, TheDelayIsReadWhenEachWaitStarts) {
  startWithCurrentDisplays();
  world.changeDisplays({builtIn, left});
  world.loop().runFor(1);
  monitor.settleSeconds = 10;  // the running wait keeps its 3 s
  world.loop().runFor(2);
  ASSERT_EQ(reports.size(), 1u);
  world.changeDisplays({builtIn});
  world.loop().runFor(9.999);
  EXPECT_EQ(reports.size(), 1u);
  world.loop().runFor(0.001);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(DisplayMonitorTest, AFailedReadKeepsTheLastDisplaysAndReadsAgainOneDelayLater) {
  startWithCurrentDisplays();
  const std::vector<DisplayInfo> before = *monitor.lastEmitted;
  world.changeDisplays({builtIn, left});
  world.failingScreenReads = 2;
  world.loop().runFor(3);
  world.loop().runFor(3);
  // Two failed reads: no report, the last set stands, one error line.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(monitor.lastEmitted, before);
  EXPECT_EQ(log->count("display"), 1u);
  EXPECT_TRUE(
      log->contains("display", os::LogLevel::error, "the displays could not be read; reading again in 3.000000 s"));
  // The third read, one more delay later, succeeds.
  world.loop().runFor(2.999);
  EXPECT_TRUE(reports.empty());
  world.loop().runFor(0.001);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_DOUBLE_EQ(reports[0].first, 9.0);
  EXPECT_EQ(reports[0].second.size(), 2u);

  // A read that fails while nothing changed reports nothing once it reads again.
  world.failingScreenReads = 1;
  world.postScreenParametersChanged();
  world.loop().runFor(10);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(world.loop().pendingCount(), 0u);
}

TEST_F(DisplayMonitorTest, AMonitorThatIsGoneNeverRunsItsSettleStep) {
  auto doomed = std::make_unique<DisplayMonitor>(world.screens(), world.loop(), 3.0);
  int calls = 0;
  doomed->onChange = [&](const std::vector<DisplayInfo>&) { ++calls; };
  doomed->start();
  world.changeDisplays({builtIn, left});
  world.loop().runFor(1);
  doomed.reset();
  world.changeDisplays({builtIn});
  world.loop().runFor(10);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tarnhold::app
