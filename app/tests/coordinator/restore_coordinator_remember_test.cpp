// Remembering, forgetting, switching auto-restore and importing, on the simulated world.

#include "coordinator_world.h"

#include <filesystem>

namespace tarnhold::app::testing {
namespace {

struct RememberTest : CoordinatorWorld {
  // Equal to the id of the setup made for the simulated current displays; a later test expects a
  // newly created setup to carry exactly this id.
  std::string display = "SIM-DISPLAY-1";

  // Notes with two windows. The second title ends in a number that a later test changes, so title
  // patterns can be checked against a title that moved on.
  os::Pid notesWithTwoWindows() {
    return runningApp(kNotes, "Notes",
                      {simWindow("Inbox", {100, 100, 800, 600}), simWindow("Draft – 1", {1000, 200, 700, 500})});
  }
  // Looks for Notes only under the setup whose id makeID gives for the current displays. It
  // returns null when that setup is absent or has no Notes entry, and it stops at the first setup
  // with that id.
  const AppLayout* savedNotes(const LayoutFile& f) const {
    const std::string id = DisplayConfiguration::makeID(currentDisplays());
    for (const auto& setup : f.configurations) {
      if (setup.id != id) continue;
      auto it = setup.apps.find(kNotes);
      return it == setup.apps.end() ? nullptr : &it->second;
    }
    return nullptr;
  }
};

// Three separate refusals: an app with no windows, a process with no bundle identifier, and an app
// that has both but is remembered while the coordinator sees no displays. Each one yields 0 and
// leaves the file, the disk and the persist count untouched.
TEST_F(RememberTest, NothingIsStoredWithoutABundleIdentifierDisplaysOrWindows) {
  RestoreCoordinator& c = start();
  const os::Pid windowless = runningApp(kNotes, "Notes", {});
  os::SimProcess anonymous;
  // A default SimProcess: the test relies on it having no bundle identifier.
  const os::Pid unnamed = world.addProcess(anonymous);
  world.addWindow(unnamed, simWindow("Untitled", {0, 0, 400, 300}));
  const os::Pid mail = runningApp("org.example.Mail", "Mail", {simWindow("Mail", {0, 0, 400, 300})});

  EXPECT_EQ(c.remember(app(windowless)), 0);
  EXPECT_EQ(c.remember(app(unnamed)), 0);
  // With no displays there is no setup to store under, so even a window-bearing app is refused.
  c.displays.clear();
  EXPECT_EQ(c.remember(app(mail)), 0);
  EXPECT_EQ(c.file, LayoutFile::empty());
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(persists, 0);
  // No success message may appear, even one logged at another level.
  for (const std::string& m : log->messages("capture")) EXPECT_FALSE(m.starts_with("remembered")) << m;
}

// The count is spelled in words, with "window" for one and "windows" for two.
TEST_F(RememberTest, TheLogCountsOneWindowAndTwoWindowsInWords) {
  RestoreCoordinator& c = start();
  const os::Pid mail = runningApp("org.example.Mail", "Mail", {simWindow("Mail", {0, 0, 400, 300})});
  ASSERT_EQ(c.remember(app(mail)), 1);
  ASSERT_EQ(c.remember(app(notesWithTwoWindows())), 2);
  EXPECT_EQ(log->messages("capture"), (std::vector<std::string>{"remembered 1 window for org.example.Mail",
                                                                "remembered 2 windows for org.example.Notes"}));
}

// The first remember creates the setup, turns auto-restore on and stamps the layout. The later
// remember must keep the user's auto-restore choice and any title pattern while refreshing titles
// and frames.
TEST_F(RememberTest, RememberingAgainKeepsTheAutoRestoreChoiceAndCarriesTitlePatterns) {
  RestoreCoordinator& c = start();
  const os::Pid pid = notesWithTwoWindows();
  ASSERT_EQ(c.remember(app(pid)), 2);
  EXPECT_EQ(persists, 1);
  EXPECT_TRUE(log->contains("capture", os::LogLevel::info, "remembered 2 windows for org.example.Notes"));
  ASSERT_EQ(c.file.configurations.size(), 1u);
  // The setup's name is derived from its displays, here a single built-in one.
  EXPECT_EQ(c.file.configurations[0].name, "1 display: built-in");
  const AppLayout* first = savedNotes(c.file);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->appName, "Notes");
  EXPECT_TRUE(first->autoRestore);
  EXPECT_EQ(first->machineID, kMachine);  // stamped by the persist
  // savedAt is the simulated wall clock at the moment of remembering.
  EXPECT_EQ(first->savedAt, world.clock().wallNow());
  EXPECT_EQ(fileOnDisk(), c.file);

