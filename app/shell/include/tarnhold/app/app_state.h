#pragma once
// The hub of the application: builds every component, owns them for the life of the process, wires their
// callbacks, starts them in a fixed order, publishes the state the views read and carries the user's
// commands. One instance per process; main thread only. Each published assignment emits changed().

#include "tarnhold/app/app_environment.h"
#include "tarnhold/display_info.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/layout_group.h"
#include "tarnhold/os/workspace.h"
#include "tarnhold/settings.h"
#include "tarnhold/text.h"

#include "tarnhold/os/subscription.h"

#include <QObject>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnhold::os {
class RepeatingTimer;
}

namespace tarnhold::app {

class AppWatcher;
class AXWindowController;
class DisplayMonitor;
class HelpLibrary;
class HotkeyCenter;
class Preferences;
class RestoreCoordinator;
class RestoreCoordinatorLayouts;
class Spaces;
class SyncCoordinator;
class Updater;
class UrlOpener;
class WindowPresenter;

// One regular running application as the lists show it: one row per application, however many processes it
// runs (`app` is the first of them).
struct RunningApp {
  std::string id;    // the bundle identifier
  std::string name;  // the localized name, else the bundle identifier
  os::RunningApplication app;
  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

using IDSet = std::set<std::string, text::Less>;

// An application the program knows of, as the group editor lists it.
struct KnownApp {
  std::string id;    // the bundle identifier
  std::string name;  // the name shown
  friend bool operator==(const KnownApp&, const KnownApp&) = default;
};

class AppState : public QObject {
  Q_OBJECT

 public:
  // Builds everything; connects and starts nothing.
  explicit AppState(AppEnvironment environment, QObject* parent = nullptr);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Connects and starts everything; called once, right after construction.
  void start();

  // --- Published state
  bool accessibilityGranted() const { return accessibilityGranted_; }
  const std::vector<DisplayInfo>& displays() const { return displays_; }
  const std::vector<RunningApp>& runningApps() const { return runningApps_; }
  const IDSet& rememberedIDs() const { return rememberedIDs_; }
  const std::optional<std::string>& notice() const { return notice_; }
  const LayoutFile& layoutFile() const { return layoutFile_; }
  const IDSet& incompatibleIDs() const { return incompatibleIDs_; }
  const std::vector<RunningApp>& rememberedApps() const { return rememberedApps_; }
  const std::vector<RunningApp>& otherApps() const { return otherApps_; }
  const IDSet& driftedIDs() const { return driftedIDs_; }
  const std::map<std::string, std::string, text::Less>& driftSummaries() const { return driftSummaries_; }
  const IDSet& autoRestoreOff() const { return autoRestoreOff_; }
  // Remembered running applications with saved windows that now stand full screen: how many. A restore leaves
  // such a window as it is, so it is not in place (nor is it missing).
  const std::map<std::string, std::int64_t, text::Less>& fullScreenCounts() const { return fullScreenCounts_; }

  // Recomputes the running-application lists and republishes the layouts file; announces six changes.
  void refresh();
  // Recomputes drift and the auto-restore marks; announces only what changed.
  void refreshDrift();
  // The name of the display setup the current displays belong to.
  std::string configurationName() const;
  // The menu has shown the notice line. Until it first has, the notice of a damaged layouts file leads every
  // notice that comes after it, so that the user learns of it.
  void noticeShown();

  // --- Components
  AXWindowController& windowController() { return *windowController_; }
  AppWatcher& appWatcher() { return *appWatcher_; }
  HotkeyCenter& hotkeys() { return *hotkeys_; }
  WindowPresenter& windows() { return *windows_; }
  Updater& updater() { return *updater_; }
  // Made on first use.
  HelpLibrary& help();
  DisplayMonitor& displayMonitor() { return *displayMonitor_; }
  RestoreCoordinator& coordinator() { return *coordinator_; }
  SyncCoordinator& sync() { return *sync_; }
  Preferences& preferences() { return *preferences_; }
  // Opens the addresses the user clicks (links of the about and help windows); a refusal becomes an alert.
  UrlOpener& webOpener() { return *webOpener_; }
  const AppEnvironment& environment() const { return env_; }

  // --- Windows
  void showWelcome();
  void showAbout();
  void showHelp();

