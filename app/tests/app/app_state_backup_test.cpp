#include "app/command_world.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/user_folders.h"

#include <ctime>
#include <filesystem>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

LayoutFile fileWith(std::size_t setups, std::size_t groups) {
  LayoutFile file = LayoutFile::empty();
  for (std::size_t i = 0; i < setups; ++i) {
    DisplayConfiguration setup({::tarnhold::testing::display("SCREEN-" + std::to_string(i), 0, 0, 1280, 800)});
    setup.apps[kNotes] = savedLayout("Notes", {slot("Inbox", setup.displays[0].uuid, 10, 10, 500, 400)});
    file.configurations.push_back(setup);
  }
  for (std::size_t i = 0; i < groups; ++i) file.groups.push_back(group("Group " + std::to_string(i), {kNotes}));
  return file;
}

class BackupTest : public CommandTest {
 protected:
  // A file the user picks in the import panel.
  std::string offer(const std::string& name, const std::string& bytes) {
    const std::string path = w.temp / ("offered/" + name);
    writeText(path, bytes);
    w.prompts.openAnswers.push_back(path);
    return path;
  }
  std::string layoutsFolder() const { return fs::path(w.layoutsPath).parent_path().string(); }
};

// --- Export

TEST_F(BackupTest, ExportWritesTheFileInMemoryIntoTheDownloadsFolder) {
  writeText(w.temp / "config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  fs::create_directories(w.home + "/Fetched");
  storeFile(fileWith(1, 1));
  runningApp(kNotes, "Notes", {simWindow("Inbox", {300, 200, 800, 600})});
  AppState& s = start();
  // The last save failed: the export still holds what the user sees.
  breakSaves();
  s.remember(row(kNotes));
  ASSERT_NE(notice().find(AppState::kSaveFailedText), std::string::npos);
  w.prompts.events.clear();
  w.prompts.alerts.clear();

  const std::string target = w.home + "/Fetched/Backup.json";
  w.prompts.saveAnswers.push_back(target);
  s.exportLayouts();

  ASSERT_EQ(w.prompts.savePanels.size(), 1u);
  const SavePanel& panel = w.prompts.savePanels[0];
  EXPECT_EQ(panel.title, "Export Layouts");
  EXPECT_EQ(panel.prompt, "Export");
  EXPECT_EQ(panel.directory, w.home + "/Fetched");
  EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"json"});
  const std::string proposed = "Tarnhold-layouts-" + AppState::dayStamp(w.world.clock().wallNow()) + ".json";
  EXPECT_EQ(panel.proposedName, proposed);

  EXPECT_EQ(readText(target), coordinator().store->exportData(coordinator().file));
  EXPECT_EQ(LayoutFile::decodeBytes(readText(target)).configurations[1].apps.at(kNotes).windows[0].x, 300);
  EXPECT_EQ(namesIn(w.home + "/Fetched"), std::vector<std::string>{"Backup.json"});
  EXPECT_EQ(notice(), "Exported layouts to Backup.json.");
  ASSERT_EQ(w.prompts.alerts.size(), 1u);
  EXPECT_EQ(w.prompts.alerts[0].style, Alert::Style::informational);
  EXPECT_EQ(w.prompts.alerts[0].messageText, "Layouts exported");
  EXPECT_EQ(w.prompts.alerts[0].informativeText, "Exported layouts to Backup.json");
  EXPECT_EQ(w.prompts.events,
            (std::vector<std::string>{"activate", "save panel: " + proposed, "activate", "alert: Layouts exported"}));
}

