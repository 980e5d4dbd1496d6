// AppState's construction, start and published state on the simulated world with the real coordinators.

#include "support/app_world.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/window_presenter.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>
#include <QMenu>
#include <QSignalSpy>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace tarnhold::app::testing {
namespace {

using ::tarnhold::testing::slot;

// A file with one setup for the world's display, named "Desk", holding the given layouts.
LayoutFile fileWith(std::map<std::string, AppLayout> apps) {
  // The setup's identifier is made from the world's one display, so a state started on that world
  // finds this setup and publishes its name "Desk"; with an empty map the setup still matches but
  // remembers nothing.
  LayoutFile f = LayoutFile::empty();
  DisplayConfiguration setup(DisplayConfiguration::makeID({worldDisplay()}), "Desk", {worldDisplay()});
  for (auto& [id, layout] : apps) setup.apps[id] = layout;
  f.configurations.push_back(setup);
  return f;
}

// Adds a process with one window titled "Doc"; the default frame is where the tests expect the
// saved layout's window to stand, since a restore below moves a displaced window back to exactly
// {100, 100, 800, 600}.
os::Pid run(AppWorld& w, std::string bundleID, std::optional<std::string> name, os::Rect frame = {100, 100, 800, 600}) {
  os::SimProcess p;
  p.bundleID = std::move(bundleID);
  p.name = std::move(name);
  // The window is added after the process, because addWindow needs the pid that addProcess hands
  // out.
  const os::Pid pid = w.world.addProcess(p);
  w.world.addWindow(pid, simWindow("Doc", frame));
  return pid;
}

// Counts presentations of the welcome window.
int* countWelcomes(AppState& state) {
  // Allocated on the heap so the counter outlives this function while the factory lambda still
  // points at it; the caller takes ownership, as WelcomeRuleOverThreeStarts does with a
  // unique_ptr.
  auto* count = new int(0);
  // Replacing the welcome factory means each presentation bumps the count and yields a blank
  // QWidget instead of the real window.
  state.windows().setFactory(WindowPresenter::kWelcome, [count] {
    ++*count;
    return new QWidget();
  });
  return count;
}

// A file that is not a layouts file, and a pipe in its place (which a read would wait on forever): the start
// goes on with no layouts, the file is set aside and the notice says so before any view exists.
TEST(AppStateStart, ADamagedFilesNoticeIsThereBeforeAnyView) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> put;
  };
  const Case cases[] = {
      {"not JSON", [](const std::string& path) { writeText(path, "{ not json"); }},
       {"a pipe",
       [](const std::string& path) {
         // mkfifo does not create missing folders, so the layouts file's folder is made before the
         // pipe is put in the file's place.
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case, so a set-aside file left by the first case is not counted in the
    // second.
    AppWorld w;
    c.put(w.layoutsPath);
    // makeState constructs without starting, so the notice checked next exists before start has
    // made any view.
    AppState& state = w.makeState();
    ASSERT_TRUE(state.notice().has_value());
    EXPECT_NE(state.notice()->find("broken"), std::string::npos) << *state.notice();
    state.start();
    w.settle();
    EXPECT_TRUE(state.notice().has_value());
    // Whatever the damage, the state goes on with an empty layout file rather than a partly read
    // one.
    EXPECT_EQ(state.layoutFile(), LayoutFile::empty());
    std::vector<std::string> setAside;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(w.layoutsPath).parent_path())) {
      // rfind at position 0 acts as a prefix test; exactly one match means the damaged file was
      // set aside once, not on every read.
      if (entry.path().filename().string().rfind("layouts.json.broken-", 0) == 0) setAside.push_back(entry.path());
    }
    EXPECT_EQ(setAside.size(), 1u);
  }
}