  // --- Commands
  // Restores every running application whose layout here has auto-restore on; the Desktop notices of the
  // restores become the notice, joined by one space.
  void restoreAll();
  // Restores a group: its summary, then the Desktop notices raised meanwhile, become the notice.
  void restore(const LayoutGroup& group);
  // An edited layouts file from the settings window: persisted with deletions recorded, then the lists,
  // drift, the group hotkeys and the display settle delay follow it.
  void saveLayoutFile(const LayoutFile& file);

  // --- Commands on applications, groups, backups, sync, the login item and group files
  // (app_state_commands.cpp, app_state_backup.cpp). Each runs to its end on the main thread; one that shows an
  // alert or a panel runs a nested event loop, and "Restore All" or a group restore asked for meanwhile (a
  // hotkey) waits until it has finished.

  // Set by an operation whose save of the layouts file failed; commands that report put it before their text.
  static constexpr const char* kSaveFailedText = "Couldn't save the layouts file.";
  // The same after an import, whose file is in place but could not be saved as this computer's.
  static constexpr const char* kImportSaveFailedText = "Couldn't save the imported file.";

  // Stores the application's windows now, asking first when that replaces a layout of exactly these displays.
  void remember(RunningApp app);
  // The same, never asking.
  void updateSavedLayout(RunningApp app);
  // "Restore Now": one pass, no watching.
  void restore(const RunningApp& app);
  void setAutoRestore(bool on, const RunningApp& app);
  // The menu's "Forget": the application's layout in the matched setup is removed (a tombstone stays).
  void forget(const RunningApp& app);
  // Stores the windows of the group's running members.
  void remember(LayoutGroup group);
  // Persists the coordinator's file with deletions recorded (the settings controls after a change); on a
  // failed save the notice says so. Answers whether it saved.
  bool persistLayouts();

  // The whole layouts file to a file the user names, and back.
  void exportLayouts();
  void importLayouts();
  // "yyyy-MM-dd" of `now` in the local time zone, Gregorian, ASCII digits.
  static std::string dayStamp(Date now);

  // Turns sync on with `folder`; without one the user is told there is no default sync folder and offered a
  // folder panel.
  void enableSync(std::optional<std::string> folder = std::nullopt);
  void chooseSyncFolder();
  // After a confirmation: sync off, and this computer's document removed from the sync folder.
  void removeSyncFile();

  // Whether the login item is there; a refused change becomes the notice. Each set announces a change, so
  // a toggle reads the real status again.
  bool launchAtLogin() const;
  void setLaunchAtLogin(bool on);

  // "Show Layouts File in File Manager": when no file manager takes it, an alert says why.
  void revealLayoutsFile();

  // A file for a group, chosen in an open panel; nullopt when cancelled.
  std::optional<std::string> pickFileForGroup();

  // Every application saved in a layout or running, by name.
  std::vector<KnownApp> knownApps() const;
  // knownApps() and the group's members missing from it, by name.
  std::vector<KnownApp> memberApps(const LayoutGroup& group) const;
  // None for a running application. For one that a group restore would not start, what the restore says:
  // "not installed" (no desktop entry, no command learned when it ran here, and no program of its name
  // installed), "not learned yet: start it once" (a program of its name is installed, but how to start it is
  // learned only from its process) or "not started: " and why its learned command is refused. Else none for
  // one in a saved layout, and "not remembered".
  std::optional<std::string> memberStatus(const std::string& bundleID, const LayoutGroup& group) const;
  // The same, with the item a refused command names, as it stands in the text (the part worth keeping when the
  // text is cut).
  struct MemberStatus {
    std::string text;
    std::optional<std::string> refusedPath;
  };
  std::optional<MemberStatus> memberStatusOf(const std::string& bundleID, const LayoutGroup& group) const;
  // Why a group restore would not open this file (or file address) although it is there: what makes it a
  // program ("an executable file", "a desktop launcher", or its content type). None for anything it opens, or
  // that is missing, and for a web address.
  std::optional<std::string> whyNotOpened(const GroupResource& resource) const;

  // "1 window", "2 windows".
  static std::string windowCountText(std::int64_t count);