TEST(ExportFailures, NothingIsWrittenAndTheNoticeStaysEmpty) {
  struct Case {
    const char* name;
    std::optional<std::string> target;  // under the temporary folder; none: the panel is cancelled
    std::string description;            // the start of the alert's informative text; empty: no alert
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, ""},
      {"a folder that is not there", "missing/Backup.json", "Couldn't write \"Backup.json\": No such file"},
      {"a folder in the way", "busy/Backup.json", "Couldn't write \"Backup.json\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    fs::create_directories(t.w.temp / "busy/Backup.json/inside");
    AppState& s = t.start();
    s.restore(RunningApp{kMail, "Mail", {}});
    t.w.prompts.alerts.clear();
    if (c.target) t.w.prompts.saveAnswers.push_back(t.w.temp / *c.target);

    s.exportLayouts();
    EXPECT_EQ(t.notice(), "<none>");
    if (c.description.empty()) {
      EXPECT_TRUE(t.w.prompts.alerts.empty());
      continue;
    }
    ASSERT_EQ(t.alertMessages(), std::vector<std::string>{"Couldn't export layouts"});
    EXPECT_EQ(t.w.prompts.alerts[0].style, Alert::Style::warning);
    EXPECT_EQ(t.w.prompts.alerts[0].informativeText.rfind(c.description, 0), 0u)
        << t.w.prompts.alerts[0].informativeText;
    EXPECT_EQ(namesIn(t.w.temp / "busy"), std::vector<std::string>{"Backup.json"});
    EXPECT_TRUE(fs::is_directory(t.w.temp / "busy/Backup.json"));
  }
}

TEST(DayStamp, IsTheLocalDayInGregorianAsciiDigits) {
  struct Case {
    const char* zone;
    Date at;
    const char* stamp;
  };
  const Case cases[] = {
      {"UTC0", date::utc(2025, 3, 4, 23, 30), "2025-03-04"},
      {"UTC-10", date::utc(2025, 3, 4, 23, 30), "2025-03-05"},
      {"UTC+5", date::utc(2025, 1, 1, 2, 0), "2024-12-31"},
      {"UTC0", date::utc(987, 6, 7), "0987-06-07"},
  };
  // A locale with other digits and calendar does not reach the stamp.
  ScopedEnv language("LC_ALL", "ar_SA.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedEnv zone("TZ", c.zone);
    ::tzset();
    EXPECT_EQ(AppState::dayStamp(c.at), c.stamp);
  }
  ::tzset();
}

TEST(DownloadsFolder, FollowsTheUserDirsSettingsThenTheHomeFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> userDirs;  // the file's text
    std::vector<std::string> folders;     // made under home
    std::optional<std::string> expected;  // under home
  };
  const Case cases[] = {
      {"no settings", std::nullopt, {"Downloads"}, "Downloads"},
      {"a folder of its own", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", {"Downloads", "Fetched"}, "Fetched"},
      {"escapes",
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"$HOME/Say \\\"hi\\\"\"\r\n",
       {"Say \"hi\""},
       "Say \"hi\""},
      {"a setting for a missing folder", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n", {"Downloads"}, "Downloads"},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", {"Downloads", "Fetched"}, "Downloads"},
      {"not a path", "XDG_DOWNLOAD_DIR=\"Fetched\"\n", {"Fetched"}, std::nullopt},
      {"nothing there", std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::tarnhold::testing::TempDir temp;
    const std::string home = temp / "home";
    for (const std::string& f : c.folders) fs::create_directories(home + "/" + f);
    if (c.userDirs) writeText(temp / "config/user-dirs.dirs", *c.userDirs);
    const std::optional<std::string> found = userFolders::downloads(home, temp / "config", realFileSystem());
    EXPECT_EQ(found, c.expected ? std::optional<std::string>(home + "/" + *c.expected) : std::nullopt);
  }
  // An absolute path is taken as it stands.
  ::tarnhold::testing::TempDir temp;
  fs::create_directories(temp / "elsewhere");
  writeText(temp / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + (temp / "elsewhere") + "\"\n");
  EXPECT_EQ(userFolders::downloads(temp / "home", temp / "config", realFileSystem()), temp / "elsewhere");
}

// --- Import

TEST(ImportConfirmation, CountsBothSidesAndMentionsSyncOnlyWhileOn) {
  struct Case {
    std::size_t setups, groups, importedSetups, importedGroups;
    bool sync;
    std::string message;
  };
  const Case cases[] = {
      {2, 2, 1, 1, false, "Replace 2 display setups and 2 groups with 1 display setup and 1 group from import.json?"},
      {1, 1, 2, 2, true, "Replace 1 display setup and 1 group with 2 display setups and 2 groups from import.json?"},
      {0, 0, 0, 1, false, "Replace 0 display setups and 0 groups with 0 display setups and 1 group from import.json?"},
  };
  const std::string kept = "Your current layouts are kept as a backup next to the layouts file.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CommandWorld t;
    if (c.sync) {
      t.w.world.settings().setBool(SyncCoordinator::kEnabledKey, true);
      t.w.world.settings().setString(SyncCoordinator::kFolderPathKey, t.w.temp / "sync");
    }
    t.storeFile(fileWith(c.setups, c.groups));
    AppState& s = t.start();
    ASSERT_EQ(s.sync().enabled(), c.sync);
    const std::string before = readText(t.w.layoutsPath);
    t.w.prompts.openAnswers.push_back(t.w.temp / "import.json");
    writeText(t.w.temp / "import.json", fileWith(c.importedSetups, c.importedGroups).encodeBytes());
    t.w.prompts.alertAnswers.push_back(AlertAnswer{0, false});  // "Cancel"

    s.importLayouts();
    ASSERT_EQ(t.w.prompts.alerts.size(), 1u);
    const Alert& confirm = t.w.prompts.alerts[0];
    EXPECT_EQ(confirm.messageText, c.message);
    EXPECT_EQ(confirm.informativeText,
              c.sync ? kept +
                           " Sync is on, so the imported layouts are shared with your other computers. Nothing is "
                           "deleted on them."
                     : kept);
    ASSERT_EQ(confirm.buttons.size(), 2u);
    EXPECT_EQ(confirm.buttons[0].title, "Cancel");
    EXPECT_FALSE(confirm.buttons[0].destructive);
    EXPECT_EQ(confirm.buttons[1].title, "Replace");
    EXPECT_TRUE(confirm.buttons[1].destructive);
    EXPECT_EQ(confirm.cancelButton, std::optional<std::size_t>(0));
    // Declined: nothing changed.
    EXPECT_EQ(readText(t.w.layoutsPath), before);
    EXPECT_EQ(t.notice(), "<none>");
  }
}

