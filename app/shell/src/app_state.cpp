#include "tarnhold/app/app_state.h"

#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/help_library.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/restore_coordinator_layouts.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/sync_identity.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/app/url_opener.h"
#include "tarnhold/app/window_presenter.h"
#include "tarnhold/configuration_matcher.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/drift.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"

#include <QCollator>
#include <QString>

namespace tarnhold::app {

namespace {

std::string joinNames(const std::vector<DisplayInfo>& displays) {
  std::string out;
  for (const DisplayInfo& d : displays) {
    if (!out.empty()) out += ", ";
    out += d.name;
  }
  return out;
}

// Every notice ends as a sentence does: a command's result that ends without a stop gets one, so it reads like the
// Desktop notices beside it, which end with theirs.
std::string sentence(std::string text) {
  if (!text.empty() && text.find_last_of(".!?") != text.size() - 1) text += '.';
  return text;
}

std::string joinTexts(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += " ";
    out += sentence(t);
  }
  return out;
}

// The saved setup the current displays belong to, exactly or by compatible sizes.
const DisplayConfiguration* matchedSetup(const RestoreCoordinator& coordinator) {
  const ConfigurationMatch match = ConfigurationMatcher::match(coordinator.displays, coordinator.file.configurations);
  if (match.kind == ConfigurationMatch::Kind::none) return nullptr;
  return &coordinator.file.configurations.at(static_cast<std::size_t>(match.index));
}

}  // namespace

