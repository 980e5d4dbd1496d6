// Two machines on Qt's real event loop, the real clocks and real folder events: a change on one is merged
// on the other. Every wait is on a condition; the timeouts only guard against a hang.

#include "../../../os/qt/tests/qt_test_support.h"
#include "../coordinator/sync_test_support.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/system_clock.h"

#include <gtest/gtest.h>

namespace tarnhold::app::testing {
namespace {

TEST(SyncRealTimeTest, AChangeOnOneMachineIsMergedOnTheOther) {
  os::testApplication();
  auto log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope(log);
  os::QtMainQueue queue;
  os::SystemClock clock;
  TempDir shared;
  const std::string folder = shared / "Sync";
  Machine a("Studio", clock, queue);
  Machine b("Office", clock, queue);

  // Each enable publishes at once and once more a second later (its persist schedules a publish). Letting
  // them run one after the other keeps the first machine's change well outside the second's own-write
  // window, which would otherwise drop the event and leave the change to the 60 s poll.
  b.sync.enable(folder);
  ASSERT_TRUE(os::processEventsUntil([&] { return b.publishes(folder) >= 2; }));
  a.sync.enable(folder);
  ASSERT_TRUE(os::processEventsUntil([&] { return a.publishes(folder) >= 2; }));
  ASSERT_TRUE(a.sync.watcher().isWatching());
  ASSERT_TRUE(b.sync.watcher().isWatching());

  a.remember("org.example.Editor");
  ASSERT_TRUE(os::processEventsUntil([&] { return b.layout("org.example.Editor") != nullptr; }));
  ASSERT_EQ(b.merges.size(), 1u);
  EXPECT_EQ(b.merges[0].notice(), "Synced from Studio: 1 layout");
  ASSERT_NE(b.layout("org.example.Editor"), nullptr);
  EXPECT_EQ(b.layout("org.example.Editor")->machineID, a.machineID);
  EXPECT_EQ(b.onDisk(), b.layouts.file());
  EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
}

}  // namespace
}  // namespace tarnhold::app::testing