TEST_F(BackupTest, ImportReplacesTheFileKeepsABackupAndFollowsTheNewGroups) {
  LayoutFile current = fileWith(2, 1);
  storeFile(current);
  const std::string oldHotkey = HotkeyCenter::groupName(current.groups[0].id);
  w.hotkeys.setShortcut(oldHotkey, Shortcut{12, 256});
  LayoutFile incoming = fileWith(1, 2);
  incoming.settings.displaySettleSeconds = 9;
  incoming.tombstones.push_back(Tombstone(Tombstone::Kind::group, "GONE", date::utc(2025, 2, 1), "OTHER-MACHINE"));
  const std::string newHotkey = HotkeyCenter::groupName(incoming.groups[1].id);
  w.hotkeys.setShortcut(newHotkey, Shortcut{13, 256});
  AppState& s = start();
  const std::string before = readText(w.layoutsPath);
  ASSERT_EQ(w.hotkeys.handlerCount(newHotkey), 0u);
  w.prompts.events.clear();
  const std::string bytes = incoming.encodeBytes();
  offer("incoming.json", bytes);
  w.prompts.alertAnswers.push_back(AlertAnswer{1, false});  // "Replace"

  s.importLayouts();

  ASSERT_EQ(w.prompts.openPanels.size(), 1u);
  EXPECT_EQ(w.prompts.openPanels[0].title, "Import Layouts");
  EXPECT_EQ(w.prompts.openPanels[0].prompt, "Import");
  EXPECT_EQ(w.prompts.openPanels[0].allowedExtensions, std::vector<std::string>{"json"});
  // The whole file is the imported one, settings and tombstones included; the old one lies beside it.
  const auto idsAndNames = [](const LayoutFile& f) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LayoutGroup& g : f.groups) out.emplace_back(g.id.string(), g.name);
    return out;
  };
  // Stamped as this computer's by the persist that follows the import.
  EXPECT_EQ(idsAndNames(fileOnDisk()), idsAndNames(incoming));
  EXPECT_EQ(fileOnDisk().tombstones, incoming.tombstones);
  EXPECT_EQ(fileOnDisk().settings.displaySettleSeconds, 9);
  std::vector<std::string> backups;
  for (const std::string& name : namesIn(layoutsFolder())) {
    if (name.starts_with("layouts.json.backup-")) backups.push_back(name);
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(readText(layoutsFolder() + "/" + backups[0]), before);

  const std::string text = "Imported 1 display setup and 2 groups; previous layouts saved as " + backups[0];
  EXPECT_EQ(notice(), text + ".");
  EXPECT_EQ(w.prompts.events,
            (std::vector<std::string>{"activate", "open panel",
                                      "alert: Replace 2 display setups and 1 group with 1 display setup and 2 groups "
                                      "from incoming.json?",
                                      "activate", "alert: Layouts imported"}));
  EXPECT_EQ(w.prompts.alerts.back().style, Alert::Style::informational);
  EXPECT_EQ(w.prompts.alerts.back().informativeText, text);

  EXPECT_EQ(s.layoutFile(), coordinator().file);
  EXPECT_EQ(idsAndNames(s.layoutFile()), idsAndNames(incoming));
  EXPECT_EQ(w.hotkeys.handlerCount(oldHotkey), 0u);
  EXPECT_FALSE(w.hotkeys.shortcut(oldHotkey));
  EXPECT_EQ(w.hotkeys.handlerCount(newHotkey), 1u);
  EXPECT_EQ(s.displayMonitor().settleSeconds, 9);
}