  // The user turns auto-restore off and gives the draft window a pattern.
  c.setAutoRestore(false, kNotes);
  // Slot 1 is the draft window, given a pattern that will still match after its title changes.
  c.file.configurations[0].apps[kNotes].windows[1].titlePattern = "^Draft";
  c.persist(true);

  // The draft is now number 2, somewhere else.
  world.setTitle(*world.windowTitled("Draft – 1"), "Draft – 2");
  world.setFrame(*world.windowTitled("Draft – 2"), {300, 300, 500, 400});
  // One simulated second lets the queued title and frame events run before capturing again.
  world.loop().runFor(1);
  // Both windows are still captured. Slot 1 gets the new title and x = 300 but keeps "^Draft", and
  // slot 0, which never had a pattern, still has none.
  ASSERT_EQ(c.remember(app(pid)), 2);
  ASSERT_EQ(c.file.configurations.size(), 1u);
  const AppLayout* again = savedNotes(c.file);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->autoRestore);
  ASSERT_EQ(again->windows.size(), 2u);
  EXPECT_EQ(again->windows[1].title, "Draft – 2");
  EXPECT_EQ(again->windows[1].titlePattern, "^Draft");
  EXPECT_EQ(again->windows[1].x, 300);
  EXPECT_EQ(again->windows[0].titlePattern, std::nullopt);
  EXPECT_EQ(fileOnDisk(), c.file);
}

// The stored setup differs from the current displays only in name and x, yet remembering reuses it
// rather than adding a second one. The user's name "My Desk" survives while the display details
// are replaced by the current ones.
TEST_F(RememberTest, RememberingUnderTheSameDisplaysBringsTheirStoredDetailsUpToDate) {
  std::vector<DisplayInfo> stale = currentDisplays();
  stale[0].name = "Old Name";
  stale[0].x = 50;
  LayoutFile stored = LayoutFile::empty();
  stored.configurations.push_back(DisplayConfiguration(DisplayConfiguration::makeID(stale), "My Desk", stale));
  storeFile(stored);
  RestoreCoordinator& c = start();
  ASSERT_EQ(c.remember(app(notesWithTwoWindows())), 2);
  ASSERT_EQ(c.file.configurations.size(), 1u);
  EXPECT_EQ(c.file.configurations[0].name, "My Desk");
  EXPECT_EQ(c.file.configurations[0].displays, currentDisplays());
}

// A setup whose only display differs by UUID is a compatible match, not an exact one. Remembering
// creates a second, exact setup under the current display id and copies the compatible layout's
// auto-restore off into it. The "^Inbox" pattern is not carried over, because it belonged to a
// different display.
TEST_F(RememberTest, ACompatibleSetupLendsItsAutoRestoreChoiceButNotItsPatterns) {
  std::vector<DisplayInfo> twin = currentDisplays();
  twin[0].uuid = "TWIN";
  AppLayout off = layout("Notes", {slot("Inbox", "TWIN", 0, 0, 800, 600)}, /*autoRestore=*/false);
  off.windows[0].titlePattern = "^Inbox";
  LayoutFile stored = LayoutFile::empty();
  stored.configurations.push_back(DisplayConfiguration(twin));
  stored.configurations[0].apps[kNotes] = off;
  storeFile(stored);
  RestoreCoordinator& c = start();
  EXPECT_FALSE(c.hasExactLayout(kNotes));  // a compatible match only

  ASSERT_EQ(c.remember(app(notesWithTwoWindows())), 2);
  ASSERT_EQ(c.file.configurations.size(), 2u);
  EXPECT_EQ(c.file.configurations[1].id, display);
  const AppLayout* created = savedNotes(c.file);
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->autoRestore);
  ASSERT_FALSE(created->windows.empty());
  EXPECT_EQ(created->windows[0].titlePattern, std::nullopt);
  EXPECT_TRUE(c.hasExactLayout(kNotes));
}