TEST(AppStateStart, PublishesDisplaysListsAndTheSetupName) {
  AppWorld w;
  // Stored with false as savedLayout's second argument, which is what the auto-restore-off check
  // below expects for the Editor.
  writeText(w.layoutsPath, fileWith({{"org.example.Editor", savedLayout("Editor", false)}}).encodeBytes());
  run(w, "org.example.Editor", "Editor");
  run(w, "org.example.Viewer", "viewer");
  run(w, "org.example.Nameless", std::nullopt);
  os::SimProcess helper;
  helper.bundleID = "org.example.Helper";
  // An accessory process with no window; it must not appear among the three running rows.
  helper.policy = os::ActivationPolicy::accessory;
  w.world.addProcess(helper);

  AppState& state = w.startState();
  ASSERT_EQ(state.displays().size(), 1u);
  EXPECT_EQ(state.displays()[0].uuid, "DISPLAY-A");
  EXPECT_EQ(state.configurationName(), "Desk");
  std::vector<std::string> names;
  for (const RunningApp& r : state.runningApps()) names.push_back(r.name);
  // By name, case-insensitively; a nameless application under its identifier; accessories left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "org.example.Nameless", "viewer"}));
  EXPECT_EQ(state.rememberedIDs(), IDSet{"org.example.Editor"});
  ASSERT_EQ(state.rememberedApps().size(), 1u);
  // Three listed applications minus the one remembered leaves two others.
  EXPECT_EQ(state.otherApps().size(), 2u);
  // Auto-restore off is marked; the window stands where it was saved, so nothing drifted.
  EXPECT_EQ(state.autoRestoreOff(), IDSet{"org.example.Editor"});
  EXPECT_TRUE(state.driftedIDs().empty());
}

TEST(AppStateStart, SetupNamesWithoutAMatchAndWithoutDisplays) {
  AppWorld w;
  AppState& state = w.startState();
  // With no layouts file no setup matches, so the name falls back to autoName for the one built-in
  // display.
  EXPECT_EQ(state.configurationName(), DisplayConfiguration::autoName(state.displays()));
  EXPECT_EQ(state.configurationName(), "1 display: built-in");

  AppWorld none;
  none.world.setDisplays({});
  // No displays give no setup to match, so nothing can be remembered either.
  EXPECT_EQ(none.startState().configurationName(), "No displays");
  EXPECT_TRUE(none.state->rememberedIDs().empty());
}

TEST(AppStateStart, DisplaysThatCannotBeReadAtStartAreReadAgainAfterTheSettleDelay) {
  AppWorld w;
  writeText(w.layoutsPath, fileWith({{"org.example.Editor", savedLayout("Editor")}}).encodeBytes());
  run(w, "org.example.Editor", "Editor");
  // Only the first screen read fails: the state starts with no displays, and the re-read after
  // displaySettleSeconds (plus 0.1 to pass the deadline) succeeds, after which the "Desk" setup
  // matches and the Editor is remembered again.
  w.world.failingScreenReads = 1;
  AppState& state = w.startState();
  EXPECT_TRUE(state.displays().empty());
  EXPECT_EQ(state.configurationName(), "No displays");
  EXPECT_TRUE(state.rememberedIDs().empty());
  w.advance(state.layoutFile().settings.displaySettleSeconds + 0.1);
  ASSERT_EQ(state.displays().size(), 1u);
  EXPECT_EQ(state.configurationName(), "Desk");
  EXPECT_EQ(state.rememberedIDs(), IDSet{"org.example.Editor"});
}

TEST(AppStateStart, OrderByNameIsStableAndCaseInsensitive) {
  std::vector<RunningApp> rows;
  // Each name is its own identifier too; "beta", "Alpha", "alpha", "Beta", "ALPHA" sort to the
  // Alphas in input order, then the betas in input order, so equal names keep their original
  // places.
  for (const char* n : {"beta", "Alpha", "alpha", "Beta", "ALPHA"}) rows.push_back(RunningApp{n, n, {}});
  AppState::orderByName(rows);
  std::vector<std::string> names;
  for (const RunningApp& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "ALPHA", "beta", "Beta"}));
}