TEST_F(BackupTest, PanelsStartAtHomeThenWhereTheLastFileWasChosenAndTheSyncPanelAtTheSyncFolder) {
  AppState& s = start();
  const std::string elsewhere = w.temp / "elsewhere";
  fs::create_directories(elsewhere);
  writeText(elsewhere + "/plan.txt", "plan");

  s.importLayouts();  // cancelled: nothing to remember
  w.prompts.openAnswers.push_back(elsewhere + "/plan.txt");
  EXPECT_EQ(s.pickFileForGroup(), std::optional<std::string>(elsewhere + "/plan.txt"));
  s.importLayouts();
  s.chooseSyncFolder();
  ASSERT_EQ(w.prompts.openPanels.size(), 3u);
  EXPECT_EQ(w.prompts.openPanels[0].directory, w.home);
  EXPECT_EQ(w.prompts.openPanels[1].directory, w.home);
  EXPECT_EQ(w.prompts.openPanels[2].directory, elsewhere);
  ASSERT_EQ(w.prompts.folderPanels.size(), 1u);
  EXPECT_EQ(w.prompts.folderPanels[0].directory, elsewhere);

  // Synced through a folder once: the folder panel starts there, also after sync was turned off.
  const std::string syncFolder = w.temp / "sync";
  s.enableSync(syncFolder);
  s.sync().disable();
  s.chooseSyncFolder();
  ASSERT_EQ(w.prompts.folderPanels.size(), 2u);
  EXPECT_EQ(w.prompts.folderPanels[1].directory, syncFolder);
}

// After a failed save the file on disk is behind what the user has; the backup the confirmation promises
// keeps what they have.
TEST_F(BackupTest, AfterAFailedSaveTheBackupHoldsTheLayoutsInUse) {
  storeFile(fileWith(1, 1));
  runningApp(kNotes, "Notes", {simWindow("Inbox", {300, 200, 800, 600})});
  AppState& s = start();
  const std::string onDisk = readText(w.layoutsPath);
  w.files.failWrites = true;
  s.remember(row(kNotes));
  ASSERT_NE(notice().find(AppState::kSaveFailedText), std::string::npos);
  w.files.failWrites = false;
  const LayoutFile inUse = coordinator().file;
  ASSERT_EQ(readText(w.layoutsPath), onDisk);

  offer("incoming.json", fileWith(1, 2).encodeBytes());
  w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  s.importLayouts();

  std::vector<std::string> backups;
  for (const std::string& name : namesIn(layoutsFolder())) {
    if (name.starts_with("layouts.json.backup-")) backups.push_back(name);
  }
  ASSERT_EQ(backups.size(), 1u);
  const LayoutFile kept = LayoutFile::decodeBytes(readText(layoutsFolder() + "/" + backups[0]));
  EXPECT_EQ(kept, inUse);
  EXPECT_EQ(kept.configurations[1].apps.at(kNotes).windows[0].x, 300);
  EXPECT_EQ(notice(), "Imported 1 display setup and 2 groups; previous layouts saved as " + backups[0] + ".");
}

