#include "tarnhold/app/directory_watcher.h"

#include "../../../core/tests/support/temp_dir.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace tarnhold::app {
namespace {

namespace fs = std::filesystem;

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct DirectoryWatcherTest : ::testing::Test {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::VirtualClock clock;
  os::ManualLoop loop{clock};
  tarnhold::testing::TempDir temp;
  const std::string folder = temp / "Sync";
  DirectoryWatcher watcher{loop};
  int changes = 0;

  void SetUp() override {
    fs::create_directories(folder);
    watcher.onChange = [this] { ++changes; };
  }
  // Runs the loop without moving time, then lets the quiet time after a batch pass; answers how many
  // batches were reported, all of them before time moved.
  int turn() {
    changes = 0;
    loop.runUntilIdle();
    const int atOnce = changes;
    loop.runFor(DirectoryWatcher::coalesceSeconds);
    EXPECT_EQ(changes, atOnce) << "a batch came late";
    return changes;
  }
};

TEST_F(DirectoryWatcherTest, AFolderThatCannotBeOpenedIsLoggedAndNotWatched) {
  std::ofstream(temp / "plain") << "x";
  for (const std::string& path : {temp / "missing", temp / "plain"}) {
    SCOPED_TRACE(path);
    log->clear();
    watcher.start(path);
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_EQ(log->records().size(), 1u);
    const os::LogRecord record = log->records()[0];
    EXPECT_EQ(record.category, "sync");
    EXPECT_EQ(record.level, os::LogLevel::error);
    EXPECT_EQ(record.message(), "could not watch " + path);
    EXPECT_EQ(record.arguments[0].privacy, os::LogPrivacy::privateValue);
  }
}

TEST_F(DirectoryWatcherTest, ChangesOfEntriesAreReportedAndKeepTheWatch) {
  watcher.start(folder);
  ASSERT_TRUE(watcher.isWatching());
  const std::string file = folder + "/layouts-A.json";
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"create", [&] { std::ofstream(file) << "one"; }},
      {"rewrite in place", [&] { std::ofstream(file) << "two"; }},
      {"replace by rename",
       [&] {
         std::ofstream(folder + "/.tmp") << "three";
         fs::rename(folder + "/.tmp", file);
       }},
      {"rename away", [&] { fs::rename(file, folder + "/other.json"); }},
      {"delete", [&] { fs::remove(folder + "/other.json"); }},
      {"make a subfolder", [&] { fs::create_directory(folder + "/sub"); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    EXPECT_EQ(turn(), 1);
    EXPECT_TRUE(watcher.isWatching());
  }
  // Reading an entry changes nothing.
  std::string content;
  std::ofstream(folder + "/read.json") << "x";
  turn();
  std::ifstream(folder + "/read.json") >> content;
  EXPECT_EQ(content, "x");
  EXPECT_EQ(turn(), 0);
}

TEST_F(DirectoryWatcherTest, EventsBetweenTwoTurnsAreOneBatch) {
  watcher.start(folder);
  for (int i = 0; i < 5; ++i) std::ofstream(folder + "/f" + std::to_string(i)) << i;
  EXPECT_EQ(turn(), 1);
}

TEST_F(DirectoryWatcherTest, EventsThatKeepComingMakeOneBatchPerQuietTime) {
  watcher.start(folder);
  std::vector<double> reported;
  watcher.onChange = [&] { reported.push_back(clock.elapsed()); };
  // A log written to every 5 ms for 3 s, then a quiet second.
  const double begin = clock.elapsed();
  for (int i = 0; i < 600; ++i) {
    std::ofstream(folder + "/notes.log", std::ios::app) << "line\n";
    loop.runFor(0.005);
  }
  loop.runFor(1);
  // The first write is reported at once, then one batch after each quiet time, the last writes included.
  ASSERT_EQ(reported.size(), 7u);
  EXPECT_DOUBLE_EQ(reported.front(), begin);
  for (std::size_t i = 1; i < reported.size(); ++i) {
    EXPECT_GE(reported[i] - reported[i - 1], DirectoryWatcher::coalesceSeconds - 1e-9) << i;
  }
  EXPECT_GE(reported.back(), begin + 3.0 - 0.005);
  EXPECT_TRUE(watcher.isWatching());
}

TEST_F(DirectoryWatcherTest, DeletingOrMovingTheFolderIsReportedAndEndsTheWatch) {
  const std::size_t baseline = openDescriptors();
  for (const std::string how : {"delete", "move"}) {
    SCOPED_TRACE(how);
    fs::create_directories(folder);
    watcher.start(folder);
    std::ofstream(folder + "/f") << "x";
    turn();
    if (how == "delete") {
      fs::remove_all(folder);
    } else {
      fs::rename(folder, temp / "Moved");
    }
    EXPECT_EQ(turn(), 1);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(openDescriptors(), baseline);
    // Nothing more arrives, also from the folder in its new place.
    fs::create_directories(folder);
    std::ofstream(folder + "/g") << "x";
    if (fs::exists(temp / "Moved")) std::ofstream(temp / "Moved/g") << "x";
    EXPECT_EQ(turn(), 0);
    fs::remove_all(temp / "Moved");
  }
}

TEST_F(DirectoryWatcherTest, StartingAgainReplacesTheWatchAndStopEndsIt) {
  const std::size_t baseline = openDescriptors();
  watcher.start(folder);
  watcher.start(folder);
  EXPECT_EQ(openDescriptors(), baseline + 1);  // the first descriptor was closed
  std::ofstream(folder + "/f") << "x";
  EXPECT_EQ(turn(), 1);

  watcher.stop();
  EXPECT_FALSE(watcher.isWatching());
  EXPECT_EQ(openDescriptors(), baseline);
  std::ofstream(folder + "/g") << "x";
  EXPECT_EQ(turn(), 0);
  watcher.stop();  // not watching: nothing happens
  EXPECT_FALSE(watcher.isWatching());
  EXPECT_TRUE(log->records().empty());
}

TEST_F(DirectoryWatcherTest, EventsOfAnEarlierWatchAreNotDeliveredAfterAStop) {
  watcher.start(folder);
  std::ofstream(folder + "/f") << "x";
  loop.pollDescriptors(0);  // the batch is queued ...
  watcher.stop();           // ... and the watch ends before it runs
  EXPECT_EQ(turn(), 0);
}

}  // namespace
}  // namespace tarnhold::app
