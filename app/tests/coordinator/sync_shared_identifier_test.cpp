// Another computer or home that uses this machine's identifier (a cloned computer, a copied home) writes the
// document of this machine's name: this machine says so and never publishes over it.

#include "sync_world.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SharedIdentifierTest : TwoMachinesTest {
  const std::string inUseLine =
      "%{public}s in the sync folder holds what this computer did not write there: another "
      "computer or home uses this computer's identifier %{public}s; this computer does not "
      "publish over it until it has an identifier of its own";

  void SetUp() override {
    a.sync.enable(folder);
    b.sync.enable(folder);
    a.remember("org.example.Editor");
    loop.runFor(10);
  }

  // The document of `m`'s name as another computer or home with its identifier publishes it: whole, by a
  // rename, holding a group of its own.
  std::string publishAsAnother(const Machine& m) {
    const LayoutGroup theirs(Uuid::random(), "Theirs", {}, false, {}, m.machineID, clock.wallNow());
    const std::string bytes = SyncDocument(1, m.machineID, "Clone", clock.wallNow(), {}, {theirs}, {}).encodeBytes();
    const std::string incoming = folder + "/.incoming";
    std::ofstream(incoming, std::ios::binary) << bytes;
    fs::rename(incoming, *m.sync.myFileURL());
    return bytes;
  }

  std::size_t inUseReports() const {
    const std::vector<os::LogRecord> records = log->records();
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const os::LogRecord& r) { return r.format == inUseLine; }));
  }
};

TEST_F(SharedIdentifierTest, ADocumentOfThisMachinesNameWrittenElsewhereIsReportedAndNeverOverwritten) {
  const std::string mine = *a.sync.myFileURL();
  const std::string theirs = publishAsAnother(a);
  loop.runFor(5);  // the folder event's pull

  EXPECT_EQ(a.sync.status(), SyncStatus::identifierInUse());
  EXPECT_EQ(std::get<SyncStatus::Error>(SyncStatus::identifierInUse().value).message,
            "Another computer or home uses this computer's sync identifier; this computer's changes are not sent.");
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            SyncDocument::fileName(a.machineID) +
                                " in the sync folder holds what this computer did not write there: another computer "
                                "or home uses this computer's identifier " +
                                a.machineID +
                                "; this computer does not publish over it until it has an identifier of its own"));

  // Saves, "Sync Now" and ten minutes of polls: their document stays as they wrote it, nothing of it comes in,
  // and the log says it once.
  const std::size_t publishes = a.publishes(folder);
  a.remember("org.example.Mail");
  loop.runFor(5);
  a.sync.publishNow();
  a.sync.pull();
  loop.runFor(600);
  EXPECT_EQ(contents(mine), theirs);
  EXPECT_EQ(a.publishes(folder), publishes);
  EXPECT_TRUE(a.layouts.file().groups.empty());
  EXPECT_EQ(a.sync.status(), SyncStatus::identifierInUse());
  EXPECT_EQ(inUseReports(), 1u);

  // The other machines' changes still come in.
  b.remember("org.example.Notes");
  ASSERT_TRUE(loop.runUntil([&] { return a.layout("org.example.Notes") != nullptr; }, 10));
  EXPECT_EQ(a.sync.status(), SyncStatus::identifierInUse());

  // Removing "this computer's file" leaves theirs.
  a.sync.removeMyFile();
  EXPECT_EQ(contents(mine), theirs);
  EXPECT_TRUE(log->contains(
      "sync", os::LogLevel::info,
      "left " + SyncDocument::fileName(a.machineID) + " in the sync folder: another computer or home wrote it"));

  // Once their document is gone, this machine's takes its place.
  a.sync.enable(folder);
  EXPECT_EQ(inUseReports(), 2u);
  fs::remove(mine);
  loop.runFor(5);
  EXPECT_EQ(SyncDocument::decodeBytes(contents(mine)).machineName, "Studio");
  EXPECT_EQ(idlePeers(a.sync.status()), std::vector<std::string>{"Office"});
  EXPECT_TRUE(log->contains("sync", os::LogLevel::info,
                            SyncDocument::fileName(a.machineID) +
                                " in the sync folder no longer holds another's document; this computer publishes "
                                "again"));
}

// What this machine wrote is known across starts: a start finds its own document as it left it (also after a
// publish that failed, or a stop before the write), or another's.
TEST_F(SharedIdentifierTest, ARestartTellsItsOwnDocumentFromAnothers) {
  struct Case {
    const char* name;
    std::function<void()> before;  // while the first run is still on
    bool kept;                     // the record of what it wrote survives the restart
    bool anothers;
  };
  const Case cases[] = {
      {"as it left it", [] {}, true, false},
      {"after a publish that failed",
       [&] {
         a.fs.fail("writeFile", folder);
         a.remember("org.example.Mail");
         loop.runFor(5);
         ASSERT_NE(a.sync.status().asError(), nullptr);
         a.fs.heal();
       },
       true, false},
      {"written by another", [&] { publishAsAnother(a); }, true, true},
      // An earlier version kept no record: what stands there is taken for this machine's.
      {"written by another, with no record kept", [&] { publishAsAnother(a); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    a.sync.disable();
    const std::string before = contents(*a.sync.myFileURL());
    log->clear();
    {
      Machine again("Studio", clock, loop, [&](os::MemorySettingsStore& s) {
        s.setString(SyncIdentity::kSettingsKey, a.machineID);
        if (c.kept)
          s.setString(SyncCoordinator::kPublishedKey, *a.settings.stringValue(SyncCoordinator::kPublishedKey));
        s.setBool(SyncCoordinator::kEnabledKey, true);
        s.setString(SyncCoordinator::kFolderPathKey, folder);
      });
      ASSERT_EQ(again.machineID, a.machineID);
      again.sync.start();
      loop.runFor(5);
      EXPECT_EQ(again.sync.status() == SyncStatus::identifierInUse(), c.anothers);
      EXPECT_EQ(inUseReports(), c.anothers ? 1u : 0u);
      EXPECT_EQ(again.publishes(folder) > 0, !c.anothers);
      if (c.anothers) {
        EXPECT_EQ(contents(*a.sync.myFileURL()), before);
      }
      again.sync.disable();
    }
    // The first run goes on with its own document in place.
    fs::remove(*a.sync.myFileURL());
    a.sync.enable(folder);
    loop.runFor(5);
    ASSERT_TRUE(a.sync.status().asIdle());
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
