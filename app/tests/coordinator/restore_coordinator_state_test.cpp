// Loading the layouts file, persisting it, and the lookups every restore shares.

#include "coordinator_world.h"

#include <filesystem>

namespace tarnhold::app::testing {
namespace {

using StateTest = CoordinatorWorld;

// A group stamped with another machine and a fixed old date, so tests can see when this machine
// restamps it.
LayoutGroup group(const std::string& name, std::vector<std::string> apps) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = name;
  g.apps = std::move(apps);
  g.machineID = "OTHER-MACHINE";
  g.updatedAt = date::utc(2025, 1, 1);
  return g;
}

// Without a file, start leaves both copies empty, shows no notice, writes no file and logs
// nothing.
TEST_F(StateTest, NoFileStartsEmptyAndWritesNothing) {
  RestoreCoordinator& c = start();
  EXPECT_EQ(c.file, LayoutFile::empty());
  EXPECT_EQ(c.lastPersisted, LayoutFile::empty());
  EXPECT_EQ(c.loadNotice, std::nullopt);
  EXPECT_EQ(c.machineID, kMachine);
  EXPECT_FALSE(fileExists());
  EXPECT_TRUE(log->records().empty());
}

// The stored group has no "id" key. Start generates one and saves at once, so the id on disk is
// the same one held in memory and is marked as not generated when read back. That save stamps the
// group with this machine.
TEST_F(StateTest, GroupsWithoutIdentifiersGetThemWrittenAtOnceWithoutAPublish) {
  writeText(layoutsPath, R"({"version":1,
    "settings":{"restoreOnLaunch":true,"restoreOnDisplayChange":false,"launchWatchSeconds":30,"displaySettleSeconds":3},
    "configurations":[],"groups":[{"name":"Work","apps":["org.example.Editor"],"launchMissingApps":false,"resources":[]}],
    "tombstones":[]})");
  RestoreCoordinator& c = start();
  ASSERT_EQ(c.file.groups.size(), 1u);
  const LayoutFile disk = fileOnDisk();
  ASSERT_EQ(disk.groups.size(), 1u);
  EXPECT_EQ(disk.groups[0].id, c.file.groups[0].id);
  EXPECT_FALSE(disk.groups[0].idWasGenerated);
  EXPECT_EQ(disk.groups[0].machineID, kMachine);  // stamped by that first save
  EXPECT_EQ(c.lastPersisted, c.file);
  EXPECT_EQ(persists, 0);  // the persist callback was not connected yet
  EXPECT_EQ(log->messages("store"), std::vector<std::string>{"assigned ids to groups that had none"});
  // A second start reads the same identifier back and saves nothing.
  const std::string bytes = readText(layoutsPath);
  const Uuid id = c.file.groups[0].id;
  coordinator.reset();
  RestoreCoordinator& again = start();
  ASSERT_EQ(again.file.groups.size(), 1u);
  EXPECT_EQ(again.file.groups[0].id, id);
  EXPECT_EQ(readText(layoutsPath), bytes);
}

// Unreadable text is renamed aside under a timestamped name ending in Z. The notice names only
// that file, with no path separator, and the log carries the path as a private argument. No new
// layouts file appears until something persists.
TEST_F(StateTest, ADamagedFileMovedAsideNamesOnlyTheNewFileAndIsNotReplacedUntilTheFirstPersist) {
  writeText(layoutsPath, "{ not json");
  RestoreCoordinator& c = start();
  ASSERT_TRUE(c.loadNotice.has_value());
  const std::string prefix = "The layouts file couldn't be read. It was moved aside as layouts.json.broken-";
  EXPECT_EQ(c.loadNotice->substr(0, prefix.size()), prefix);
  EXPECT_TRUE(c.loadNotice->ends_with("Z, and Tarnhold started with no layouts."));
  EXPECT_EQ(c.loadNotice->find('/'), std::string::npos);
  EXPECT_EQ(c.file, LayoutFile::empty());
  EXPECT_EQ(c.lastPersisted, LayoutFile::empty());
  EXPECT_FALSE(fileExists());
  const auto records = log->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].format, "corrupt layouts file moved to %{private}s");
  EXPECT_EQ(records[0].level, os::LogLevel::error);
  EXPECT_EQ(records[0].arguments[0].privacy, os::LogPrivacy::privateValue);
  c.persist(true);
  EXPECT_EQ(fileOnDisk(), LayoutFile::empty());
}

