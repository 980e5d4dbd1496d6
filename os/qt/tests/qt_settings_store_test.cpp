/*
 * Checks QtSettingsStore against real files: values kept across new stores on the same file, a
 * FIFO where the file should be, writes that fail and are logged, and the default path under
 * XDG_CONFIG_HOME. Each test gets its own folder from mkdtemp in SetUp, which TearDown removes;
 * file() names Tarnhold/Tarnhold.conf inside it. The problems the store reports are read back
 * through a RecordingLogSink, under the "store" category.
 */
#include "tarnhold/os/qt/qt_settings_store.h"

#include "qt_test_support.h"
#include "tarnhold/os/recording_log_sink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnhold::os {
namespace {

namespace fs = std::filesystem;

struct QtSettingsStoreTest : ::testing::Test {
  static void SetUpTestSuite() { testApplication(); }
  fs::path dir;
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the array must be writable and holds the created
    // path afterwards.
    char pattern[] = "/tmp/tarnhold-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file() const { return (dir / "Tarnhold" / "Tarnhold.conf").string(); }
};

TEST_F(QtSettingsStoreTest, ValuesSurviveANewStoreOnTheSameFile) {
  {
    QtSettingsStore s(file());
    EXPECT_FALSE(s.boolValue("hasShownWelcome"));
    s.setBool("hasShownWelcome", true);
    s.setBool("syncEnabled", false);
    s.setString("syncFolderPath", "/home/u/Sync Folder/Tarnhold");
    EXPECT_TRUE(s.setString("syncMachineID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    s.setString("group-ABC", "{\"keyCode\":12,\"modifiers\":768}");
  }
  EXPECT_TRUE(fs::exists(file()));
  QtSettingsStore again(file());
  EXPECT_EQ(again.boolValue("hasShownWelcome"), true);
  EXPECT_EQ(again.boolValue("syncEnabled"), false);
  EXPECT_EQ(again.stringValue("syncFolderPath"), "/home/u/Sync Folder/Tarnhold");
  EXPECT_EQ(again.stringValue("syncMachineID"), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(again.stringValue("group-ABC"), "{\"keyCode\":12,\"modifiers\":768}");
  // A string that is not a boolean reads as no value at all.
  EXPECT_FALSE(again.boolValue("syncMachineID"));
  again.remove("syncMachineID");
  QtSettingsStore third(file());
  // A third store shows that the removal was written too.
  EXPECT_FALSE(third.stringValue("syncMachineID"));
}

// A pipe (or a device) where the file should be would block every read: it is reported, never opened, and the
// settings work for this run only. A pipe put there while the program runs is noticed before the next write.
TEST_F(QtSettingsStoreTest, SomethingOtherThanAFileIsReportedAndNeverBlocks) {
  fs::create_directories(dir / "Tarnhold");
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "there at start" : "put there later");
    // Clears the FIFO left by the first round.
    fs::remove(file());
    auto log = std::make_shared<RecordingLogSink>();
    ScopedLogSink scoped(log);
    std::unique_ptr<QtSettingsStore> s;
    if (!atStart) {
      s = std::make_unique<QtSettingsStore>(file());
      s->setBool("hasShownWelcome", true);
      // The real file must go so that mkfifo can create the pipe at the same path.
      fs::remove(file());
    }
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    if (atStart) s = std::make_unique<QtSettingsStore>(file());
    // False: not written to disk, yet the value is still kept in memory.
    EXPECT_FALSE(s->setString("syncMachineID", "A")) << "kept for this run only";
    EXPECT_EQ(s->stringValue("syncMachineID"), "A");
    // In the "at start" round nothing was set before, so there is no value.
    EXPECT_EQ(s->boolValue("hasShownWelcome"), atStart ? std::nullopt : std::optional<bool>(true))
        << "what was set before is kept";
    s->remove("syncMachineID");
    EXPECT_FALSE(s->stringValue("syncMachineID"));
    EXPECT_TRUE(fs::is_fifo(file())) << "left as it is";
    // Exactly one message in each round, although setString and remove both touch the file.
    EXPECT_EQ(log->messages("store"),
              std::vector<std::string>{"the settings file is not a regular file; settings last until Tarnhold "
                                       "quits: " +
                                       file()});
  }
}

TEST_F(QtSettingsStoreTest, AChangeThatCannotBeWrittenIsLogged) {
  auto log = std::make_shared<RecordingLogSink>();
  ScopedLogSink scope(log);
  {
    QtSettingsStore fine(file());
    fine.setString("syncMachineID", "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  }
  EXPECT_TRUE(log->records().empty());

  // A file where the settings folder should be: nothing can be written there, whoever runs the test.
  std::ofstream(dir / "blocked") << "x";
  const std::string unwritable = (dir / "blocked" / "Tarnhold.conf").string();
  QtSettingsStore store(unwritable);
  EXPECT_FALSE(store.setString("syncMachineID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  EXPECT_FALSE(store.setBool("hasShownWelcome", true));
  store.remove("syncEnabled");
  const std::vector<std::string> logged = log->messages("store");
  // One message each for setString, setBool and remove; the middle one is not checked word for
  // word.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "could not write syncMachineID to " + unwritable + ": the file cannot be written");
  EXPECT_EQ(logged[2], "could not write syncEnabled to " + unwritable + ": the file cannot be written");
  EXPECT_EQ(log->records()[0].level, LogLevel::error);
  // The path is shown as <private> once the message is redacted.
  EXPECT_EQ(log->records()[0].redactedMessage(),
            "could not write syncMachineID to <private>: the file cannot be written");
}

TEST_F(QtSettingsStoreTest, DefaultPathFollowsTheConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which can invalidate the pointer getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(QtSettingsStore::defaultPath(), (dir / "Tarnhold" / "Tarnhold.conf").string());
  // Puts the variable back as it was, so later tests are not affected.
  if (old != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace tarnhold::os
