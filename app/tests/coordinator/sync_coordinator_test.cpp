// One machine's sync coordinator on virtual time: turning sync on and off, the default folder, stamping,
// the debounced publish, the own-write window, the poll, publish failures and removing the document.

#include "sync_world.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& p, const std::string& content = "x") {
  std::ofstream(p) << content;
}

const os::LogRecord* findLog(const os::RecordingLogSink& log, std::string_view format) {
  static std::vector<os::LogRecord> kept;
  kept = log.records();
  for (const auto& r : kept) {
    if (r.format == format) return &r;
  }
  return nullptr;
}

struct SyncCoordinatorTest : ::testing::Test, SyncWorld {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>("Studio", clock, loop);
  Machine& mac = *machine;

  std::string docPath() const { return *mac.sync.myFileURL(); }
  SyncDocument published() { return SyncDocument::decodeBytes(mac.fs.readFile(docPath(), 1 << 20)); }
  // Turns sync on and lets the publish that its persist scheduled run out.
  void enableAndSettle() {
    mac.sync.enable(folder);
    loop.runFor(5);
  }
};

TEST_F(SyncCoordinatorTest, ANewCoordinatorReadsItsSettingsAndTouchesNothing) {
  Machine fresh("Studio", clock, loop, [&](os::MemorySettingsStore& s) {
    s.setBool("syncEnabled", true);
    s.setString("syncFolderPath", folder);
  });
  EXPECT_TRUE(fresh.sync.enabled());
  EXPECT_EQ(fresh.sync.folderURL(), folder);
  EXPECT_EQ(fresh.sync.status(), SyncStatus::off());
  EXPECT_EQ(fresh.sync.myFileURL(), folder + "/layouts-" + fresh.machineID + ".json");
  EXPECT_TRUE(fresh.fs.calls.empty());
  EXPECT_FALSE(fresh.sync.watcher().isWatching());
  EXPECT_TRUE(loop.timers().empty());

  EXPECT_FALSE(mac.sync.enabled());
  EXPECT_EQ(mac.sync.folderURL(), std::nullopt);
  EXPECT_EQ(mac.sync.myFileURL(), std::nullopt);
}

TEST_F(SyncCoordinatorTest, StartWithoutAFolderDoesNothing) {
  // A stored path that the folder chooser could not have given names no folder either: a relative one would
  // publish into the working folder.
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("Sync"),
        std::optional<std::string>("./Sync"), std::optional<std::string>("~/Sync")}) {
    SCOPED_TRACE(stored.value_or("<none>"));
    Machine m("Studio", clock, loop, [&stored](os::MemorySettingsStore& s) {
      s.setBool("syncEnabled", true);
      if (stored) s.setString("syncFolderPath", *stored);
    });
    EXPECT_EQ(m.sync.folderURL(), std::nullopt);
    EXPECT_EQ(m.sync.myFileURL(), std::nullopt);
    m.sync.start();
    loop.runFor(120);
    EXPECT_TRUE(m.sync.enabled());
    EXPECT_EQ(m.sync.status(), SyncStatus::off());
    EXPECT_TRUE(m.fs.calls.empty());
    EXPECT_TRUE(loop.timers().empty());
  }
}