TEST(AppStateStart, RefreshAnnouncesSixChangesAndDriftOnlyChanges) {
  AppWorld w;
  writeText(w.layoutsPath, fileWith({{"org.example.Editor", savedLayout("Editor")}}).encodeBytes());
  const os::Pid pid = run(w, "org.example.Editor", "Editor");
  AppState& state = w.startState();
  QSignalSpy spy(&state, &AppState::changed);

  state.refresh();
  // Each refresh announces six changes whether or not anything changed, so two refreshes give 12.
  EXPECT_EQ(spy.count(), 6);
  state.refresh();
  EXPECT_EQ(spy.count(), 12);
  state.refreshDrift();
  // refreshDrift announces only what changed; with the window where it was saved, the count stays
  // at 12.
  EXPECT_EQ(spy.count(), 12);

  // The window moves: drift and its summary change (two announcements), then nothing more.
  w.world.setFrame(*w.world.windowsOf(pid).front(), {300, 300, 800, 600});
  state.refreshDrift();
  // 12 plus 2 for the drift set and its summary gives 14.
  EXPECT_EQ(spy.count(), 14);
  EXPECT_EQ(state.driftedIDs(), IDSet{"org.example.Editor"});
  EXPECT_EQ(state.driftSummaries().at("org.example.Editor"), "1 window moved");
  state.refreshDrift();
  EXPECT_EQ(spy.count(), 14);
}

TEST(AppStateStart, LaunchesAndDisplayChangesRefreshTheListsButNotDrift) {
  AppWorld w;
  writeText(w.layoutsPath, fileWith({{"org.example.Editor", savedLayout("Editor")}}).encodeBytes());
  const os::Pid pid = run(w, "org.example.Editor", "Editor");
  AppState& state = w.startState();
  // The window is moved before the launch, so drift would show if the launch or display change
  // recomputed it; driftedIDs staying empty shows they do not.
  w.world.setFrame(*w.world.windowsOf(pid).front(), {300, 300, 800, 600});

  os::SimApp viewer;
  viewer.bundleID = "org.example.Viewer";
  viewer.name = "Viewer";
  w.world.installApp(viewer);
  w.world.launch("org.example.Viewer");
  // One simulated second lets the launch be noticed and the running list refreshed.
  w.advance(1.0);
  ASSERT_EQ(state.runningApps().size(), 2u);
  EXPECT_TRUE(state.driftedIDs().empty());

  w.world.changeDisplays({simDisplay(1, "DISPLAY-A", "Main", {0, 0, 1920, 1080}, true),
                          simDisplay(2, "DISPLAY-B", "Side", {1920, 0, 1280, 1024})});
  // A second display gives a different setup identifier, so after the settle delay "Desk" no
  // longer matches and nothing is remembered.
  w.advance(state.layoutFile().settings.displaySettleSeconds + 0.1);
  EXPECT_EQ(state.displays().size(), 2u);
  EXPECT_EQ(state.configurationName(), "2 displays: built-in + 1 external");
  EXPECT_TRUE(state.rememberedIDs().empty());
  EXPECT_TRUE(state.driftedIDs().empty());
}

TEST(AppStateStart, WelcomeRuleOverThreeStarts) {
  struct Case {
    bool trusted;
    std::vector<int> shown;  // welcomes per start
  };
  // Trusted: the welcome shows on the first start only. Not trusted: it shows at every start,
  // although hasShownWelcome is set each time.
  for (const Case& c : {Case{true, {1, 0, 0}}, Case{false, {1, 1, 1}}}) {
    SCOPED_TRACE(c.trusted ? "trusted" : "not trusted");
    os::MemorySettingsStore kept;
    for (int start = 0; start < 3; ++start) {
      AppWorld w;
      w.world.trusted = c.trusted;
      // The settings from the previous start are copied in, so each of the three starts sees what
      // the one before kept.
      w.world.settings() = kept;
      AppState& state = w.makeState();
      std::unique_ptr<int> count(countWelcomes(state));
      state.start();
      EXPECT_EQ(*count, 0) << "shown only after start has returned";
      w.settle();
      EXPECT_EQ(*count, c.shown[start]) << "start " << start;
      EXPECT_TRUE(state.preferences().hasShownWelcome());
      // Copied back out so the next start inherits the welcome flag this start stored.
      kept = w.world.settings();
    }
  }
}

