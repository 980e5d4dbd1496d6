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
class WindowPresenter;

// One regular running application as the lists show it. Two running copies of one application give two rows
// with one id.
struct RunningApp {
  std::string id;    // the bundle identifier
  std::string name;  // the localized name, else the bundle identifier
  os::RunningApplication app;
  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

using IDSet = std::set<std::string, text::Less>;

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

  // Recomputes the running-application lists and republishes the layouts file; announces six changes.
  void refresh();
  // Recomputes drift and the auto-restore marks; announces only what changed.
  void refreshDrift();
  // The name of the display setup the current displays belong to.
  std::string configurationName() const;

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
  LayoutFile layoutFile_;
  IDSet incompatibleIDs_;
  std::vector<RunningApp> rememberedApps_;
  std::vector<RunningApp> otherApps_;
  IDSet driftedIDs_;
  std::map<std::string, std::string, text::Less> driftSummaries_;
  IDSet autoRestoreOff_;

  std::unique_ptr<Preferences> preferences_;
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
  // Callbacks handed to components hold this weakly and do nothing once the state is gone.
  std::shared_ptr<AppState*> self_ = std::make_shared<AppState*>(this);
};

template <class Row>
void AppState::orderByName(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return nameLess(a.name, b.name); });
}

}  // namespace tarnhold::app