// Of the four members, Missing is not running and is left out. Notes runs with no windows, so it
// is reported with zeros. Nameless has no name, so it is reported by its bundle identifier.
// Results follow the group's order.
TEST_F(RememberTest, RememberingAGroupNamesEachRunningMember) {
  RestoreCoordinator& c = start();
  runningApp("org.example.Mail", "Mail", {simWindow("Mail", {0, 0, 400, 300})});
  os::SimProcess nameless;
  nameless.bundleID = "org.example.Nameless";
  world.addWindow(world.addProcess(nameless), simWindow("Window", {0, 0, 400, 300}));
  runningApp(kNotes, "Notes", {});
  LayoutGroup g;
  g.name = "Work";
  g.apps = {kNotes, "org.example.Missing", "org.example.Nameless", "org.example.Mail"};
  EXPECT_FALSE(c.hasAnyExactLayout(g));
  const auto result = c.remember(g);
  EXPECT_EQ(result, (std::vector<RestoreCoordinator::RememberedMember>{
                        {"Notes", 0, 0}, {"org.example.Nameless", 1, 0}, {"Mail", 1, 0}}));
  // Two saves, matching the two members that had a window to store.
  EXPECT_EQ(persists, 2);
  EXPECT_TRUE(c.hasAnyExactLayout(g));
}

// Forgetting removes the app but keeps its now empty setup. It records an app-layout tombstone
// keyed by the setup id and bundle identifier, stamped with this machine, so the deletion can be
// carried elsewhere.
TEST_F(RememberTest, ForgettingLeavesATombstoneAndTheSetup) {
  RestoreCoordinator& c = start();
  ASSERT_EQ(c.remember(app(notesWithTwoWindows())), 2);
  c.forget(kNotes);
  ASSERT_EQ(c.file.configurations.size(), 1u);
  EXPECT_TRUE(c.file.configurations[0].apps.empty());
  const LayoutFile disk = fileOnDisk();
  ASSERT_EQ(disk.tombstones.size(), 1u);
  EXPECT_EQ(disk.tombstones[0].kind, Tombstone::Kind::appLayout);
  EXPECT_EQ(disk.tombstones[0].key, Tombstone::appLayoutKey(display, kNotes));
  EXPECT_EQ(disk.tombstones[0].machineID, kMachine);
  EXPECT_TRUE(log->contains("capture", os::LogLevel::info, "forgot layout for org.example.Notes"));

  // Nothing left to forget under this setup: it still saves and logs.
  const int before = persists;
  // Forgetting an app that is already gone still persists once more and logs the same line.
  c.forget(kNotes);
  EXPECT_EQ(persists, before + 1);
  EXPECT_EQ(log->messages("capture").back(), "forgot layout for org.example.Notes");

  // Displays that match no setup: nothing happens.
  c.displays[0].uuid = "ELSEWHERE";
  c.displays[0].width = 640;
  c.forget(kNotes);
  EXPECT_EQ(persists, before + 1);
}

// Without any setup, switching does nothing, and the same holds for an app with no layout. Once a
// layout exists, each switch persists, including one to the value it already has: remember had
// left auto-restore on.
TEST_F(RememberTest, SwitchingAutoRestoreSavesEvenWithoutAChangeAndNeedsALayout) {
  RestoreCoordinator& c = start();
  c.setAutoRestore(false, kNotes);  // no setup at all
  EXPECT_EQ(persists, 0);
  ASSERT_EQ(c.remember(app(notesWithTwoWindows())), 2);
  c.setAutoRestore(false, "org.example.Mail");  // no layout for it
  EXPECT_EQ(persists, 1);
  c.setAutoRestore(true, kNotes);
  EXPECT_EQ(persists, 2);
  EXPECT_EQ(log->messages("capture").back(), "auto-restore on for org.example.Notes");
  c.setAutoRestore(false, kNotes);
  EXPECT_FALSE(fileOnDisk().configurations[0].apps.at(kNotes).autoRestore);
  EXPECT_EQ(log->messages("capture").back(), "auto-restore off for org.example.Notes");
}

// Another machine's stamp and a fixed old date make it visible when the coordinator restamps a
// group as its own.
LayoutGroup namedGroup(const std::string& name) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = name;
  g.machineID = "OTHER-MACHINE";
  g.updatedAt = date::utc(2025, 1, 1);
  return g;
}