TEST_F(SyncCoordinatorTest, StartStampsUnownedItemsPersistsWatchesPublishesAndPulls) {
  fs::create_directories(folder);
  Machine m("Studio", clock, loop, [&](os::MemorySettingsStore& s) {
    s.setBool("syncEnabled", true);
    s.setString("syncFolderPath", folder);
  });
  // As loaded from an older file: a layout and a group that nobody owns yet.
  clock.advance(100);
  const Date layoutSaved = clock.wallNow();
  m.remember("org.example.Editor");
  LayoutFile file = m.layouts.file();
  file.configurations[0].apps["org.example.Editor"].machineID.reset();
  file.groups.emplace_back(Uuid::random(), "Work", std::vector<std::string>{"org.example.Editor"}, false);
  m.layouts.current = file;
  m.layouts.lastPersistedFile = file;
  clock.advance(50);

  m.sync.start();
  const LayoutFile& stamped = m.layouts.file();
  ASSERT_EQ(stamped.configurations.size(), 1u);
  ASSERT_EQ(stamped.groups.size(), 1u);
  EXPECT_EQ(stamped.configurations[0].apps.at("org.example.Editor").machineID, m.machineID);
  EXPECT_EQ(stamped.configurations[0].apps.at("org.example.Editor").savedAt, layoutSaved);
  EXPECT_EQ(stamped.groups[0].machineID, m.machineID);
  EXPECT_EQ(stamped.groups[0].updatedAt, clock.wallNow());
  EXPECT_EQ(m.layouts.lastPersistedFile, stamped);
  const LayoutFile disk = m.onDisk();
  ASSERT_EQ(disk.groups.size(), 1u);
  EXPECT_EQ(disk.groups[0].machineID, m.machineID);

  const SyncDocument doc = SyncDocument::decodeBytes(m.fs.readFile(*m.sync.myFileURL(), 1 << 20));
  EXPECT_EQ(doc.machineName, "Studio");
  ASSERT_EQ(doc.configurations.size(), 1u);
  EXPECT_EQ(doc.groups.size(), 1u);
  EXPECT_TRUE(m.sync.watcher().isWatching());
  ASSERT_EQ(loop.timers().size(), 1u);
  EXPECT_EQ(loop.timers()[0].intervalSeconds, 60.0);
  EXPECT_EQ(loop.timers()[0].toleranceSeconds, 10.0);
  EXPECT_EQ(m.sync.status(), SyncStatus::idle(clock.wallNow(), {}));
}

TEST_F(SyncCoordinatorTest, EnableCreatesTheFolderStoresTheChoiceAndPublishes) {
  const std::string nested = shared / "a/b/Sync";
  int announcements = 0;
  mac.sync.onChange = [&] { ++announcements; };
  mac.sync.enable(nested);

  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(mac.settings.boolValue("syncEnabled"), true);
  EXPECT_EQ(mac.settings.stringValue("syncFolderPath"), nested);
  EXPECT_TRUE(mac.sync.enabled());
  EXPECT_EQ(mac.sync.folderURL(), nested);
  EXPECT_GE(announcements, 2);  // enabled and folder, then the status
  EXPECT_EQ(mac.sync.status(), SyncStatus::idle(clock.wallNow(), {}));
  // The document and nothing else: the temporary file was renamed into place.
  EXPECT_EQ(entries(nested), std::vector<std::string>{"layouts-" + mac.machineID + ".json"});
  EXPECT_TRUE(mac.sync.watcher().isWatching());

  const os::LogRecord* enabled = findLog(*log, "sync enabled at %{private}s");
  ASSERT_NE(enabled, nullptr);
  EXPECT_EQ(enabled->arguments[0].privacy, os::LogPrivacy::privateValue);
  EXPECT_EQ(enabled->message(), "sync enabled at " + nested);
  EXPECT_TRUE(log->contains("sync", os::LogLevel::info, "published 0 configurations, 0 groups, 0 tombstones"));
}