// When the damaged file can be neither moved nor copied, start keeps it in place and shows a
// different notice.
TEST_F(StateTest, ADamagedFileThatCannotBeSetAsideIsKeptUntilItCanBe) {
  writeText(layoutsPath, "{ not json");
  fs.failMoves = true;
  fs.failCopies = true;
  RestoreCoordinator& c = start();
  EXPECT_EQ(c.loadNotice, "The layouts file couldn't be read or moved aside. Tarnhold started with no layouts.");
  EXPECT_TRUE(log->contains("store", os::LogLevel::error, "corrupt layouts file could not be moved aside"));

  // The save that would overwrite the damaged file fails like any failed save, and the next one retries.
  c.file.settings.restoreOnLaunch = false;
  // This save would overwrite the damaged bytes, so it fails. The damaged file stays,
  // lastPersisted stays empty and the callback does not run.
  c.persist(true);
  EXPECT_EQ(readText(layoutsPath), "{ not json");
  EXPECT_EQ(persists, 0);
  EXPECT_EQ(c.lastPersisted, LayoutFile::empty());
  EXPECT_EQ(log->records().back().format, "save failed: %{public}s");
  EXPECT_EQ(log->records().back().category, "store");
  fs.failMoves = false;
  // Once moves work, the retry sets the damaged file aside and then saves.
  c.persist(true);
  EXPECT_EQ(persists, 1);
  EXPECT_FALSE(fileOnDisk().settings.restoreOnLaunch);
  EXPECT_EQ(c.lastPersisted, c.file);
  // Searches the layouts folder for a broken- file that holds the original damaged bytes.
  bool setAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(layoutsPath).parent_path())) {
    if (entry.path().filename().string().starts_with("layouts.json.broken-")) {
      setAside = readText(entry.path().string()) == "{ not json";
    }
  }
  EXPECT_TRUE(setAside);
}

// A failed save keeps the machine stamp and the tombstone for the erased group in memory.
// lastPersisted stays at the loaded file, and the disk keeps the old file.
TEST_F(StateTest, AFailedSaveKeepsTheStampsInMemoryAndTheSameBaseForTheNextPersist) {
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {group("Work", {"org.example.Editor"}), group("Play", {"org.example.Game"})};
  storeFile(stored);
  RestoreCoordinator& c = start();
  const LayoutFile loaded = c.lastPersisted;

  c.file.groups.erase(c.file.groups.begin());
  c.file.groups[0].name = "Games";
  fs.failWrites = true;
  c.persist(true);
  EXPECT_EQ(c.lastPersisted, loaded);
  EXPECT_EQ(persists, 0);
  EXPECT_EQ(c.file.groups[0].machineID, kMachine);
  ASSERT_EQ(c.file.tombstones.size(), 1u);
  EXPECT_EQ(c.file.tombstones[0].key, stored.groups[0].id.string());
  EXPECT_EQ(fileOnDisk(), stored);
  const auto failure = log->records().back();
  EXPECT_EQ(failure.level, os::LogLevel::error);
  EXPECT_TRUE(failure.message().starts_with("save failed: Couldn't write"));

  fs.failWrites = false;
  // The retry diffs against the same base, so the erased group still yields exactly one tombstone,
  // not two.
  c.persist(true);
  EXPECT_EQ(persists, 1);
  EXPECT_EQ(c.lastPersisted, c.file);
  const LayoutFile disk = fileOnDisk();
  ASSERT_EQ(disk.tombstones.size(), 1u);
  EXPECT_EQ(disk.tombstones[0].key, stored.groups[0].id.string());
  EXPECT_EQ(disk.groups, c.file.groups);
}

// The rename succeeded and only the later flush of the folder failed. That counts as a save:
// lastPersisted advances and the callback runs, while the flush failure is logged as an error
// rather than as "save failed".
TEST_F(StateTest, ASaveWhoseFolderCannotBeFlushedAfterTheRenameIsASaveAndIsLogged) {
  RestoreCoordinator& c = start();
  fs.failFolderFlushes = true;
  c.file.settings.launchWatchSeconds = 5;
  c.persist(true);
  // The disk holds the new file, so memory must move on with it.
  EXPECT_EQ(fileOnDisk(), c.file);
  EXPECT_EQ(c.lastPersisted, c.file);
  EXPECT_EQ(persists, 1);
  EXPECT_TRUE(log->contains("store", os::LogLevel::error,
                            "saved, but the folder could not be flushed: Couldn't flush \"Tarnhold\": "
                            "Input/output error"));
  for (const std::string& m : log->messages("store")) EXPECT_FALSE(m.starts_with("save failed")) << m;

  // An import likewise.
  LayoutFile imported = LayoutFile::empty();
  imported.groups = {group("Imported", {})};
  log->clear();
  c.importReplacing(imported.encodeBytes());
  EXPECT_EQ(fileOnDisk(), c.file);
  EXPECT_EQ(c.lastPersisted, c.file);
  EXPECT_EQ(c.file.groups.size(), 1u);
  EXPECT_TRUE(log->contains("store", os::LogLevel::error,
                            "saved, but the folder could not be flushed: Couldn't flush \"Tarnhold\": "
                            "Input/output error"));
}

