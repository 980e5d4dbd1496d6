// Two and three machines in one process, sharing one sync folder, one virtual clock and one main queue,
// with real folder events: a change on one machine reaches the others, and then everything rests.

#include "sync_world.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarnhold::app::testing {
namespace {

const std::string kEditor = "org.example.Editor";

struct SyncExchangeTest : TwoMachinesTest {
  Machine c{"Lab", clock, loop};

  void enable(std::initializer_list<Machine*> machines) {
    for (Machine* m : machines) m->sync.enable(folder);
    loop.runFor(10);
  }

  // What must not move once the machines have exchanged everything.
  struct Snapshot {
    std::vector<std::size_t> counts;
    std::vector<LayoutFile> files;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot(std::initializer_list<Machine*> machines) {
    Snapshot s;
    for (Machine* m : machines) {
      s.counts.insert(s.counts.end(), {m->saves(), m->publishes(folder), m->merges.size()});
      s.files.push_back(m->layouts.file());
    }
    return s;
  }
  // Ten minutes of polls and folder events change nothing: no save, no publish, no merge callback.
  void expectRest(std::initializer_list<Machine*> machines) {
    loop.runFor(10);
    const Snapshot before = snapshot(machines);
    std::vector<std::size_t> pulls;
    for (Machine* m : machines) pulls.push_back(m->pulls(folder));
    loop.runFor(600);
    EXPECT_EQ(snapshot(machines), before);
    std::size_t i = 0;
    for (Machine* m : machines) EXPECT_GE(m->pulls(folder), pulls[i++] + 10) << m->host.name.value_or("");
  }
};

TEST_F(SyncExchangeTest, ALayoutRememberedOnOneMachineArrivesOnTheOtherAndThenNothingMoves) {
  enable({&a, &b});
  a.remember(kEditor);
  ASSERT_NE(a.layout(kEditor), nullptr);
  const AppLayout remembered = *a.layout(kEditor);
  ASSERT_TRUE(loop.runUntil([&] { return b.layout(kEditor) != nullptr; }, 10));

  // It came by the folder watcher: publish after 1 s, pull 1 s after the event.
  EXPECT_DOUBLE_EQ(clock.elapsed(), 10 + 2.0);
  ASSERT_EQ(b.merges.size(), 1u);
  EXPECT_EQ(b.merges[0].notice(), "Synced from Studio: 1 layout");
  EXPECT_TRUE(log->contains("sync", os::LogLevel::info, "merged: Synced from Studio: 1 layout"));
  const AppLayout& arrived = *b.layout(kEditor);
  EXPECT_EQ(arrived.machineID, a.machineID);
  EXPECT_EQ(arrived.windows, remembered.windows);
  // Saved as merged: on disk, in memory and as the last persisted copy; no tombstone, not this machine's.
  EXPECT_EQ(b.layouts.lastPersistedFile, b.layouts.file());
  EXPECT_EQ(b.onDisk(), b.layouts.file());
  EXPECT_TRUE(b.layouts.file().tombstones.empty());
  EXPECT_EQ(b.sync.status(), SyncStatus::idle(clock.wallNow(), {"Studio"}));

  expectRest({&a, &b});
  EXPECT_TRUE(a.merges.empty());
  EXPECT_EQ(idlePeers(a.sync.status()), std::vector<std::string>{"Office"});
}

TEST_F(SyncExchangeTest, AForgetOnOneMachineDeletesOnTheOther) {
  enable({&a, &b});
  a.remember(kEditor);
  ASSERT_TRUE(loop.runUntil([&] { return b.layout(kEditor) != nullptr; }, 10));
  loop.runFor(10);

  b.forget(kEditor);
  ASSERT_TRUE(loop.runUntil([&] { return a.layout(kEditor) == nullptr; }, 10));
  ASSERT_EQ(a.merges.size(), 1u);
  EXPECT_EQ(a.merges[0].notice(), "Synced from Office: 1 layout");
  // Only the machine that deleted keeps the deletion record.
  EXPECT_TRUE(a.layouts.file().tombstones.empty());
  ASSERT_EQ(b.layouts.file().tombstones.size(), 1u);
  EXPECT_EQ(b.layouts.file().tombstones[0].machineID, b.machineID);
  EXPECT_EQ(a.onDisk(), a.layouts.file());
  EXPECT_EQ(a.layouts.lastPersistedFile, a.layouts.file());

  expectRest({&a, &b});
  EXPECT_EQ(a.layout(kEditor), nullptr);
  EXPECT_EQ(b.layout(kEditor), nullptr);
}

TEST_F(SyncExchangeTest, ADeletionOnOneOfThreeMachinesReachesBothOthers) {
  enable({&a, &b, &c});
  a.remember(kEditor);
  ASSERT_TRUE(loop.runUntil([&] { return b.layout(kEditor) && c.layout(kEditor); }, 10));
  EXPECT_EQ(b.merges.at(0).notice(), "Synced from Studio: 1 layout");
  EXPECT_EQ(c.merges.at(0).notice(), "Synced from Studio: 1 layout");
  loop.runFor(10);

  c.forget(kEditor);
  ASSERT_TRUE(loop.runUntil([&] { return !a.layout(kEditor) && !b.layout(kEditor); }, 10));
  ASSERT_EQ(a.merges.size(), 1u);
  ASSERT_EQ(b.merges.size(), 2u);
  EXPECT_EQ(a.merges.back().notice(), "Synced from Lab: 1 layout");
  EXPECT_EQ(b.merges.back().notice(), "Synced from Lab: 1 layout");

  expectRest({&a, &b, &c});
  for (Machine* m : {&a, &b, &c}) EXPECT_EQ(m->layout(kEditor), nullptr);
  // Each machine read the two others.
  EXPECT_EQ(idlePeers(a.sync.status()), (std::vector<std::string>{"Lab", "Office"}));
  EXPECT_EQ(idlePeers(c.sync.status()), (std::vector<std::string>{"Office", "Studio"}));
}

TEST_F(SyncExchangeTest, ABurstOfFolderEventsGivesOnePullOneSecondAfterTheLastBatch) {
  enable({&a, &b});
  std::vector<double> pulls;
  b.fs.before = [&](const std::string& op, const std::string& p) {
    if (op == "list" && p == folder) pulls.push_back(clock.elapsed());
  };
  for (int i = 0; i < 5; ++i) {
    std::ofstream(folder + "/notes-" + std::to_string(i) + ".txt") << i;
    loop.runFor(0.2);
  }
  const double last = clock.elapsed() - 0.2;
  loop.runFor(30);
  // The watcher reports the last events at most one quiet time late; the pull follows that report by the
  // debounce.
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_GE(pulls[0], last + SyncCoordinator::debounceSeconds);
  EXPECT_LE(pulls[0], last + SyncCoordinator::debounceSeconds + DirectoryWatcher::coalesceSeconds);
}

TEST_F(SyncExchangeTest, ADocumentStillDownloadingIsSkippedUntilItIsCurrent) {
  enable({&a, &b});
  const std::string document = *a.sync.myFileURL();
  b.host.statuses[document] = os::DownloadStatus::notDownloaded;
  const std::size_t reads = b.fs.count("readFile", document);
  a.remember(kEditor);
  loop.runFor(3);

  const std::string name = path::fileName(document);
  EXPECT_TRUE(log->contains("sync", os::LogLevel::info, "waiting for the sync service to download " + name));
  EXPECT_EQ(b.host.downloadRequests.at(0), document);
  EXPECT_EQ(b.layout(kEditor), nullptr);
  EXPECT_EQ(b.fs.count("readFile", document), reads);
  ASSERT_NE(b.sync.status().asIdle(), nullptr);
  EXPECT_TRUE(idlePeers(b.sync.status()).empty());
  for (const std::string& m : log->messages("sync")) EXPECT_EQ(m.find("skipping unreadable"), std::string::npos);

  // Once the local copy is current, the next poll reads it.
  b.host.statuses.erase(document);
  ASSERT_TRUE(loop.runUntil([&] { return b.layout(kEditor) != nullptr; }, 60));
  EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
}

}  // namespace
}  // namespace tarnhold::app::testing