AppState::AppState(AppEnvironment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {
  const os::Services& s = env_.services;
  // The permission as it is now; the published file stays empty until the coordinator has loaded it.
  accessibilityGranted_ = s.accessibility.isProcessTrusted();
  layoutFile_ = LayoutFile::empty();
  preferences_ = std::make_unique<Preferences>(s.settings);
  webOpener_ = std::make_unique<AlertingUrlOpener>(env_.urlOpener, env_.prompts);

  // The services that read and move windows, watch launches, grab hotkeys, keep the windows and check for
  // updates.
  spaces_ = std::make_unique<Spaces>(s.accessibility, s.windowServer, s.clock, s.mainQueue);
  windowController_ = std::make_shared<AXWindowController>(s.accessibility, s.windowServer, s.workspace, s.clock,
                                                           s.mainQueue, *spaces_);
  appWatcher_ = std::make_shared<AppWatcher>(s.workspace, s.accessibility);
  hotkeys_ = std::make_unique<HotkeyCenter>(env_.hotkeyFacility, s.mainQueue);
  windows_ = std::make_unique<WindowPresenter>(env_.prompts, s.settings);
  updater_ = std::make_unique<Updater>(env_.updateFramework, env_.prompts);

  // The store, the scheduler, the machine identifier and the coordinator, which loads the file.
  os::Clock* clock = &s.clock;
  auto store = std::make_shared<LayoutStore>(env_.layoutsPath, env_.files, [clock] { return clock->wallNow(); });
  auto scheduler = std::make_shared<MainQueueScheduler>(s.mainQueue);
  const std::string machineID = SyncIdentity::machineID(
      s.settings, s.host, env_.files, path::join(path::folder(env_.layoutsPath), std::string(SyncIdentity::kFileName)));
  coordinator_ =
      std::make_unique<RestoreCoordinator>(store, windowController_, appWatcher_, scheduler, machineID, s, env_.files);

  // The display monitor, settling changes as the loaded settings say, and sync on the coordinator's layouts.
  displayMonitor_ =
      std::make_unique<DisplayMonitor>(s.screens, s.mainQueue, coordinator_->file.settings.displaySettleSeconds);
  coordinatorLayouts_ = std::make_unique<RestoreCoordinatorLayouts>(*coordinator_);
  sync_ = std::make_unique<SyncCoordinator>(*coordinatorLayouts_, machineID, s.settings, s.clock, s.mainQueue, s.host,
                                            s.cloudFiles, env_.files);

  // Sync and the updater change what the views show: their announcements are the state's own.
  std::weak_ptr<AppState*> weak = self_;
  sync_->onChange = [weak] {
    if (auto self = weak.lock()) (*self)->announce();
  };
  updater_->onChange = [weak] {
    if (auto self = weak.lock()) (*self)->announce();
  };

  // Publish what the load found: the file, and the notice of a damaged file, which stays in front of later
  // notices until it has been shown.
  notice_ = coordinator_->loadNotice;
  unseenLoadNotice_ = coordinator_->loadNotice;
  layoutFile_ = coordinator_->file;
}

AppState::~AppState() {
  if (permissionTimer_) permissionTimer_->invalidate();
  // The kept windows first: their views hold the help library, the updater and the state itself.
  windows_.reset();
  // Components that call back into each other go first: sync holds the coordinator.
  sync_.reset();
  coordinatorLayouts_.reset();
  coordinator_.reset();
}

void AppState::start() {
  std::weak_ptr<AppState*> weak = self_;
  auto weakly = [weak](auto f) {
    return [weak, f](auto&&... args) {
      if (auto self = weak.lock()) f(**self, std::forward<decltype(args)>(args)...);
    };
  };

  // The displays now. A failed read starts with none: the monitor reads again after its settle delay and
  // reports what it finds as a change.
  const std::optional<std::vector<DisplayInfo>> startDisplays = displayMonitor_->currentDisplays();
  displays_ = startDisplays.value_or(std::vector<DisplayInfo>{});
  announce();
  if (startDisplays) displayMonitor_->lastEmitted = displays_;
  coordinator_->displays = displays_;
  if (startDisplays) {
    os::Log::display().info("startup displays: %{public}s", joinNames(displays_));
  } else {
    os::Log::display().error("startup displays could not be read");
  }

  // Settled display changes go to the coordinator (which restores for the new setup, when that is on); the lists
  // follow.
  displayMonitor_->onChange = weakly([](AppState& self, const std::vector<DisplayInfo>& displays) {
    self.displays_ = displays;
    self.announce();
    self.coordinator_->handleDisplayChange(displays);
    self.refresh();
  });
  displayMonitor_->start();
  if (!startDisplays) displayMonitor_->scheduleChange();

  // Launches go to the coordinator, which restores a remembered application's windows when that is on.
  appWatcher_->onLaunch = weakly([](AppState& self, const os::RunningApplication& app) {
    self.coordinator_->handleLaunch(app);
    self.refresh();
  });
  appWatcher_->start();

  // Terminations refresh the lists on a later turn.
  os::MainQueue* queue = &env_.services.mainQueue;
  workspaceTokens_.push_back(env_.services.workspace.observeTerminations([weak, queue](const os::RunningApplication&) {
    queue->post([weak] {
      if (auto self = weak.lock()) (*self)->refresh();
    });
  }));

  // Hotkeys: "Restore All" and one per group that has a shortcut.
  hotkeys_->onRestoreAll = weakly([](AppState& self) { self.restoreAll(); });
  hotkeys_->onRestoreGroup = weakly([](AppState& self, const Uuid& id) {
    if (std::optional<LayoutGroup> group = self.coordinator_->groupWithID(id)) self.restore(*group);
  });
  hotkeys_->registerRestoreAll();
  hotkeys_->sync(coordinator_->file.groups);

  // The coordinator's callbacks: each save is published to the sync folder; notices and confirmations come here.
  coordinator_->onPersist = weakly([](AppState& self) { self.sync_->schedulePublish(); });
  coordinator_->onNotice = weakly([](AppState& self, const std::string& text) { self.handleNotice(text); });
  coordinator_->confirmOpening = [weak](const LayoutGroup& group, std::int64_t applications,
                                        std::int64_t filesAndAddresses) {
    const auto self = weak.lock();
    return self && (*self)->confirmOpening(group, applications, filesAndAddresses);
  };

  // A merge from the sync folder may change layouts, groups and settings: everything that shows or uses them
  // follows.
  sync_->onMerged = weakly([](AppState& self, const MergeChanges& changes) {
    self.refresh();
    self.refreshDrift();
    self.hotkeys_->sync(self.coordinator_->file.groups);
    self.displayMonitor_->settleSeconds = self.coordinator_->file.settings.displaySettleSeconds;
    if (std::optional<std::string> text = changes.notice()) self.setNotice(std::move(text));
  });

  // Watch the permission where it can change, and publish the first lists and drift.
  startPermissionPolling();
  refresh();
  refreshDrift();

  // The welcome window (on the first start, or while access is missing), after start-up has returned.
  if (!(preferences_->hasShownWelcome() && accessibilityGranted_)) {
    queue->post([weak] {
      if (auto self = weak.lock()) (*self)->showWelcome();
    });
    preferences_->setHasShownWelcome(true);
  }

  // Sync last, so its persist schedules a publish and its merges reach every callback. Its stamping
  // changes the coordinator's file: publish that, or the views would hand the stale copy back and stamp the
  // same items again with a later time.
  sync_->start();
  if (!(coordinator_->file == layoutFile_)) refresh();
}

void AppState::handleNotice(const std::string& text) {
  if (desktopNoticeBatch_) {
    desktopNoticeBatch_->push_back(text);
  } else {
    setNotice(text);
  }
}

void AppState::setNotice(std::optional<std::string> notice) {
  if (notice) notice = sentence(std::move(*notice));
  if (unseenLoadNotice_) notice = notice ? *unseenLoadNotice_ + " " + *notice : *unseenLoadNotice_;
  notice_ = std::move(notice);
  announce();
}

void AppState::noticeShown() {
  unseenLoadNotice_.reset();
}

void AppState::startPermissionPolling() {
  if (permissionTimer_) return;
  // Where the permission cannot be missing (X11) there is no grant to notice: no poll that would only wake
  // the program.
  if (accessibilityGranted_ && !env_.services.accessibility.canBeUntrusted()) return;
  std::weak_ptr<AppState*> weak = self_;
  os::MainQueue* queue = &env_.services.mainQueue;
  permissionTimer_ = queue->scheduleRepeating(kPermissionPollSeconds, kPermissionPollTolerance, [weak, queue] {
    if (weak.expired()) return;
    queue->post([weak] {
      if (auto self = weak.lock()) (*self)->checkPermission();
    });
  });
}

void AppState::checkPermission() {
  const bool granted = env_.services.accessibility.isProcessTrusted();
  if (granted == accessibilityGranted_) return;
  accessibilityGranted_ = granted;
  // Nothing can withdraw it there: this was the last check.
  if (granted && permissionTimer_ && !env_.services.accessibility.canBeUntrusted()) {
    permissionTimer_->invalidate();
    permissionTimer_.reset();
  }
  announce();
  os::Log::display().info("accessibility permission changed: %{bool}d", granted);
  refresh();
}

// --- Published state

bool AppState::nameLess(const std::string& a, const std::string& b) {
  static const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
}

void AppState::refresh() {
  // Regular running applications with an identifier, by name; one row per application, for the first of
  // its processes (a terminal may run one per window).
  std::vector<RunningApp> rows;
  const RunningAppIndex running = coordinator_->runningAppIndex();
  for (const os::RunningApplication& app : running.applications()) {
    rows.push_back(RunningApp{*app.bundleIdentifier, app.localizedName.value_or(*app.bundleIdentifier), app});
  }
  orderByName(rows);
  runningApps_ = std::move(rows);
  announce();
  // Each application seen running that has no desktop entry teaches how to start it again.
  for (const RunningApp& row : runningApps_) coordinator_->learnLaunch(row.app);

  // Remembered: those with a layout in the matched setup, whatever its auto-restore.
  IDSet remembered;
  if (const DisplayConfiguration* setup = matchedSetup(*coordinator_)) {
    for (const RunningApp& row : runningApps_) {
      if (setup->apps.count(row.id) > 0) remembered.insert(row.id);
    }
  }
  rememberedIDs_ = std::move(remembered);
  announce();

  // The applications that never answered while launching, the file, and the running ones split into remembered
  // and others.
  incompatibleIDs_ = IDSet(coordinator_->incompatibleBundleIDs.begin(), coordinator_->incompatibleBundleIDs.end());
  announce();
  layoutFile_ = coordinator_->file;
  announce();
  rememberedApps_.clear();
  otherApps_.clear();
  for (const RunningApp& row : runningApps_) {
    (rememberedIDs_.count(row.id) > 0 ? rememberedApps_ : otherApps_).push_back(row);
  }
  announce();
  announce();
}

void AppState::refreshDrift() {
  IDSet drifted;
  std::map<std::string, std::string, text::Less> summaries;
  std::map<std::string, std::int64_t, text::Less> fullScreen;
  IDSet off;
  for (const RunningApp& row : rememberedApps_) {
    std::optional<RestoreCoordinator::LayoutAndMap> found = coordinator_->layoutAndMap(row.id);
    if (!found) continue;
    if (!found->layout.autoRestore) off.insert(row.id);
    // The windows of every process of the application; the listing leaves full-screen windows out and counts
    // them.
    const std::vector<LiveWindow> windows = windowController_->windowsForApp(row.id);
    const std::int64_t leftOut = coordinator_->fullScreenWindows(row.id);
    // An application whose windows cannot be read never counts as drifted.
    if (windows.empty() && leftOut == 0) continue;
    DriftReport report = Drift::detect(windows, found->layout.windows, coordinator_->displays, found->displayMap);
    // A saved window that stands full screen is there, not missing; but it is not at its saved frame either,
    // and a restore leaves it as it is.
    const std::int64_t inSlots = std::min(report.unmatchedSlots, leftOut);
    report.unmatchedSlots -= inSlots;
    if (inSlots > 0) fullScreen[row.id] = inSlots;
    if (report.hasDrifted()) {
      drifted.insert(row.id);
      summaries[row.id] =
          report.summary() + (inSlots > 0 ? ", " + RestoreCoordinator::fullScreenText(inSlots, false) : "");
    }
  }
  if (drifted != driftedIDs_) {
    driftedIDs_ = std::move(drifted);
    announce();
  }
  if (summaries != driftSummaries_) {
    driftSummaries_ = std::move(summaries);
    announce();
  }
  if (fullScreen != fullScreenCounts_) {
    fullScreenCounts_ = std::move(fullScreen);
    announce();
  }
  if (off != autoRestoreOff_) {
    autoRestoreOff_ = std::move(off);
    announce();
  }
}

std::string AppState::configurationName() const {
  if (displays_.empty()) return "No displays";
  if (const DisplayConfiguration* setup = matchedSetup(*coordinator_)) return setup->name;
  return DisplayConfiguration::autoName(displays_);
}

HelpLibrary& AppState::help() {
  if (!help_) help_ = std::make_unique<HelpLibrary>(env_.helpFolder);
  return *help_;
}

// --- Windows

void AppState::showWelcome() {
  windows_->present(WindowPresenter::kWelcome);
}
void AppState::showAbout() {
  windows_->present(WindowPresenter::kAbout);
}
void AppState::showHelp() {
  windows_->present(WindowPresenter::kHelp);
}

// --- Commands

void AppState::restoreAll() {
  // Asked for while another command waits in an alert (a hotkey): the notice batch of the one running
  // must not be replaced.
  if (deferWhileBusy([this] { restoreAll(); })) return;
  CommandScope scope(*this);
  setNotice(std::nullopt);
  // The windows are placed from the loop: their notices come once the last one is done.
  std::weak_ptr<AppState*> weak = self_;
  coordinator_->restoreAllRunning(false, [weak](std::vector<std::string> notices) {
    const auto self = weak.lock();
    if (self && !notices.empty()) (*self)->setNotice(joinTexts(notices));
  });
}

void AppState::restore(const LayoutGroup& group) {
  const Uuid id = group.id;
  // Run later, the group is looked up again: it may have been renamed or deleted meanwhile.
  if (deferWhileBusy([this, id] {
        if (std::optional<LayoutGroup> current = coordinator_->groupWithID(id)) restore(*current);
      })) {
    return;
  }
  CommandScope scope(*this);
  desktopNoticeBatch_.emplace();
  // The members' windows are placed from the loop: their Desktop notices join the group's once the last is done.
  auto texts = std::make_shared<std::vector<std::string>>();
  std::weak_ptr<AppState*> weak = self_;
  const GroupRestoreSummary summary = coordinator_->restore(group, [weak, texts](std::vector<std::string> notices) {
    const auto self = weak.lock();
    if (!self || notices.empty()) return;
    std::vector<std::string> all = *texts;
    all.insert(all.end(), notices.begin(), notices.end());
    (*self)->setNotice(joinTexts(all));
  });
  *texts = {summary.notice(group.name)};
  texts->insert(texts->end(), desktopNoticeBatch_->begin(), desktopNoticeBatch_->end());
  setNotice(joinTexts(*texts));
  refresh();
  desktopNoticeBatch_.reset();
  // The notice counts them as missing; the user also learns why each could not be opened.
  if (!summary.unopened.empty()) {
    Alert alert;
    alert.style = Alert::Style::warning;
    if (summary.unopened.size() == 1) {
      alert.setMessage({"Couldn't open ", Quoted{summary.unopened.front().value}});
      alert.addInformative({Quoted{summary.unopened.front().reason}});
    } else {
      alert.setMessage({"Couldn't open ", std::to_string(summary.unopened.size()), " items of ", Quoted{group.name}});
      for (const GroupRestoreSummary::Unopened& item : summary.unopened) {
        if (!alert.informativeText.empty()) alert.addInformative({"\n"});
        alert.addInformative({Quoted{item.value}, ": ", Quoted{item.reason}});
      }
    }
    env_.prompts.activateApp();
    env_.prompts.runAlert(alert);
  }
}

void AppState::saveLayoutFile(const LayoutFile& file) {
  coordinator_->file = file;
  const bool saved = persistLayouts();
  refresh();
  refreshDrift();
  // A group whose removal could not be saved comes back at the next start: its stored hotkey stays for it.
  std::vector<LayoutGroup> groups = coordinator_->file.groups;
  if (!saved) {
    for (const LayoutGroup& g : coordinator_->lastPersisted.groups) {
      const bool kept = std::any_of(groups.begin(), groups.end(), [&g](const LayoutGroup& h) { return h.id == g.id; });
      if (!kept) groups.push_back(g);
    }
  }
  hotkeys_->sync(groups);
  displayMonitor_->settleSeconds = coordinator_->file.settings.displaySettleSeconds;
}

}  // namespace tarnhold::app