TEST_F(StateTest, PersistCallsItsCallbackAfterTheSaveAndBeforeItReturns) {
  RestoreCoordinator& c = start();
  bool savedWhenCalled = false;
  // The callback reads the disk, so it passes only if the file was written before the callback was
  // called.
  c.onPersist = [&] { savedWhenCalled = fileExists() && fileOnDisk() == c.file; };
  c.file.settings.launchWatchSeconds = 5;
  c.persist(false);
  EXPECT_TRUE(savedWhenCalled);
}

// installMerged replaces both the working copy and the persist base and calls no callback. The
// next persist sees no difference, so it stamps nothing (the group keeps its other-machine stamp)
// and records no tombstone for the Work group the merge dropped.
TEST_F(StateTest, AMergedFileBecomesBothCopiesWithoutStampsOrAnnouncement) {
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {group("Work", {"org.example.Editor"})};
  storeFile(stored);
  RestoreCoordinator& c = start();
  LayoutFile merged = LayoutFile::empty();
  merged.groups = {group("Peer", {"org.example.Mail"})};
  c.installMerged(merged);
  EXPECT_EQ(c.file, merged);
  EXPECT_EQ(c.lastPersisted, merged);
  EXPECT_EQ(persists, 0);
  // The next persist neither stamps what came in nor records the group the merge removed.
  c.persist(true);
  EXPECT_EQ(c.file, merged);
  EXPECT_TRUE(c.file.tombstones.empty());
}

// layoutAndMap takes the layout from the single setup matched for the current displays. An exact
// match needs no display map, and Mail, stored only under another setup, is not found.
TEST_F(StateTest, LayoutAndMapUsesOnlyTheMatchedSetup) {
  const std::vector<DisplayInfo> current = currentDisplays();
  DisplayInfo other;
  other.uuid = "OTHER";
  other.name = "Other";
  other.width = 2560;
  other.height = 1440;
  LayoutFile stored = LayoutFile::empty();
  stored.configurations.push_back(DisplayConfiguration({other}));
  stored.configurations.back().apps["org.example.Mail"] = layout("Mail", {});
  stored.configurations.push_back(setupForCurrentDisplays({{"org.example.Editor", layout("Editor", {})}}));
  // Same size as the current display under another UUID: compatible.
  DisplayInfo twin = current[0];
  twin.uuid = "TWIN";
  DisplayConfiguration twinSetup({twin});
  twinSetup.apps["org.example.Editor"] = layout("Twin Editor", {});
  storeFile(stored);
  RestoreCoordinator& c = start();

  ASSERT_TRUE(c.layoutAndMap("org.example.Editor").has_value());
  EXPECT_EQ(c.layoutAndMap("org.example.Editor")->layout.appName, "Editor");
  EXPECT_TRUE(c.layoutAndMap("org.example.Editor")->displayMap.empty());
  EXPECT_EQ(c.layoutAndMap("org.example.Mail"), std::nullopt);  // saved, but under another setup

  // In memory only: with just the twin setup present, the match is compatible, and its map sends
  // the stored UUID TWIN to the current display.
  c.file.configurations = {twinSetup};
  auto compatible = c.layoutAndMap("org.example.Editor");
  ASSERT_TRUE(compatible.has_value());
  EXPECT_EQ(compatible->layout.appName, "Twin Editor");
  EXPECT_EQ(compatible->displayMap.at("TWIN"), current[0].uuid);

  // With no displays, no setup can match.
  c.displays.clear();
  EXPECT_EQ(c.layoutAndMap("org.example.Editor"), std::nullopt);
}

// Members come in group order, duplicates stay and apps that are not running are skipped. For
// Editor the fresh process is chosen over the terminated one that is still listed.
TEST_F(StateTest, RunningAppsFollowTheGroupAndSkipTerminatedInstances) {
  RestoreCoordinator& c = start();
  const os::Pid old = runningApp("org.example.Editor", "Editor", {});
  runningApp("org.example.Mail", "Mail", {});
  world.terminate(old, /*staysListed=*/true);
  const os::Pid fresh = runningApp("org.example.Editor", "Editor", {});

  const LayoutGroup g =
      group("Work", {"org.example.Mail", "org.example.Missing", "org.example.Editor", "org.example.Mail"});
  std::vector<std::string> ids;
  for (const auto& app : c.runningApps(g)) ids.push_back(*app.bundleIdentifier);
  ASSERT_EQ(ids, (std::vector<std::string>{"org.example.Mail", "org.example.Editor", "org.example.Mail"}));
  EXPECT_EQ(c.runningApps(g)[1].processIdentifier, fresh);
  EXPECT_TRUE(c.runningApps(group("Idle", {"org.example.Missing"})).empty());
}