TEST_F(SyncCoordinatorTest, EnableOnAFolderThatCannotBeMadeThrowsAndChangesNothing) {
  touch(shared / "plain-file");
  for (const std::string& bad : {shared / "plain-file/Sync", std::string("relative/Sync"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(mac.sync.enable(bad), FileError);
    EXPECT_FALSE(mac.settings.contains("syncEnabled"));
    EXPECT_FALSE(mac.settings.contains("syncFolderPath"));
    EXPECT_FALSE(mac.sync.enabled());
    EXPECT_EQ(mac.sync.folderURL(), std::nullopt);
    EXPECT_FALSE(mac.sync.watcher().isWatching());
    EXPECT_TRUE(loop.timers().empty());
    EXPECT_EQ(mac.saves(), 0u);
  }
}

TEST_F(SyncCoordinatorTest, EnablingAnotherFolderMovesTheWatchAndLeavesTheOldDocument) {
  enableAndSettle();
  const std::string old = docPath();
  const std::string other = shared / "Other";
  mac.sync.enable(other);
  EXPECT_TRUE(fs::exists(old));
  EXPECT_TRUE(fs::exists(docPath()));
  EXPECT_EQ(path::folder(docPath()), other);
  EXPECT_EQ(loop.timers().size(), 1u);
  loop.runFor(5);

  // Events in the old folder no longer lead to pulls; events in the new one do.
  const std::size_t pulls = mac.pulls(other);
  touch(folder + "/notes.txt");
  loop.runFor(3);
  EXPECT_EQ(mac.pulls(other), pulls);
  touch(other + "/notes.txt");
  loop.runFor(3);
  EXPECT_EQ(mac.pulls(other), pulls + 1);
}

TEST_F(SyncCoordinatorTest, DisableStopsEverythingAndKeepsTheFolder) {
  enableAndSettle();
  mac.sync.schedulePublish();
  mac.sync.schedulePull();
  const std::size_t publishes = mac.publishes(folder);
  const std::size_t pulls = mac.pulls(folder);

  mac.sync.disable();
  EXPECT_FALSE(mac.sync.enabled());
  EXPECT_EQ(mac.sync.status(), SyncStatus::off());
  EXPECT_EQ(mac.sync.folderURL(), folder);
  EXPECT_EQ(mac.settings.boolValue("syncEnabled"), false);
  EXPECT_EQ(mac.settings.stringValue("syncFolderPath"), folder);
  EXPECT_FALSE(mac.sync.watcher().isWatching());
  EXPECT_TRUE(loop.timers().empty());
  EXPECT_TRUE(fs::exists(docPath()));
  EXPECT_TRUE(log->contains("sync", os::LogLevel::info, "sync disabled"));

  // Nothing scheduled before runs, and nothing new can be scheduled or run.
  mac.sync.schedulePublish();
  mac.sync.schedulePull();
  mac.sync.publishNow();
  mac.sync.pull();
  touch(folder + "/notes.txt");
  loop.runFor(300);
  EXPECT_EQ(mac.publishes(folder), publishes);
  EXPECT_EQ(mac.pulls(folder), pulls);
  EXPECT_EQ(mac.sync.status(), SyncStatus::off());
}

TEST_F(SyncCoordinatorTest, ABurstOfSavesGivesOnePublishOneSecondAfterTheLast) {
  enableAndSettle();
  std::vector<double> writes;
  mac.fs.before = [&](const std::string& op, const std::string& p) {
    if (op == "writeFile" && path::folder(p) == folder) writes.push_back(clock.elapsed());
  };
  const double first = clock.elapsed();
  for (int i = 0; i < 5; ++i) {
    mac.sync.schedulePublish();
    loop.runFor(0.2);
  }
  loop.runFor(10);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_DOUBLE_EQ(writes[0], first + 0.8 + 1.0);
}

TEST_F(SyncCoordinatorTest, APublishHeldBackIsWrittenAtOnceAsTheProgramQuitsAndOnlyOnce) {
  enableAndSettle();
  std::size_t writes = 0;
  mac.fs.before = [&](const std::string& op, const std::string& p) {
    if (op == "writeFile" && path::folder(p) == folder) ++writes;
  };
  mac.sync.publishPending();
  EXPECT_EQ(writes, 0u);  // nothing waits

  // Remembering persists, which holds a publish back for the debounce.
  mac.remember("org.example.Editor");
  EXPECT_EQ(writes, 0u);
  mac.sync.publishPending();
  EXPECT_EQ(writes, 1u);
  ASSERT_EQ(published().configurations.size(), 1u);
  EXPECT_TRUE(published().configurations[0].apps.count("org.example.Editor"));
  // The publish it stood in for does not come again.
  loop.runFor(10);
  mac.sync.publishPending();
  EXPECT_EQ(writes, 1u);
}

TEST_F(SyncCoordinatorTest, FolderEventsWithinTheOwnWriteWindowAreDropped) {
  struct Case {
    double after;  // seconds after the publish
    bool pulls;
  };
  for (const Case c : {Case{0.0, false}, Case{1.4, false}, Case{1.5, true}, Case{3.0, true}}) {
    SCOPED_TRACE(c.after);
    enableAndSettle();
    mac.sync.publishNow();
    loop.runFor(c.after);
    const std::size_t pulls = mac.pulls(folder);
    touch(folder + "/notes.txt");
    loop.runFor(1.0);
    EXPECT_EQ(mac.pulls(folder), pulls + (c.pulls ? 1 : 0));
    loop.runFor(5);
  }
}

TEST_F(SyncCoordinatorTest, TheOwnWriteWindowIsMeasuredOnTheMonotonicClock) {
  enableAndSettle();
  mac.sync.publishNow();
  // The wall clock steps back an hour just after the publish: a window measured on it would drop every
  // folder event for an hour.
  clock.stepWallClock(-std::chrono::hours(1));
  loop.runFor(2);
  std::size_t pulls = mac.pulls(folder);
  touch(folder + "/notes.txt");
  loop.runFor(1);
  EXPECT_EQ(mac.pulls(folder), pulls + 1);

  // A step forward right after a publish does not end the window early.
  loop.runFor(5);
  mac.sync.publishNow();
  clock.stepWallClock(std::chrono::hours(2));
  pulls = mac.pulls(folder);
  touch(folder + "/other.txt");
  loop.runFor(3);
  EXPECT_EQ(mac.pulls(folder), pulls);
}

TEST_F(SyncCoordinatorTest, AFolderEventBeforeAnySuccessfulPublishSchedulesAPull) {
  mac.fs.fail("move", folder);
  mac.sync.enable(folder);
  loop.runFor(5);  // the scheduled publish fails too
  const std::size_t pulls = mac.pulls(folder);
  touch(folder + "/notes.txt");
  loop.runFor(1);
  EXPECT_EQ(mac.pulls(folder), pulls + 1);
}

TEST_F(SyncCoordinatorTest, AFileWrittenEveryFewMillisecondsStillLetsPullsRunAndBringPeersChanges) {
  enableAndSettle();
  std::vector<double> pulls;
  mac.fs.before = [&](const std::string& op, const std::string& p) {
    if (op == "list" && p == folder) pulls.push_back(clock.elapsed());
  };
  // Another machine's document, placed in one step five seconds into twenty of a log written every 5 ms.
  LayoutFile theirs = LayoutFile::empty();
  theirs.configurations.emplace_back(std::vector<DisplayInfo>{testDisplay()});
  AppLayout mail;
  mail.appName = "Mail";
  mail.savedAt = clock.wallNow();
  mail.machineID = "PEER";
  theirs.configurations[0].apps["org.example.Mail"] = mail;
  const std::string peerBytes = SyncDocument::make(theirs, "PEER", "Laptop", clock.wallNow()).encodeBytes();
  const double begin = clock.elapsed();
  std::optional<double> peerWritten, peerMerged;
  for (int tick = 0; tick < 4000; ++tick) {
    std::ofstream(folder + "/notes.log", std::ios::app) << "line\n";
    if (tick == 1000) {
      touch(folder + "/.peer.tmp", peerBytes);
      fs::rename(folder + "/.peer.tmp", folder + "/layouts-PEER.json");
      peerWritten = clock.elapsed();
    }
    loop.runFor(0.005);
    if (!peerMerged && mac.layout("org.example.Mail") != nullptr) peerMerged = clock.elapsed();
  }
  // Well before the 60 s poll: pulls keep running, never closer than the watcher's quiet time, and the
  // document came in soon after it was placed.
  EXPECT_GE(pulls.size(), 6u);
  EXPECT_LE(pulls.size(), 20u);
  for (std::size_t i = 1; i < pulls.size(); ++i) {
    EXPECT_GE(pulls[i] - pulls[i - 1], DirectoryWatcher::coalesceSeconds - 1e-9) << i;
  }
  ASSERT_FALSE(pulls.empty());
  EXPECT_LT(pulls.front(), begin + SyncCoordinator::maxPullDelaySeconds + 0.01);
  ASSERT_TRUE(peerMerged.has_value());
  EXPECT_LE(*peerMerged - *peerWritten, SyncCoordinator::maxPullDelaySeconds + DirectoryWatcher::coalesceSeconds);
}

TEST_F(SyncCoordinatorTest, ThePollPullsEverySixtySeconds) {
  mac.sync.enable(folder);
  const double armed = clock.elapsed();
  std::vector<double> pulls;
  mac.fs.before = [&](const std::string& op, const std::string& p) {
    if (op == "list" && p == folder) pulls.push_back(clock.elapsed());
  };
  loop.runFor(185);
  EXPECT_EQ(pulls, (std::vector<double>{armed + 60, armed + 120, armed + 180}));
}

TEST_F(SyncCoordinatorTest, AFailedPublishStaysTheStatusUntilAPublishSucceedsAndAPullEnds) {
  enableAndSettle();
  mac.fs.fail("move", folder);
  mac.sync.publishNow();
  const auto* error = mac.sync.status().asError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.rfind("Couldn't write to the sync folder: Couldn't move \".layouts-", 0), 0u)
      << error->message;
  EXPECT_NE(error->message.find("No space left on device"), std::string::npos);
  const os::LogRecord* logged = findLog(*log, "publish failed: %{public}s");
  ASSERT_NE(logged, nullptr);
  EXPECT_EQ(logged->level, os::LogLevel::error);
  EXPECT_EQ("Couldn't write to the sync folder: " + logged->message().substr(16), error->message);
  // No temporary file is left in the shared folder.
  EXPECT_EQ(entries(folder), std::vector<std::string>{"layouts-" + mac.machineID + ".json"});

  // "Sync Now" publishes and pulls at once: the pull must not report the failed publish as success.
  mac.sync.publishNow();
  const SyncStatus failed = mac.sync.status();
  mac.sync.pull();
  EXPECT_EQ(mac.sync.status(), failed);
  // Each poll tries the publish again; while it fails, so does the status.
  const std::size_t tried = mac.publishes(folder);
  loop.runFor(61);
  EXPECT_GT(mac.publishes(folder), tried);
  ASSERT_NE(mac.sync.status().asError(), nullptr);
  EXPECT_TRUE(mac.sync.status().asError()->message.starts_with("Couldn't write to the sync folder: "));

  // A successful publish leaves the error in place; the next pull ends it.
  mac.fs.heal();
  const SyncStatus stillFailed = mac.sync.status();
  mac.sync.publishNow();
  EXPECT_EQ(mac.sync.status(), stillFailed);
  mac.sync.pull();
  EXPECT_EQ(mac.sync.status(), SyncStatus::idle(clock.wallNow(), {}));
}

TEST_F(SyncCoordinatorTest, TheDocumentCarriesTheHostNameOrThisComputer) {
  enableAndSettle();
  EXPECT_EQ(published().machineName, "Studio");
  for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
    mac.host.name = none;
    mac.sync.publishNow();
    EXPECT_EQ(published().machineName, "This computer");
    EXPECT_EQ(published().machineID, mac.machineID);
  }
}

