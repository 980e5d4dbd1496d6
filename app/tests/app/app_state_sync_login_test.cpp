#include "app/command_world.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/sync_identity.h"
#include "tarnhold/sync_document.h"

#include <algorithm>
#include <filesystem>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

// The names in a folder, sorted.
std::vector<std::string> documentsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SyncCommandTest : public CommandTest {
 protected:
  std::string myDocument(const std::string& folder) {
    return folder + "/" + SyncDocument::fileName(state().sync().machineID());
  }
};

TEST_F(SyncCommandTest, TurningSyncOnWithAFolderShowsNothingAndRepublishesTheStampedFile) {
  const std::string folder = w.temp / "Shared/Tarnhold";
  LayoutFile file = LayoutFile::empty();
  LayoutGroup unowned = group("Work", {kNotes});
  unowned.machineID.reset();
  file.groups.push_back(unowned);
  storeFile(file);
  AppState& s = start();
  w.prompts.events.clear();
  ASSERT_FALSE(s.layoutFile().groups[0].machineID);

  s.enableSync(folder);
  EXPECT_TRUE(w.prompts.events.empty());
  EXPECT_TRUE(s.sync().enabled());
  EXPECT_EQ(s.sync().folderURL(), folder);
  EXPECT_TRUE(fs::exists(myDocument(folder)));
  // The views' copy holds the stamps, so the next edit does not stamp the group again.
  EXPECT_EQ(s.layoutFile(), coordinator().file);
  EXPECT_EQ(s.layoutFile().groups[0].machineID, s.sync().machineID());
  EXPECT_EQ(notice(), "<none>");
}

TEST(SyncWithoutADefaultFolder, TheUserIsToldAndOfferedAFolderPanel) {
  struct Case {
    const char* name;
    bool picksAFolder;
  };
  for (const Case& c : {Case{"cancelled", false}, Case{"picked", true}}) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    // Where another platform keeps its cloud drive: nothing here looks for it.
    fs::create_directories(t.w.home + "/Library/Mobile Documents/com~apple~CloudDocs");
    AppState& s = t.start();
    t.w.prompts.events.clear();
    const std::string chosen = t.w.temp / "Shared/Tarnhold";
    if (c.picksAFolder) t.w.prompts.folderAnswers.push_back(chosen);

    s.enableSync();
    EXPECT_EQ(t.w.prompts.events, (std::vector<std::string>{"activate", "alert: There is no default sync folder here",
                                                            "activate", "folder panel"}));
    const Alert& alert = t.w.prompts.alerts.at(0);
    EXPECT_EQ(alert.style, Alert::Style::warning);
    EXPECT_EQ(alert.informativeText, "Choose a folder to sync through instead.");
    const FolderPanel& panel = t.w.prompts.folderPanels.at(0);
    EXPECT_EQ(panel.title, "Choose Sync Folder");
    EXPECT_EQ(panel.message, "Choose a folder to sync your layouts and groups through.");
    EXPECT_EQ(panel.prompt, "Use Folder");
    EXPECT_TRUE(panel.canCreateFolders);
    EXPECT_EQ(s.sync().enabled(), c.picksAFolder);
    if (c.picksAFolder) {
      EXPECT_EQ(s.sync().folderURL(), chosen);
      EXPECT_TRUE(fs::is_directory(chosen));
    }
  }
}

TEST_F(SyncCommandTest, AFolderThatCannotBeMadeLeavesSyncOff) {
  AppState& s = start();
  writeText(w.temp / "plain-file", "x");
  w.prompts.folderAnswers.push_back(w.temp / "plain-file/Tarnhold");
  s.chooseSyncFolder();
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Couldn't turn on sync"});
  EXPECT_EQ(w.prompts.alerts[0].style, Alert::Style::warning);
  EXPECT_FALSE(w.prompts.alerts[0].informativeText.empty());
  EXPECT_FALSE(s.sync().enabled());
  EXPECT_FALSE(w.world.settings().boolValue(SyncCoordinator::kEnabledKey));

  // A cancelled panel does nothing.
  s.chooseSyncFolder();
  EXPECT_EQ(w.prompts.alerts.size(), 1u);
  EXPECT_FALSE(s.sync().enabled());
}