// The file is replaced, but the save that makes the imported layouts this computer's fails.
TEST_F(BackupTest, AnImportWhoseFollowUpSaveFailsSaysSoAndNotThatTheImportFailed) {
  storeFile(fileWith(2, 1));
  AppState& s = start();
  const LayoutFile incoming = fileWith(1, 1);
  offer("incoming.json", incoming.encodeBytes());
  w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  w.files.writesLeft = 1;  // the replacing write
  s.importLayouts();
  w.files.writesLeft.reset();
  w.files.failWrites = false;

  EXPECT_EQ(fileOnDisk(), incoming);
  std::string backup;
  for (const std::string& name : namesIn(layoutsFolder())) {
    if (name.starts_with("layouts.json.backup-")) backup = name;
  }
  ASSERT_FALSE(backup.empty());
  const std::string text = "Imported 1 display setup and 1 group; previous layouts saved as " + backup + ". " +
                           AppState::kImportSaveFailedText;
  EXPECT_EQ(notice(), text);
  EXPECT_EQ(alertMessages(),
            (std::vector<std::string>{"Replace 2 display setups and 1 group with 1 display setup and 1 group from "
                                      "incoming.json?",
                                      "Layouts imported"}));
  EXPECT_EQ(w.prompts.alerts.back().informativeText, text);
}

TEST_F(BackupTest, AFirstImportWithoutALayoutsFileHasNoBackup) {
  AppState& s = start();
  ASSERT_FALSE(fs::exists(w.layoutsPath));
  offer("first.json", fileWith(1, 1).encodeBytes());
  w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  s.importLayouts();
  EXPECT_EQ(w.prompts.alerts[0].messageText,
            "Replace 0 display setups and 0 groups with 1 display setup and 1 group from first.json?");
  EXPECT_EQ(notice(), "Imported 1 display setup and 1 group.");
  // Beside the layouts file only this computer's sync identity, kept there from the start.
  EXPECT_EQ(namesIn(layoutsFolder()), (std::vector<std::string>{"layouts.json", "sync-machine-id"}));
}