TEST(AppStateStart, PermissionGrantedWhileRunningIsSeenWithinOnePoll) {
  AppWorld w;
  w.world.trusted = false;
  run(w, "org.example.Editor", "Editor");
  AppState& state = w.startState();
  w.settle();
  EXPECT_FALSE(state.accessibilityGranted());
  w.world.trusted = true;
  QSignalSpy spy(&state, &AppState::changed);
  // Just before the first poll, one interval after start, the new trust must not be seen yet.
  w.advance(AppState::kPermissionPollSeconds - 0.1);
  EXPECT_FALSE(state.accessibilityGranted()) << "the first check comes one interval after start";
  // Going past the interval plus the poll's tolerance makes sure the check has run.
  w.advance(0.1 + AppState::kPermissionPollTolerance);
  EXPECT_TRUE(state.accessibilityGranted());
  // The grant and one refresh: six list announcements; drift is not recomputed.
  EXPECT_EQ(spy.count(), 7);
  bool logged = false;
  for (const os::LogRecord& r : w.log->records()) {
    // The raw format string is compared, not the rendered message, so the bool placeholder is
    // matched as written.
    logged = logged || (r.category == "display" && r.format == "accessibility permission changed: %{bool}d");
  }
  EXPECT_TRUE(logged);
}

// Where the permission cannot be missing (X11), the poll never starts when trust is there at start, and stops at
// a grant: an idle program is not woken every 2 s for nothing. Elsewhere it polls on, as before.
TEST(AppStateStart, ThePermissionPollEndsWhereTrustIsGrantedForGood) {
  struct Case {
    const char* name;
    bool canBeMissing;
    bool trustedAtStart;
    // Loop timers counted after start; a poll timer is the only one expected here.
    std::size_t timersAtStart;
    std::size_t timersAfterGrant;
  };
  const Case cases[] = {
      {"cannot be missing, trusted at start", false, true, 0, 0},
      {"cannot be missing, granted later", false, false, 1, 0},
      {"can be missing, trusted at start", true, true, 1, 1},
      {"can be missing, granted later", true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld w;
    w.world.trustCanBeMissing = c.canBeMissing;
    w.world.trusted = c.trustedAtStart;
    AppState& state = w.startState();
    w.settle();
    // Where trust cannot be missing and is there at start, no poll timer is made at all.
    EXPECT_EQ(w.world.loop().timers().size(), c.timersAtStart);
    w.world.trusted = true;
    w.advance(AppState::kPermissionPollSeconds + AppState::kPermissionPollTolerance);
    EXPECT_TRUE(state.accessibilityGranted());
    EXPECT_EQ(w.world.loop().timers().size(), c.timersAfterGrant);
    const std::size_t checks = w.world.countCalls("isProcessTrusted");
    // A further minute of simulated time shows by the isProcessTrusted call count whether any
    // checks still run.
    w.advance(60);
    EXPECT_EQ(w.world.countCalls("isProcessTrusted") > checks, c.timersAfterGrant > 0) << "checks in a minute";
  }
}

TEST(AppStateStart, HotkeysRestoreAllAndExistingGroupsOnly) {
  AppWorld w;
  LayoutFile file = fileWith({{"org.example.Editor", savedLayout("Editor")}});
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = "Work";
  group.apps = {"org.example.Editor"};
  file.groups.push_back(group);
  writeText(w.layoutsPath, file.encodeBytes());
  const os::Pid pid = run(w, "org.example.Editor", "Editor");
  AppState& state = w.startState();
  // The group's hotkey name is derived from its id, so it is the key both for its handler and its
  // stored shortcut.
  const std::string groupName = HotkeyCenter::groupName(group.id);
  EXPECT_EQ(w.hotkeys.handlerCount(HotkeyCenter::kRestoreAllName), 1u);
  EXPECT_EQ(w.hotkeys.handlerCount(groupName), 1u);

  // Shortcuts are set so that releasing each name below runs its handler.
  w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, 256});
  w.hotkeys.setShortcut(groupName, Shortcut{13, 256});
  w.world.setFrame(*w.world.windowsOf(pid).front(), {300, 300, 800, 600});
  // Restore All puts the moved window back at its saved frame.
  w.hotkeys.release(HotkeyCenter::kRestoreAllName);
  w.settle();
  EXPECT_EQ(w.world.currentFrame(*w.world.windowsOf(pid).front()), (os::Rect{100, 100, 800, 600}));

  w.hotkeys.release(groupName);
  w.settle();
  EXPECT_EQ(state.notice(), std::optional<std::string>("Work: restored 1."));

  // The group is deleted in the settings: its handler and its stored shortcut go.
  LayoutFile edited = state.layoutFile();
  edited.groups.clear();
  // Saving a file without the group drops its handler and its stored shortcut together.
  state.saveLayoutFile(edited);
  EXPECT_EQ(w.hotkeys.handlerCount(groupName), 0u);
  EXPECT_FALSE(w.hotkeys.shortcut(groupName).has_value());
}