// The index reads the running applications once and then answers every group from that read.
// Identifiers in composed and decomposed Unicode form count as equal. Each direct runningApps call
// costs one more read.
TEST_F(StateTest, OneReadOfTheRunningApplicationsAnswersForEveryGroup) {
  RestoreCoordinator& c = start();
  runningApp("org.example.Caf\u00e9", "Caf\u00e9", {});  // composed
  const os::Pid old = runningApp("org.example.Editor", "Editor", {});
  world.terminate(old, /*staysListed=*/true);
  const os::Pid fresh = runningApp("org.example.Editor", "Editor", {});
  os::SimProcess nameless;
  nameless.name = "No identifier";
  world.addProcess(nameless);

  const int reads = world.runningApplicationReads();
  const RunningAppIndex index = c.runningAppIndex();
  struct Case {
    std::vector<std::string> members;
    std::vector<std::string> running;
  };
  const Case cases[] = {
      {{}, {}},
      {{"org.example.Missing"}, {}},
      {{"org.example.Cafe\u0301"}, {"org.example.Caf\u00e9"}},  // decomposed: the same identifier
      {{"org.example.Editor", "org.example.Missing", "org.example.Editor"}, {"org.example.Editor", "org.example.Editor"}},
  };
  for (const Case& k : cases) {
    const LayoutGroup g = group("Work", k.members);
    std::vector<std::string> ids;
    for (const os::RunningApplication& app : index.members(g)) ids.push_back(*app.bundleIdentifier);
    EXPECT_EQ(ids, k.running);
    EXPECT_EQ(index.anyMemberRunning(g), !k.running.empty());
    EXPECT_EQ(c.runningApps(g), index.members(g));
  }
  ASSERT_NE(index.find("org.example.Editor"), nullptr);
  EXPECT_EQ(index.find("org.example.Editor")->processIdentifier, fresh) << "not the terminated one";
  // Each case calls runningApps once, which accounts for one read per case.
  EXPECT_EQ(world.runningApplicationReads(), reads + 1 + static_cast<int>(std::size(cases)))
      << "one read for the index, one for each runningApps";
}

// applications() has one row per bundle identifier, in launch order, taken from the first live
// process. Terminated processes are skipped, later processes of the same app add no row, and an
// accessory-policy process is left out.
TEST_F(StateTest, TheIndexListsEachRegularApplicationOnceForTheFirstOfItsProcesses) {
  RestoreCoordinator& c = start();
  const os::Pid gone = runningApp("org.example.Term", "Term", {});
  world.terminate(gone, /*staysListed=*/true);
  const os::Pid first = runningApp("org.example.Term", "Term", {});
  runningApp("org.example.Mail", "Mail", {});
  runningApp("org.example.Term", "Term", {});  // a second process of the terminal: no second row
  os::SimProcess tray;  // an accessory, as the program's own process is listed
  tray.bundleID = "example.tarnhold.Tarnhold";
  tray.name = "Tarnhold";
  tray.policy = os::ActivationPolicy::accessory;
  world.addProcess(tray);

  const RunningAppIndex index = c.runningAppIndex();
  std::vector<std::pair<std::string, os::Pid>> rows;
  for (const os::RunningApplication& app : index.applications()) {
    rows.emplace_back(*app.bundleIdentifier, app.processIdentifier);
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("org.example.Term"), first));
  EXPECT_EQ(rows[1].first, "org.example.Mail");
  // A group finds the same process that stands for the application in the lists.
  EXPECT_EQ(index.find("org.example.Term")->processIdentifier, first);
}

// Two groups share an id; the lookup returns the first in file order. An unknown id yields
// nullopt.
TEST_F(StateTest, GroupWithIDFindsTheFirstGroupWithThatIdentifier) {
  LayoutFile stored = LayoutFile::empty();
  LayoutGroup first = group("First", {});
  LayoutGroup second = group("Second", {});
  second.id = first.id;
  stored.groups = {group("Other", {}), first, second};
  storeFile(stored);
  RestoreCoordinator& c = start();
  ASSERT_TRUE(c.groupWithID(first.id).has_value());
  EXPECT_EQ(c.groupWithID(first.id)->name, "First");
  EXPECT_EQ(c.groupWithID(Uuid::random()), std::nullopt);
}

// Passes as long as calling the watcher's stored handlers after the coordinator is destroyed, and
// running the loop, does not crash.
TEST_F(StateTest, HandlersDoNothingOnceTheCoordinatorIsGone) {
  start();
  const os::Pid pid = runningApp("org.example.Editor", "Editor", {});
  coordinator.reset();
  // The watcher keeps the handlers the coordinator gave it; they must not reach a destroyed coordinator.
  watcher->onWindowsChanged(pid);
  watcher->onTerminate("org.example.Editor", pid);
  world.loop().runFor(1);
  SUCCEED();
}

}  // namespace
}  // namespace tarnhold::app::testing