TEST(RemovingThisComputersFile, IsConfirmedAndReportsAFailure) {
  struct Case {
    const char* name;
    std::size_t answer;
    bool removalFails;
    bool syncOn;
    bool documentThere;
    std::vector<std::string> alerts;
  };
  const std::string ask = "Remove this computer's file from the sync folder?";
  const Case cases[] = {
      {"cancelled", 0, false, true, true, {ask}},
      {"removed", 1, false, false, false, {ask}},
      {"the removal fails", 1, true, false, true, {ask, "Couldn't remove this computer's file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    AppState& s = t.start();
    const std::string folder = t.w.temp / "sync";
    s.enableSync(folder);
    const std::string document = folder + "/" + SyncDocument::fileName(s.sync().machineID());
    ASSERT_TRUE(fs::exists(document));
    if (c.removalFails) {
      // A folder in the document's place cannot be removed as a file.
      fs::remove(document);
      fs::create_directories(document + "/inside");
    }
    t.w.prompts.alertAnswers.push_back(AlertAnswer{c.answer, false});

    s.removeSyncFile();
    EXPECT_EQ(t.alertMessages(), c.alerts);
    const Alert& confirm = t.w.prompts.alerts.at(0);
    EXPECT_EQ(confirm.informativeText,
              "Sync turns off, and your other computers stop receiving layouts from this computer. They keep what "
              "they already have, and the layouts on this computer don't change.");
    ASSERT_EQ(confirm.buttons.size(), 2u);
    EXPECT_EQ(confirm.buttons[0].title, "Cancel");
    EXPECT_EQ(confirm.buttons[1].title, "Remove");
    EXPECT_TRUE(confirm.buttons[1].destructive);
    EXPECT_EQ(confirm.cancelButton, std::optional<std::size_t>(0));
    EXPECT_EQ(s.sync().enabled(), c.syncOn);
    EXPECT_EQ(fs::exists(document), c.documentThere);
    EXPECT_EQ(s.sync().folderURL(), folder);
    EXPECT_EQ(t.notice(), "<none>");
  }
}

// Two homes of one user on one computer share the system's machine identifier and the user id, as computers
// cloned from one image do. Each sync folder test gives both homes a group of their own.
class TwoHomesOnOneComputer : public ::testing::Test {
 protected:
  static constexpr const char* kSystemMachineID = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  TempFolder shared;
  const std::string folder = shared / "Sync";
  CommandWorld first, second;

  // `identifier`: the identifier an earlier version stored, if any.
  void SetUp() override {
    for (auto [home, name] : {std::pair{&first, "First home's"}, std::pair{&second, "Second home's"}}) {
      home->w.world.machineID = kSystemMachineID;
      LayoutFile file = LayoutFile::empty();
      LayoutGroup mine = group(name, {kNotes});
      mine.machineID.reset();  // stamped with the home's identifier once sync starts
      file.groups.push_back(mine);
      home->storeFile(file);
    }
  }
  // Starts both homes, the first first, each turning sync on in the shared folder.
  std::pair<AppState*, AppState*> startBoth() {
    AppState& a = first.start();
    a.enableSync(folder);
    first.w.settle();
    AppState& b = second.start();
    b.enableSync(folder);
    second.w.settle();
    return {&a, &b};
  }
  static std::vector<std::string> groupNames(const AppState& s) {
    std::vector<std::string> names;
    for (const LayoutGroup& g : s.layoutFile().groups) names.push_back(g.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Each home publishes under its own identifier and has merged the other's group.
  void expectBothMerged(AppState& a, AppState& b) {
    EXPECT_NE(a.sync().machineID(), b.sync().machineID());
    for (AppState* home : {&a, &b}) {
      EXPECT_TRUE(fs::exists(folder + "/" + SyncDocument::fileName(home->sync().machineID())));
      EXPECT_EQ(groupNames(*home), (std::vector<std::string>{"First home's", "Second home's"}));
      const SyncStatus::Idle* idle = home->sync().status().asIdle();
      ASSERT_NE(idle, nullptr);
      EXPECT_EQ(idle->peers, std::vector<std::string>{"Sim Host"});
    }
  }
};

TEST_F(TwoHomesOnOneComputer, EachPublishesUnderItsOwnIdentifierAndMergesTheOthers) {
  auto [a, b] = startBoth();
  a->sync().pull();
  first.w.settle();
  expectBothMerged(*a, *b);
  EXPECT_EQ(documentsIn(folder).size(), 2u);
}

// An earlier version derived both homes' identifier from the system's: the home that finds the other's document
// under it says so and leaves it alone, and once given a new identifier as the status says (while it is stopped,
// the identifier removed from the preferences and from the file beside the layouts file) it publishes what it
// had under the new one, and both merge.
TEST_F(TwoHomesOnOneComputer, ASharedIdentifierIsReportedUntilTheHomeThatSaysSoIsGivenANewOne) {
  const std::string derived = "3690FFFD-8813-41BB-9E6B-77EA90E4B845";
  for (CommandWorld* home : {&first, &second}) home->w.world.settings().setString(SyncIdentity::kSettingsKey, derived);
  auto [a, b] = startBoth();
  ASSERT_EQ(a->sync().machineID(), derived);
  ASSERT_EQ(b->sync().machineID(), derived);
  a->sync().pull();
  first.w.settle();
  EXPECT_TRUE(a->sync().status().asIdle());
  EXPECT_EQ(b->sync().status(), SyncStatus::identifierInUse());
  EXPECT_EQ(groupNames(*b), std::vector<std::string>{"Second home's"});

  second.w.state.reset();
  second.w.world.settings().remove(SyncIdentity::kSettingsKey);
  fs::remove(path::join(path::folder(second.w.layoutsPath), std::string(SyncIdentity::kFileName)));
  AppState& again = second.start();
  a->sync().pull();
  first.w.settle();
  again.sync().pull();
  second.w.settle();
  expectBothMerged(*a, again);

  // Only what it owned then: at later starts the other home's group stays the other's.
  second.w.state.reset();
  AppState& later = second.start();
  for (const LayoutGroup& g : later.layoutFile().groups) {
    EXPECT_EQ(g.machineID, g.name == "First home's" ? derived : later.sync().machineID()) << g.name;
  }
}

TEST_F(CommandTest, TheLoginItemSwitchReportsOnlyARefusal) {
  AppState& s = start();
  s.restore(RunningApp{kMail, "Mail", {}});
  const std::string before = notice();
  QSignalSpy changes(&s, &AppState::changed);

  s.setLaunchAtLogin(true);
  EXPECT_TRUE(s.launchAtLogin());
  EXPECT_EQ(notice(), before);
  EXPECT_EQ(changes.count(), 1);  // the toggle reads the status again

  w.loginItem.refusal = "The autostart folder is read-only.";
  changes.clear();
  s.setLaunchAtLogin(false);
  EXPECT_TRUE(s.launchAtLogin());  // the real status: still on
  EXPECT_EQ(notice(), "Couldn't change the login item: " +
                          std::string(FileError("change the login item", "autostart", *w.loginItem.refusal).what()));
  EXPECT_GE(changes.count(), 2);
}

TEST_F(CommandTest, PickingAFileForAGroup) {
  AppState& s = start();
  w.prompts.events.clear();
  w.prompts.openAnswers.push_back(w.home + "/Notes/plan.txt");
  EXPECT_EQ(s.pickFileForGroup(), w.home + "/Notes/plan.txt");
  ASSERT_EQ(w.prompts.openPanels.size(), 1u);
  const OpenPanel& panel = w.prompts.openPanels[0];
  EXPECT_EQ(panel.title, "Add File");
  EXPECT_EQ(panel.message, "Choose a file to open whenever you restore the group.");
  EXPECT_EQ(panel.prompt, "Add");
  EXPECT_TRUE(panel.allowedExtensions.empty());
  EXPECT_EQ(w.prompts.events, (std::vector<std::string>{"activate", "open panel"}));

  EXPECT_EQ(s.pickFileForGroup(), std::nullopt);
  EXPECT_EQ(notice(), "<none>");
}

}  // namespace
}  // namespace tarnhold::app::testing