// A hand-edited settings file gives two groups the same keys: the later group's keys are ignored while it runs,
// and kept, so mending the first group's entry by hand gives the second its keys at the next start.
TEST(AppStateStart, ARepeatedStoredHotkeyIsIgnoredForTheRunAndKept) {
  AppWorld w;
  LayoutFile file = fileWith({{"org.example.Editor", savedLayout("Editor")}});
  LayoutGroup first, second;
  // Each group is filled through a pointer, then copied into the file, so first and second keep
  // their ids for the keys below.
  for (auto [g, name] : {std::pair{&first, "First"}, std::pair{&second, "Second"}}) {
    g->id = Uuid::random();
    g->name = name;
    g->apps = {"org.example.Editor"};
    file.groups.push_back(*g);
  }
  writeText(w.layoutsPath, file.encodeBytes());
  run(w, "org.example.Editor", "Editor");
  // The mended keys differ from the shared ones in key code only, with the same modifiers.
  const Shortcut keys{40, Shortcut::kControl | Shortcut::kOption}, mended{37, Shortcut::kControl | Shortcut::kOption};
  const std::string firstKey = SystemHotkeyFacility::preferenceKey(HotkeyCenter::groupName(first.id)),
                    secondKey = SystemHotkeyFacility::preferenceKey(HotkeyCenter::groupName(second.id));
  // Both groups get the same encoded keys in the settings before start, as a hand edit would leave
  // them.
  w.world.settings().setString(firstKey, SystemHotkeyFacility::encode(keys));
  w.world.settings().setString(secondKey, SystemHotkeyFacility::encode(keys));

  AppState& state = w.startState();
  // The shared keys run the first group only; the second group's copy was ignored at start.
  w.hotkeys.keys().release(keys);
  w.settle();
  EXPECT_EQ(state.notice(), std::optional<std::string>("First: restored 1."));
  EXPECT_FALSE(w.hotkeys.shortcut(HotkeyCenter::groupName(second.id)));
  EXPECT_TRUE(
      w.log->contains("restore", os::LogLevel::error,
                      "hotkey " + HotkeyCenter::groupName(second.id) +
                          " of the group \u201CSecond\u201D ignored: the group \u201CFirst\u201D has the same keys"));
  // Saving the groups again leaves the entry as it is.
  state.saveLayoutFile(state.layoutFile());
  // Ignored for the run but not deleted: saving the layout file leaves the second group's stored
  // entry unchanged.
  EXPECT_EQ(w.world.settings().stringValue(secondKey), SystemHotkeyFacility::encode(keys));

  // Tarnhold quits, the first group's entry is mended by hand, and it starts again.
  w.state.reset();
  w.world.settings().setString(firstKey, SystemHotkeyFacility::encode(mended));
  // A new hotkey facility over the same settings store stands for the next run reading what the
  // last one left.
  MemoryHotkeyFacility nextRun(w.world.settings());
  w.state = std::make_unique<AppState>(AppEnvironment{w.world.services(), w.files, w.layoutsPath, w.prompts,
                                                      w.urlOpener, w.fileRevealer, w.loginItem, nextRun, w.updates,
                                                      w.helpFolder});
  w.state->start();
  // With the first group now on other keys, the shared keys belong to the second group.
  nextRun.keys().release(keys);
  w.settle();
  EXPECT_EQ(w.state->notice(), std::optional<std::string>("Second: restored 1."));
  nextRun.keys().release(mended);
  w.settle();
  EXPECT_EQ(w.state->notice(), std::optional<std::string>("First: restored 1."));
  // The state is destroyed while nextRun, declared in this test, still exists.
  w.state.reset();
}