TEST(ImportFailures, TheUserIsToldAndNothingChanges) {
  LayoutFile newer = fileWith(1, 0);
  newer.version = 2;
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: the panel is cancelled
    std::vector<std::string> alerts;
    std::string description;  // the last alert's informative text (of a write error: its start)
    bool breakSaves = false;
    std::optional<int> writesLeft = std::nullopt;  // writes that succeed before the disk is full
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, {}, ""},
      {"not JSON",
       "layouts, please",
       {"This isn't a Tarnhold layouts file"},
       "This file isn't a Tarnhold layouts file: its text stops being JSON on line 1."},
      {"JSON broken further down",
       "{\n  \"version\": 1,\n  \"settings\": {\"a\" 1}\n}",
       {"This isn't a Tarnhold layouts file"},
       "This file isn't a Tarnhold layouts file: its text stops being JSON on line 3."},
      {"JSON of something else",
       "{\"name\": \"<a href='x:y'>x</a>\"}",
       {"This isn't a Tarnhold layouts file"},
       "This file isn't a Tarnhold layouts file."},
      {"a layouts file missing a part",
       "{\"version\": 1, \"configurations\": [], \"groups\": []}",
       {"This isn't a Tarnhold layouts file"},
       "This file isn't a Tarnhold layouts file."},
      {"empty", "\n", {"This isn't a Tarnhold layouts file"}, "This file isn't a Tarnhold layouts file: it is empty."},
      // Refused before anything is asked.
      {"a newer version",
       newer.encodeBytes(),
       {"Couldn't import layouts"},
       "This layouts file is version 2; this app supports version 1."},
      {"the file cannot be replaced",
       fileWith(2, 0).encodeBytes(),
       {"Replace 1 display setup and 1 group with 2 display setups and 0 groups from offered.json?",
        "Couldn't import layouts"},
       "Couldn't ",
       true},
      // The backup is a copy; the write that would replace the file finds the disk full.
      {"the backup is made but the file cannot be replaced",
       fileWith(2, 0).encodeBytes(),
       {"Replace 1 display setup and 1 group with 2 display setups and 0 groups from offered.json?",
        "Couldn't import layouts"},
       "Couldn't write \".layouts-",
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    t.storeFile(fileWith(1, 1));
    AppState& s = t.start();
    const LayoutFile before = s.layoutFile();
    s.restore(RunningApp{kMail, "Mail", {}});
    if (c.bytes) {
      writeText(t.w.temp / "offered.json", *c.bytes);
      t.w.prompts.openAnswers.push_back(t.w.temp / "offered.json");
    }
    t.w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
    if (c.breakSaves) t.breakSaves();
    t.w.files.writesLeft = c.writesLeft;

    s.importLayouts();
    t.w.files.writesLeft.reset();
    t.w.files.failWrites = false;
    EXPECT_EQ(t.alertMessages(), c.alerts);
    EXPECT_EQ(t.notice(), "<none>");
    EXPECT_EQ(t.coordinator().file, before);
    EXPECT_EQ(s.layoutFile(), before);
    if (!c.alerts.empty()) {
      EXPECT_EQ(t.w.prompts.alerts.back().style, Alert::Style::warning);
      ASSERT_FALSE(c.description.empty());  // every alert's text is checked
      if (c.breakSaves || c.writesLeft) {
        // A write error: its start, the system's words follow.
        EXPECT_EQ(t.w.prompts.alerts.back().informativeText.rfind(c.description, 0), 0u)
            << t.w.prompts.alerts.back().informativeText;
      } else {
        // The whole text: plain words, nothing of the parser's.
        EXPECT_EQ(t.w.prompts.alerts.back().informativeText, c.description);
      }
    }
    if (!c.breakSaves) {
      EXPECT_EQ(t.fileOnDisk(), before);
    }
    // Only a copy of the file in place is left beside it, and only when the replacing write was reached.
    std::vector<std::string> beside;
    for (const std::string& name : namesIn(fs::path(t.w.layoutsPath).parent_path().string())) {
      if (name != "layouts.json" && name != "sync-machine-id") beside.push_back(name);
    }
    if (c.writesLeft) {
      ASSERT_EQ(beside.size(), 1u);
      EXPECT_EQ(beside[0].rfind("layouts.json.backup-", 0), 0u) << beside[0];
      EXPECT_EQ(LayoutFile::decodeBytes(readText(fs::path(t.w.layoutsPath).parent_path() / beside[0])), before);
    } else if (!c.breakSaves) {
      EXPECT_TRUE(beside.empty());
    }
  }
}

TEST_F(BackupTest, ImportedTimingsOutOfRangeAreKeptAndClampedWhereTheyBecomeTimers) {
  AppState& s = start();
  LayoutFile odd = fileWith(0, 0);
  odd.settings.displaySettleSeconds = 1e300;
  odd.settings.launchWatchSeconds = -5;
  offer("odd.json", odd.encodeBytes());
  w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  s.importLayouts();
  EXPECT_EQ(fileOnDisk().settings.displaySettleSeconds, 1e300);
  EXPECT_EQ(s.displayMonitor().settleSeconds, 1e300);

  // The settle wait is at most a day.
  w.world.changeDisplays({simDisplay(1, kDisplay, "Main", {0, 0, 1920, 1080}, true),
                          simDisplay(2, "DISPLAY-B", "Side", {1920, 0, 1280, 1024})});
  w.advance(3600);
  EXPECT_EQ(s.displays().size(), 1u);
  w.advance(24 * 3600);
  EXPECT_EQ(s.displays().size(), 2u);
}

}  // namespace
}  // namespace tarnhold::app::testing
