// The poll at idle: a peer's document that did not change is not read again, and the merge and its save are
// skipped only while they would give the same file: a changed layouts file or a tombstone reaching its
// lifetime makes the merge run again.

#include "sync_world.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_merge.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarnhold::app::testing {
namespace {

struct SyncPollTest : TwoMachinesTest {
  void SetUp() override {
    a.sync.enable(folder);
    b.sync.enable(folder);
    loop.runFor(10);
  }

  std::string aDocument() const { return *a.sync.myFileURL(); }
  std::size_t readsOfA() const { return b.fs.count("readFile", aDocument()); }
  // Remembers on machine a and lets its publish run.
  void rememberOnA(const std::string& bundleID, double width = 800) {
    a.remember(bundleID, width);
    loop.runFor(5);
  }
};

TEST_F(SyncPollTest, AnUnchangedDocumentIsNotReadAgainAndARewrittenOneIs) {
  rememberOnA("org.example.Editor");
  b.sync.pull();
  ASSERT_NE(b.layout("org.example.Editor"), nullptr);
  const std::size_t reads = readsOfA();
  const std::size_t saves = b.saves();

  for (int poll = 0; poll < 3; ++poll) {
    clock.advance(SyncCoordinator::pollSeconds);
    b.sync.pull();
  }
  EXPECT_EQ(readsOfA(), reads);
  EXPECT_EQ(b.saves(), saves);
  ASSERT_NE(b.sync.status().asIdle(), nullptr);
  EXPECT_EQ(b.sync.status().asIdle()->peers, std::vector<std::string>{"Studio"});

  rememberOnA("org.example.Editor", 1024);
  b.sync.pull();
  EXPECT_EQ(readsOfA(), reads + 1);
  ASSERT_NE(b.layout("org.example.Editor"), nullptr);
  EXPECT_EQ(b.layout("org.example.Editor")->windows[0].width, 1024);
  EXPECT_EQ(b.saves(), saves + 1);
}

TEST_F(SyncPollTest, ALayoutsFileChangedSinceTheLastMergeIsMergedAgain) {
  rememberOnA("org.example.Editor");
  b.sync.pull();
  ASSERT_NE(b.layout("org.example.Editor"), nullptr);
  const std::size_t reads = readsOfA();
  const std::size_t saves = b.saves();

  // As an import does: the file in memory loses the layout without leaving a tombstone.
  b.layouts.setFile(LayoutFile::empty());
  b.sync.pull();
  EXPECT_EQ(readsOfA(), reads);
  ASSERT_NE(b.layout("org.example.Editor"), nullptr);
  EXPECT_EQ(b.saves(), saves + 1);
  EXPECT_EQ(b.onDisk(), b.layouts.file());
}

TEST_F(SyncPollTest, ATombstoneReachingItsLifetimeLeavesTheFileThoughNothingElseChanged) {
  rememberOnA("org.example.Editor");
  b.remember("org.example.Notes");
  b.forget("org.example.Notes");
  b.sync.pull();
  ASSERT_EQ(b.layouts.file().tombstones.size(), 1u);
  const std::size_t saves = b.saves();

  clock.stepWallClock(std::chrono::hours(24 * 89));
  b.sync.pull();
  EXPECT_EQ(b.layouts.file().tombstones.size(), 1u);
  EXPECT_EQ(b.saves(), saves);

  // Its lifetime is over once more than 90 days have passed since the deletion.
  clock.stepWallClock(std::chrono::hours(24) + std::chrono::seconds(1));
  b.sync.pull();
  EXPECT_TRUE(b.layouts.file().tombstones.empty());
  EXPECT_EQ(b.saves(), saves + 1);
  EXPECT_TRUE(b.onDisk().tombstones.empty());
  EXPECT_NE(b.layout("org.example.Editor"), nullptr);
}

TEST_F(SyncPollTest, ARemovedDocumentLeavesTheNextMerge) {
  rememberOnA("org.example.Editor");
  b.sync.pull();
  ASSERT_EQ(b.sync.status().asIdle()->peers, std::vector<std::string>{"Studio"});

  a.sync.removeMyFile();
  b.sync.pull();
  ASSERT_NE(b.sync.status().asIdle(), nullptr);
  EXPECT_TRUE(b.sync.status().asIdle()->peers.empty());
  // The layout stays: a peer leaving deletes nothing.
  EXPECT_NE(b.layout("org.example.Editor"), nullptr);
}

}  // namespace
}  // namespace tarnhold::app::testing