// A sync folder with one peer's document, and sync turned on in the settings before start.
struct SyncedWorld : AppWorld {
  std::string folder = temp / "sync";
  SyncedWorld() {
    // Sync is turned on and pointed at the folder in the settings before any state exists, so
    // start finds it on.
    world.settings().setBool(SyncCoordinator::kEnabledKey, true);
    world.settings().setString(SyncCoordinator::kFolderPathKey, folder);
    std::filesystem::create_directories(folder);
  }
  // Everything in `file` is published as the peer's own.
  void publishPeer(LayoutFile file) {
    for (DisplayConfiguration& c : file.configurations) {
      // Stamping every layout and group with the peer's id makes them count as the peer's own
      // rather than this machine's.
      for (auto& [id, layout] : c.apps) layout.machineID = "PEER-1";
    }
    for (LayoutGroup& g : file.groups) g.machineID = "PEER-1";
    const SyncDocument doc = SyncDocument::make(file, "PEER-1", "Laptop", date::utc(2030, 1, 1));
    // The document's file name is derived from the peer's id; the peer's name "Laptop" is what the
    // merge notice reports.
    writeText(folder + "/" + SyncDocument::fileName("PEER-1"), doc.encodeBytes());
  }
};

TEST(AppStateStart, SyncStartsLastAndTheStateShowsWhatItStamped) {
  SyncedWorld w;
  // A layout without an owner: sync gives it this machine's id when it starts.
  LayoutFile file = fileWith({{"org.example.Editor", savedLayout("Editor")}});
  // Clearing machineID leaves the layout without an owner, for sync to stamp at start.
  file.configurations[0].apps["org.example.Editor"].machineID.reset();
  writeText(w.layoutsPath, file.encodeBytes());
  AppState& state = w.startState();
  const AppLayout& published = state.layoutFile().configurations.at(0).apps.at("org.example.Editor");
  ASSERT_TRUE(published.machineID.has_value());
  EXPECT_EQ(*published.machineID, state.sync().machineID());
  // The published file and the coordinator's file are the same, so the state shows the stamped
  // version.
  EXPECT_EQ(state.layoutFile(), state.coordinator().file);

  // Its persist reached the publish that start connected.
  w.advance(SyncCoordinator::debounceSeconds + 0.1);
  EXPECT_TRUE(std::filesystem::exists(w.folder + "/" + SyncDocument::fileName(state.sync().machineID())));
}