TEST_F(SyncCoordinatorTest, ThePublishLogCountsTheDocumentNotTheFile) {
  enableAndSettle();
  mac.remember("org.example.Editor");
  mac.remember("org.example.Mail");
  mac.forget("org.example.Mail");
  // A layout another machine owns stays out of this machine's document.
  LayoutFile file = mac.layouts.file();
  AppLayout theirs = file.configurations[0].apps.at("org.example.Editor");
  theirs.machineID = "OTHER";
  file.configurations[0].apps["org.example.Browser"] = theirs;
  mac.layouts.installMerged(file);
  log->clear();
  mac.sync.publishNow();
  EXPECT_EQ(log->messages("sync"), std::vector<std::string>{"published 1 configuration, 0 groups, 1 tombstone"});
  const SyncDocument document = published();
  ASSERT_EQ(document.configurations.size(), 1u);
  EXPECT_EQ(document.configurations[0].apps.size(), 1u);
}

TEST_F(SyncCoordinatorTest, RemoveMyFileTurnsSyncOffAndDeletesTheDocument) {
  enableAndSettle();
  ASSERT_TRUE(fs::exists(docPath()));
  mac.sync.removeMyFile();
  EXPECT_FALSE(fs::exists(docPath()));
  EXPECT_FALSE(mac.sync.enabled());
  EXPECT_EQ(mac.sync.status(), SyncStatus::off());
  EXPECT_EQ(mac.sync.folderURL(), folder);
  EXPECT_TRUE(mac.layouts.file().tombstones.empty());
  // Nothing left to remove: no error.
  EXPECT_NO_THROW(mac.sync.removeMyFile());

  // A removal that fails is thrown, and sync is off all the same.
  mac.sync.enable(folder);
  mac.fs.fail("remove", folder, EACCES);
  EXPECT_THROW(mac.sync.removeMyFile(), FileError);
  EXPECT_FALSE(mac.sync.enabled());
  EXPECT_TRUE(fs::exists(docPath()));
}

TEST_F(SyncCoordinatorTest, PullDoesNothingWhileSyncIsOff) {
  mac.sync.pull();
  EXPECT_EQ(mac.sync.status(), SyncStatus::off());
  EXPECT_TRUE(mac.fs.calls.empty());
}

TEST_F(SyncCoordinatorTest, AReleasedCoordinatorLeavesNothingThatRuns) {
  mac.sync.enable(folder);
  mac.sync.schedulePublish();
  mac.sync.schedulePull();
  machine.reset();
  touch(folder + "/notes.txt");
  loop.runFor(300);  // would crash under the sanitizers if a block reached the released coordinator
  SUCCEED();
}

}  // namespace
}  // namespace tarnhold::app::testing