// The old file holds a group and a Notes setup that the import drops. The import returns the path
// of a backup holding the old file unchanged, and it records no tombstones for what it removed.
TEST_F(RememberTest, AnImportReplacesEverythingWithoutRecordingDeletions) {
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {namedGroup("Old")};
  stored.configurations.push_back(setupForCurrentDisplays({{kNotes, layout("Notes", {})}}));
  storeFile(stored);
  RestoreCoordinator& c = start();

  LayoutFile incoming = LayoutFile::empty();
  incoming.settings.restoreOnLaunch = false;
  incoming.groups = {namedGroup("New")};
  const std::optional<std::string> backup = c.importReplacing(incoming.encodeBytes());
  ASSERT_TRUE(backup.has_value());
  // Only the file name is checked, since the directory belongs to the simulated file system.
  EXPECT_TRUE(path::fileName(*backup).starts_with("layouts.json.backup-"));
  EXPECT_EQ(LayoutFile::decodeBytes(readText(*backup)), stored);
  // What the import brought is stamped as this machine's, as any change made here would be.
  ASSERT_EQ(c.file.groups.size(), 1u);
  EXPECT_EQ(c.file.groups[0].id, incoming.groups[0].id);
  EXPECT_EQ(c.file.groups[0].machineID, kMachine);
  EXPECT_FALSE(c.file.settings.restoreOnLaunch);
  EXPECT_TRUE(c.file.configurations.empty());
  EXPECT_TRUE(c.file.tombstones.empty());
  EXPECT_EQ(fileOnDisk(), c.file);
  EXPECT_EQ(c.lastPersisted, c.file);
  EXPECT_EQ(persists, 1);
  EXPECT_EQ(log->messages("store").back(), "imported layouts; backup at " + path::fileName(*backup));

  // Later edits still record deletions, against the imported file.
  c.file.groups.clear();
  c.persist(true);
  ASSERT_EQ(c.file.tombstones.size(), 1u);
  EXPECT_EQ(c.file.tombstones[0].key, incoming.groups[0].id.string());
}

// With no file on disk there is nothing to back up, so the result is nullopt and the log says
// "none".
TEST_F(RememberTest, AnImportWithoutAPreviousFileHasNoBackup) {
  RestoreCoordinator& c = start();
  EXPECT_EQ(c.importReplacing(LayoutFile::empty().encodeBytes()), std::nullopt);
  EXPECT_EQ(log->messages("store").back(), "imported layouts; backup at none");
}

// A file of a newer version is refused with LayoutStoreError, and undecodable text with
// json::DecodeError. Neither touches memory, the last persisted copy or the bytes on disk, and
// neither calls the persist callback.
TEST_F(RememberTest, AFailedImportLeavesEverythingAsItWas) {
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {namedGroup("Old")};
  storeFile(stored);
  RestoreCoordinator& c = start();
  const std::string before = readText(layoutsPath);
  LayoutFile newer = LayoutFile::empty();
  newer.version = 2;
  EXPECT_THROW(c.importReplacing(newer.encodeBytes()), LayoutStoreError);
  EXPECT_THROW(c.importReplacing("{ not json"), json::DecodeError);
  EXPECT_EQ(c.file, stored);
  EXPECT_EQ(c.lastPersisted, stored);
  EXPECT_EQ(readText(layoutsPath), before);
  EXPECT_EQ(persists, 0);
}

// The import's own save lands but the save after it fails, so the callback never runs.
// lastPersisted still becomes the imported file, so the next persist diffs against it and records
// no tombstones for the old group and setup that the import dropped.
TEST_F(RememberTest, AfterAnImportAFailedFollowUpSaveStillRecordsNoDeletionsForWhatTheImportLeftOut) {
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {namedGroup("Old")};
  stored.configurations.push_back(setupForCurrentDisplays({{kNotes, layout("Notes", {})}}));
  storeFile(stored);
  RestoreCoordinator& c = start();

  LayoutFile incoming = LayoutFile::empty();
  incoming.groups = {namedGroup("New")};
  fs.writesLeft = 1;  // the import's own save works, the save after it does not
  c.importReplacing(incoming.encodeBytes());
  EXPECT_EQ(fileOnDisk(), incoming);
  EXPECT_EQ(c.lastPersisted, incoming);
  EXPECT_EQ(persists, 0);

  // Both write-failure switches are cleared so the next save can land.
  fs.writesLeft.reset();
  fs.failWrites = false;
  c.persist(true);
  EXPECT_EQ(persists, 1);
  EXPECT_TRUE(c.file.tombstones.empty());
  EXPECT_TRUE(fileOnDisk().tombstones.empty());
  EXPECT_EQ(fileOnDisk().groups.size(), 1u);
}

}  // namespace
}  // namespace tarnhold::app::testing