TEST(AppStateStart, AMergeRefreshesAndShowsItsNoticeOnlyWhenItHasOne) {
  SyncedWorld w;
  w.publishPeer(fileWith({{"org.example.Editor", savedLayout("Editor")}}));
  run(w, "org.example.Editor", "Editor");
  AppState& state = w.startState();
  w.settle();
  EXPECT_EQ(state.notice(), std::optional<std::string>("Synced from Laptop: 1 layout."));
  EXPECT_EQ(state.rememberedIDs(), IDSet{"org.example.Editor"});

  // A later pull whose merge changes nothing leaves the notice alone, whatever it says by then.
  w.loginItem.refusal = "not allowed";
  // A refused login item replaces the sync notice with another, so the check below sees whether a
  // later merge overwrites it.
  state.setLaunchAtLogin(true);
  const std::optional<std::string> shown = state.notice();
  ASSERT_TRUE(shown.has_value());
  ASSERT_NE(*shown, "Synced from Laptop: 1 layout.");
  const std::optional<Date> pulledBefore = state.sync().status().asIdle()->lastSync;
  // Past the poll interval and its tolerance, a second pull runs; its lastSync differs from the
  // first.
  w.advance(SyncCoordinator::pollSeconds + SyncCoordinator::pollToleranceSeconds + 1);
  ASSERT_NE(state.sync().status().asIdle(), nullptr);
  ASSERT_NE(state.sync().status().asIdle()->lastSync, pulledBefore) << "a pull ran";
  EXPECT_EQ(state.sync().status().asIdle()->peers, std::vector<std::string>{"Laptop"});
  // That pull brought nothing new, so the notice is left as it was.
  EXPECT_EQ(state.notice(), shown);
}

TEST(AppStateStart, ADamagedFilesNoticeLeadsLaterNoticesUntilTheMenuHasShownIt) {
  SyncedWorld w;
  writeText(w.layoutsPath, "{ not json");
  w.publishPeer(fileWith({{"org.example.Editor", savedLayout("Editor")}}));
  AppState& state = w.makeState();
  // The damaged-file notice exists before start.
  const std::string damaged = state.notice().value_or("");
  ASSERT_NE(damaged.find("broken"), std::string::npos) << damaged;

  // The first pull merges a second after start; a hotkey's "Restore All" clears the notice.
  state.start();
  w.settle();
  // The sync notice is appended after the damaged one instead of replacing it.
  EXPECT_EQ(state.notice(), std::optional<std::string>(damaged + " Synced from Laptop: 1 layout."));
  state.restoreAll();
  // Restore All clears the sync part; the damaged part stays because the menu has not shown it
  // yet.
  EXPECT_EQ(state.notice(), std::optional<std::string>(damaged));

  // Once the menu has shown it, it goes like any notice.
  MenuContent menu(state, nullptr);
  QMenu shown;
  // Showing the menu marks the notice as seen, so the next Restore All clears it entirely.
  menu.aboutToShow(&shown);
  state.restoreAll();
  EXPECT_FALSE(state.notice().has_value());
}

TEST(AppStateStart, AGroupMergedInGetsItsHotkeyAtOnce) {
  SyncedWorld w;
  AppState& state = w.startState();
  LayoutFile peer = LayoutFile::empty();
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = "Shared";
  group.updatedAt = date::utc(2030, 1, 1);
  peer.groups.push_back(group);
  w.publishPeer(peer);
  // The pull is called directly instead of waiting for the poll.
  state.sync().pull();
  ASSERT_EQ(state.layoutFile().groups.size(), 1u);
  EXPECT_EQ(state.notice(), std::optional<std::string>("Synced from Laptop: 1 group."));
  // The merged group's hotkey handler is registered by the pull itself, without a restart.
  EXPECT_EQ(w.hotkeys.handlerCount(HotkeyCenter::groupName(group.id)), 1u);
}

}  // namespace
}  // namespace tarnhold::app::testing