  // --- The four settings of the layouts file, as the General tab edits them (app_state_settings.cpp)
  // Sets one field: the published settings with that field changed replace all four settings of the
  // coordinator's file, which is persisted with deletions recorded; the display monitor takes the settle delay
  // and the coordinator's file is published. Every call saves, also when the value is the same; nothing else
  // (running applications, drift, group hotkeys) is refreshed.
  void setSetting(bool Settings::*field, bool value);
  void setSetting(double Settings::*field, double value);

  // Orders rows by name with the locale's case-insensitive comparison; stable.
  template <class Row>
  static void orderByName(std::vector<Row>& rows);
  static bool nameLess(const std::string& a, const std::string& b);

  // The polling interval of the Accessibility permission, and its tolerance (seconds).
  static constexpr double kPermissionPollSeconds = 2.0;
  static constexpr double kPermissionPollTolerance = 0.5;

 signals:
  // Announced after each published assignment, and for each change of the sync coordinator or the updater.
  void changed();

 protected:
  // For the commands that set the notice.
  void setNotice(std::optional<std::string> notice);
  std::optional<std::vector<std::string>> desktopNoticeBatch_;

 private:
  void announce() { emit changed(); }
  // The settings binding's steps after the new settings are made.
  void applySettings(const Settings& settings);
  void handleNotice(const std::string& text);
  void startPermissionPolling();
  void checkPermission();

  AppEnvironment env_;

  bool accessibilityGranted_ = false;
  std::vector<DisplayInfo> displays_;
  std::vector<RunningApp> runningApps_;
  IDSet rememberedIDs_;
  std::optional<std::string> notice_;
  std::optional<std::string> unseenLoadNotice_;
  LayoutFile layoutFile_;
  IDSet incompatibleIDs_;
  std::vector<RunningApp> rememberedApps_;
  std::vector<RunningApp> otherApps_;
  IDSet driftedIDs_;
  std::map<std::string, std::string, text::Less> driftSummaries_;
  std::map<std::string, std::int64_t, text::Less> fullScreenCounts_;
  IDSet autoRestoreOff_;

  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<UrlOpener> webOpener_;
  std::unique_ptr<Spaces> spaces_;
  std::shared_ptr<AXWindowController> windowController_;
  std::shared_ptr<AppWatcher> appWatcher_;
  std::unique_ptr<HotkeyCenter> hotkeys_;
  std::unique_ptr<WindowPresenter> windows_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<HelpLibrary> help_;
  std::unique_ptr<RestoreCoordinator> coordinator_;
  std::unique_ptr<RestoreCoordinatorLayouts> coordinatorLayouts_;
  std::unique_ptr<DisplayMonitor> displayMonitor_;
  std::unique_ptr<SyncCoordinator> sync_;
  std::unique_ptr<os::RepeatingTimer> permissionTimer_;
  std::vector<os::Subscription> workspaceTokens_;
  // --- Commands (app_state_commands.cpp)
  // Marks a command as running; when the outermost one ends, the commands deferred meanwhile are posted.
  class CommandScope {
   public:
    explicit CommandScope(AppState& state);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    AppState& state_;
  };
  // True when a command is running: `command` then runs after it.
  bool deferWhileBusy(std::function<void()> command);
  void runDeferredCommands();
  // Asks `question` + " " + `name` + "?" unless the user chose not to be asked again.
  bool confirmOverwrite(const std::string& question, const std::string& name);
  // Where an open panel starts: the folder of the file last chosen in one, else the home folder.
  std::string panelFolder();
  // Remembers the folder of a chosen file for the next open panel.
  void rememberPanelChoice(const std::optional<std::string>& chosen);
  std::optional<std::string> lastPanelFolder_;
  // Asked by a group restore that would launch many applications or open many files and web addresses at once.
  bool confirmOpening(const LayoutGroup& group, std::int64_t applications, std::int64_t filesAndAddresses);
  void rememberOrUpdate(RunningApp app, bool asking);
  std::uint64_t saveFailures() const;
  // `text`, after the failed-save sentence when a save failed since `failuresBefore`.
  std::string withSaveOutcome(std::string text, std::uint64_t failuresBefore) const;
  int commandDepth_ = 0;
  std::vector<std::function<void()>> deferredCommands_;

  // Callbacks handed to components hold this weakly and do nothing once the state is gone.
  std::shared_ptr<AppState*> self_ = std::make_shared<AppState*>(this);
};

template <class Row>
void AppState::orderByName(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return nameLess(a.name, b.name); });
}

}  // namespace tarnhold::app
