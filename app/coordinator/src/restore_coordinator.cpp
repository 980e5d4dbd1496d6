/*
 * Owns the layouts file in memory and drives restores from it. It loads and persists the file,
 * matches the current displays to a saved configuration, and runs one RestoreSession per
 * application identifier in sessions_, routing watcher events to the sessions that observe those
 * processes. Group restores first count launches and opens and may ask for confirmation, then
 * launch, restore and open each member. Batches gather the sessions they start and hand over their
 * notices once all have ended. Handlers and scheduled work hold a weak liveness token, so they do
 * nothing once the coordinator is gone.
 */
#include "tarnhold/app/restore_coordinator.h"

#include "tarnhold/app/resource_check.h"
#include "tarnhold/capture.h"
#include "tarnhold/configuration_matcher.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/url.h"
#include "tarnhold/web_address.h"
#include "tarnhold/window_matcher.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

namespace tarnhold::app {

namespace {

// Moves the value for `key` out of the map and erases its entry; an absent key yields a
// default-built value and leaves the map as it was.
template <class Map>
typename Map::mapped_type take(Map& map, const std::string& key) {
  typename Map::mapped_type out{};
  if (auto it = map.find(key); it != map.end()) {
    out = std::move(it->second);
    map.erase(it);
  }
  return out;
}

// The save took place; only making the rename durable failed.
void logFolderNotFlushed(const std::optional<std::string>& reason) {
  // Only a present reason is logged; an empty optional means the rename was flushed as well.
  if (reason) os::Log::store().error("saved, but the folder could not be flushed: %{public}s", *reason);
}

// The window controller as a restore of some of an application's processes sees it: their windows alone.
class ProcessScopedWindows : public WindowControlling {
 public:
  ProcessScopedWindows(std::shared_ptr<AXWindowController> controller, std::shared_ptr<std::set<os::Pid>> scope)
      : controller_(std::move(controller)), scope_(std::move(scope)) {}

  // Windows come only from processes in the shared scope set, which restoreLaunched and
  // handleTerminate edit in place, so later calls see its current members.
  std::vector<LiveWindow> windowsForApp(const std::string& bundleID) override {
    std::vector<LiveWindow> out;
    for (os::Pid pid : controller_->pids(bundleID)) {
      if (scope_->count(pid) == 0) continue;
      std::vector<LiveWindow> windows = controller_->windowsForPid(pid);
      out.insert(out.end(), std::make_move_iterator(windows.begin()), std::make_move_iterator(windows.end()));
    }
    return out;
  }
  // Window identifiers already come from scoped listings, so placing and moving pass straight
  // through to the controller.
  std::shared_ptr<ScheduledTask> apply(const PlacementTarget& target, const std::string& windowID,
                                       ApplyCompletion completion) override {
    return controller_->apply(target, windowID, std::move(completion));
  }
  std::shared_ptr<ScheduledTask> moveWindow(const std::string& windowID, std::int64_t desktop,
                                            const std::string& displayUUID, MoveCompletion completion) override {
    return controller_->moveWindow(windowID, desktop, displayUUID, std::move(completion));
  }

 private:
  const std::shared_ptr<AXWindowController> controller_;
  const std::shared_ptr<std::set<os::Pid>> scope_;
};

// A file that can be run: the regular file the path leads to, with an execute bit.
bool isProgram(FileSystem& files, const std::string& path) {
  // Follows links first, so a link to an executable counts and an executable link to a folder does
  // not.
  const std::optional<std::string> real = files.realPath(path);
  if (!real) return false;
  const std::optional<FileStat> st = files.stat(*real);
  return st && st->type == FileStat::Type::regular && (st->permissions & 0111) != 0;
}

// OR-ing 0x20 lowers an ASCII capital and leaves a lower-case letter as it is, so "FILE", "File"
// and "file" all match; only 'F' or 'f' turn into 'f' this way.
bool isFileScheme(std::string_view scheme) {
  return scheme.size() == 4 && (scheme[0] | 0x20) == 'f' && (scheme[1] | 0x20) == 'i' && (scheme[2] | 0x20) == 'l' &&
         (scheme[3] | 0x20) == 'e';
}

}  // namespace

// --- Construction, persisting and lookups

RestoreCoordinator::RestoreCoordinator(std::shared_ptr<LayoutStore> store_,
                                       std::shared_ptr<AXWindowController> controller_,
                                       std::shared_ptr<AppWatcher> watcher_, std::shared_ptr<Scheduling> scheduler_,
                                       std::string machineID_, const os::Services& services, FileSystem& files)
    : file(LayoutFile::empty()),
      machineID(std::move(machineID_)),
      store(std::move(store_)),
      controller(std::move(controller_)),
      watcher(std::move(watcher_)),
      scheduler(std::move(scheduler_)),
      lastPersisted(file),
      workspace_(services.workspace),
      clock_(services.clock),
      mainQueue_(services.mainQueue),
      files_(files),
      life_(std::make_shared<Life>(Life{this})),
      learnedLaunches_(path::join(path::folder(store->fileURL()), std::string(LearnedLaunches::fileName)), machineID,
                       files, [clock = &services.clock] { return clock->wallNow(); }) {
  // Three outcomes: a loaded file becomes both the file and the persisted copy; a corrupt one
  // starts from what the store hands back and sets loadNotice; anything else starts empty.
  LoadResult result = store->load();
  if (auto* loaded = std::get_if<LoadResult::Loaded>(&result.value)) {
    file = std::move(loaded->file);
    lastPersisted = file;
    if (loaded->backfilledGroupIDs) {
      // The new identifiers must reach the disk before anything else can change them.
      persist(true);
      os::Log::store().info("assigned ids to groups that had none");
    }
  } else if (auto* corrupt = std::get_if<LoadResult::Corrupt>(&result.value)) {
    file = std::move(corrupt->file);
    if (!corrupt->backupPath) {
      loadNotice = "The layouts file couldn't be read or moved aside. Tarnhold started with no layouts.";
      os::Log::store().error("corrupt layouts file could not be moved aside");
    } else {
      loadNotice = "The layouts file couldn't be read. It was moved aside as " + path::fileName(*corrupt->backupPath) +
                   ", and Tarnhold started with no layouts.";
      os::Log::store().error("corrupt layouts file moved to %{private}s", *corrupt->backupPath);
    }
    // The persisted copy equals the file, so the first save reconciles nothing against the
    // unreadable file.
    lastPersisted = file;
  } else {
    file = LayoutFile::empty();
    lastPersisted = file;
  }

  // The coordinator is still being built, so its handlers hold a liveness token rather than the
  // coordinator itself: once the coordinator is gone they do nothing.
  std::weak_ptr<Life> weak = life_;
  // handleWindowsChanged only gathers process ids and posts one pass per turn of the main loop.
  watcher->onWindowsChanged = [weak](os::Pid pid) {
    if (auto life = weak.lock()) life->coordinator->handleWindowsChanged(pid);
  };
  watcher->onTerminate = [weak](const std::string& bundleID, os::Pid pid) {
    if (auto life = weak.lock()) life->coordinator->handleTerminate(bundleID, pid);
  };
}

RestoreCoordinator::~RestoreCoordinator() = default;

void RestoreCoordinator::persist(bool recordDeletions) {
  // The success flag from savePersisting is dropped; saveFailures and the log still record a
  // failure.
  savePersisting(recordDeletions);
}

bool RestoreCoordinator::savePersisting(bool recordDeletions) {
  // Reconciling against lastPersisted stamps this machine's identifier and the wall time on what
  // changed since the last good save, and with recordDeletions it records removals too.
  file = file.reconciled(lastPersisted, machineID, clock_.wallNow(), recordDeletions);
  try {
    logFolderNotFlushed(store->save(file).folderNotFlushed);
  } catch (const std::exception& e) {
    // lastPersisted stays behind on failure, so the next attempt reconciles the same changes again
    // and loses none.
    ++saveFailures;
    os::Log::store().error("save failed: %{public}s", e.what());
    return false;
  } catch (...) {
    ++saveFailures;
    os::Log::store().error("save failed: %{public}s", "unknown error");
    return false;
  }
  lastPersisted = file;
  // A copy of onPersist is called, so the callback may replace onPersist while it runs.
  if (auto callback = onPersist) callback();
  return true;
}

void RestoreCoordinator::installMerged(LayoutFile merged) {
  // The persisted copy moves with the file, so the next persist reconciles only local edits made
  // after the merge.
  file = std::move(merged);
  lastPersisted = file;
}

std::optional<RestoreCoordinator::LayoutAndMap> RestoreCoordinator::layoutAndMap(const std::string& bundleID) const {
  // An exact match restores with an empty DisplayMap; a compatible one carries the map from saved
  // to current displays; no match, or no entry for the identifier in the matched configuration,
  // gives nothing.
  const ConfigurationMatch match = ConfigurationMatcher::match(displays, file.configurations);
  if (match.kind == ConfigurationMatch::Kind::none) return std::nullopt;
  const DisplayConfiguration& setup = file.configurations[static_cast<std::size_t>(match.index)];
  auto it = setup.apps.find(bundleID);
  if (it == setup.apps.end()) return std::nullopt;
  return LayoutAndMap{it->second, match.kind == ConfigurationMatch::Kind::compatible ? match.displayMap : DisplayMap{}};
}

std::vector<os::RunningApplication> RestoreCoordinator::runningApps(const LayoutGroup& group) const {
  return runningAppIndex().members(group);
}

RunningAppIndex RestoreCoordinator::runningAppIndex() const {
  return RunningAppIndex(workspace_.runningApplications());
}

std::optional<LayoutGroup> RestoreCoordinator::groupWithID(const Uuid& id) const {
  for (const LayoutGroup& g : file.groups) {
    if (g.id == id) return g;
  }
  return std::nullopt;
}

std::optional<os::Pid> RestoreCoordinator::pidFor(const std::string& bundleID) const {
  return controller->pid(bundleID);
}

// --- Restores

bool RestoreCoordinator::restore(const std::string& bundleID, bool watch, bool automatic) {
  // Not part of any batch: notices go straight to onNotice.
  return restore(bundleID, watch, automatic, nullptr);
}

bool RestoreCoordinator::restore(const std::string& bundleID, bool watch, bool automatic,
                                 std::shared_ptr<Batch> batch) {
  std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  if (!found) {
    os::Log::restore().info("no layout for %{public}s in current configuration", bundleID);
    return false;
  }
  startSession(bundleID, *found, watch, automatic, nullptr, {}, std::move(batch));
  return true;
}

void RestoreCoordinator::runBatch(RestoresDone done, const std::function<void(const std::shared_ptr<Batch>&)>& start) {
  // Without a completion no batch is made and sessions report through onNotice.
  if (!done) {
    start(nullptr);
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->done = std::move(done);
  // Held until the call is over, so that a session finishing inside it does not end the batch early.
  ++batch->running;
  // running starts at 1 for the call itself. Two sessions started raise it to 3; if both end
  // inside start, it drops to 1, and the call's own decrement then reaches 0 and ends the batch.
  start(batch);
  batch->callOver = true;
  sessionOfBatchEnded(batch);
}

void RestoreCoordinator::sessionOfBatchEnded(const std::shared_ptr<Batch>& batch) {
  // The batch ends only when its last session has ended and the starting call has returned.
  if (--batch->running > 0 || !batch->callOver) return;
  // done runs from the main queue, after the current event has finished, with the notices gathered
  // by each session's start index.
  mainQueue_.post([batch] {
    std::vector<std::string> notices;
    for (auto& [index, text] : batch->notices) notices.push_back(std::move(text));
    const RestoresDone done = std::move(batch->done);
    done(std::move(notices));
  });
}

void RestoreCoordinator::startSession(const std::string& bundleID, const LayoutAndMap& found, bool watch,
                                      bool automatic, std::shared_ptr<std::set<os::Pid>> scope, SlotIndexSet takenSlots,
                                      std::shared_ptr<Batch> batch) {
  // Cancelling makes the old session's Finished event erase its entry and stop its observers
  // before the new entry is made.
  if (auto it = sessions_.find(bundleID); it != sessions_.end()) {
    // Its "cancelled" event runs now and removes the entry, so hold the session meanwhile.
    std::shared_ptr<RestoreSession> previous = it->second.session;
    previous->cancel();
  }
  // Reset after the cancel, whose cancelled event erases both maps, so the new session collects
  // its own events from empty.
  otherSpaceEvents_[bundleID] = {};
  desktopMissingEvents_[bundleID] = {};

  std::weak_ptr<Life> weak = life_;
  auto onEvent = [weak, bundleID, appName = found.layout.appName, automatic](const RestoreSession::Event& event) {
    os::Log::restore().info("%{public}s: %{public}s", bundleID, RestoreSession::describe(event));
    if (auto life = weak.lock()) life->coordinator->handleEvent(bundleID, appName, automatic, event);
  };
  // Without a scope the session sees every process of the application.
  std::shared_ptr<WindowControlling> windows = controller;
  if (scope) windows = std::make_shared<ProcessScopedWindows>(controller, scope);
  std::shared_ptr<RestoreSession> session = RestoreSession::make(
      bundleID, found.layout.windows, displays, found.displayMap, std::move(windows), scheduler,
      watch ? file.settings.launchWatchSeconds : 0, sessionSettleSeconds, std::move(onEvent), std::move(takenSlots),
      [clock = &clock_] { return os::toSeconds(clock->now().time_since_epoch()); });
  // Index taken before the increment: the first session of a batch gets 0, the next 1.
  const int batchIndex = batch ? batch->started++ : 0;
  if (batch) ++batch->running;
  // The entry exists before start(), so events raised while the session starts already find it.
  SessionEntry& entry = sessions_[bundleID];
  entry = SessionEntry{session, watch, scope, {}, std::move(batch), batchIndex};
  if (watch) {
    // Window events of each of its processes reach it.
    const std::vector<os::Pid> processes =
        scope ? std::vector<os::Pid>(scope->begin(), scope->end()) : controller->pids(bundleID);
    for (os::Pid pid : processes) {
      watcher->observe(pid);
      entry.observed.insert(pid);
    }
  }
  session->start();
}

void RestoreCoordinator::restoreLaunched(const std::string& bundleID, os::Pid pid) {
  std::vector<os::Pid> others = controller->pids(bundleID);
  // others holds the other processes of the application; with none this is its first process and
  // gets an ordinary launch restore.
  std::erase(others, pid);
  if (others.empty()) {
    restore(bundleID, true, true);
    return;
  }
  // Another process of an application that runs already (a terminal with one process per window): the
  // windows of the others stay where they are, and its own take the slots theirs leave free.
  if (auto it = sessions_.find(bundleID); it != sessions_.end() && it->second.watching) {
    // A launch restore of the application is still watching: the new process joins it.
    SessionEntry& entry = it->second;
    // The shared scope grows, so the running session now places this process's windows as well.
    if (entry.scope) entry.scope->insert(pid);
    // Observed only once, even when the process already joined.
    if (entry.observed.insert(pid).second) watcher->observe(pid);
    std::shared_ptr<RestoreSession> session = entry.session;
    session->windowsChanged();
    return;
  }
  std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  if (!found) {
    os::Log::restore().info("no layout for %{public}s in current configuration", bundleID);
    return;
  }
  std::vector<LiveWindow> standing;
  for (os::Pid other : others) {
    std::vector<LiveWindow> windows = controller->windowsForPid(other);
    standing.insert(standing.end(), std::make_move_iterator(windows.begin()), std::make_move_iterator(windows.end()));
  }
  SlotIndexSet taken;
  // Slots already filled by the running processes' windows are marked taken, so the new process's
  // windows go to the remaining slots.
  for (const WindowMatch& m : WindowMatcher::match(standing, found->layout.windows)) taken.insert(m.slotIndex);
  startSession(bundleID, *found, true, true, std::make_shared<std::set<os::Pid>>(std::set<os::Pid>{pid}),
               std::move(taken));
}

void RestoreCoordinator::handleEvent(const std::string& bundleID, const std::string& savedAppName, bool automatic,
                                     const RestoreSession::Event& event) {
  if (const auto* other = std::get_if<RestoreSession::OtherSpace>(&event)) {
    // Later events for the same window replace earlier ones; each window is counted once.
    otherSpaceEvents_[bundleID][other->windowID] = SpacePair{other->savedSpace, other->currentSpace};
  } else if (const auto* missing = std::get_if<RestoreSession::DesktopMissing>(&event)) {
    desktopMissingEvents_[bundleID][missing->windowID] =
        MissingDesktop{missing->slotIndex, missing->desktop, missing->displayUUID, missing->available};
  } else if (const auto* finished = std::get_if<RestoreSession::Finished>(&event)) {
    std::set<os::Pid> watched;
    std::shared_ptr<Batch> batch;
    int batchIndex = 0;
    // The processes whose windows it placed.
    std::vector<os::Pid> placing = controller->pids(bundleID);
    if (auto it = sessions_.find(bundleID); it != sessions_.end()) {
      watched = std::move(it->second.observed);
      batch = std::move(it->second.batch);
      batchIndex = it->second.batchIndex;
      if (it->second.scope) placing.assign(it->second.scope->begin(), it->second.scope->end());
      sessions_.erase(it);
    }
    // Current processes are added, so each one observed for this application stops being observed,
    // even a process not recorded in the entry.
    for (os::Pid pid : controller->pids(bundleID)) watched.insert(pid);
    for (os::Pid pid : watched) watcher->stopObserving(pid);
    // A cancelled restore drops its gathered events and tells the user nothing.
    if (finished->reason == RestoreSession::cancelled) {
      otherSpaceEvents_.erase(bundleID);
      desktopMissingEvents_.erase(bundleID);
    } else {
      noticeDesktopIssuesIfNeeded(bundleID, savedAppName, automatic, controller->fullScreenWindowCount(placing),
                                  batch.get(), batchIndex);
    }
    // The batch is told after the notice is stored, so the notice is in place when the batch
    // reports.
    if (batch) sessionOfBatchEnded(batch);
  }
}

void RestoreCoordinator::noticeDesktopIssuesIfNeeded(const std::string& bundleID, const std::string& savedAppName,
                                                     bool automatic, std::int64_t fullScreen, Batch* batch,
                                                     int batchIndex) {
  // Taking removes the events, so each restore's findings are reported once.
  const std::map<std::string, MissingDesktop> missing = take(desktopMissingEvents_, bundleID);
  const std::map<std::string, SpacePair> other = take(otherSpaceEvents_, bundleID);
  if (missing.empty() && other.empty() && fullScreen == 0) return;

  const os::MonotonicTime now = clock_.now();
  // Automatic restores of the same application report at most once per desktopNoticeInterval; a
  // restore the user asked for always reports.
  if (automatic) {
    if (auto it = lastOtherSpaceNotice_.find(bundleID);
        it != lastOtherSpaceNotice_.end() && os::toSeconds(now - it->second) < desktopNoticeInterval) {
      return;
    }
  }

  // Both names may come from another computer's document, of any length.
  const std::string name = text::elidedMiddle(appDisplayName(bundleID, savedAppName));
  std::vector<std::string> sentences;
  if (!missing.empty()) {
    const MissingDesktop* first = nullptr;
    // Only one missing desktop is named: the one of the lowest slot index.
    for (const auto& [windowID, entry] : missing) {
      if (first == nullptr || entry.slotIndex < first->slotIndex) first = &entry;
    }
    std::string displayName = "that display";
    for (const DisplayInfo& d : displays) {
      if (text::equal(d.uuid, first->displayUUID)) {
        displayName = text::elidedMiddle(d.name);
        break;
      }
    }
    // With 1 available the text reads "which has 1 Desktop"; with 3, "which has 3 Desktops".
    sentences.push_back(name + ": Desktop " + std::to_string(first->desktop) + " doesn't exist on " + displayName +
                        ", which has " + std::to_string(first->available) + " Desktop" +
                        (first->available == 1 ? "" : "s") +
                        ". Add a Desktop in your desktop's workspace settings and restore again.");
  }
  // One window is described in full; several are only counted.
  if (other.size() == 1) {
    const SpacePair& only = other.begin()->second;
    sentences.push_back(name + ": 1 window is on Desktop " + std::to_string(only.current) +
                        " but was saved on Desktop " + std::to_string(only.saved) +
                        ". Tarnhold couldn't move it there; move it with the window menu.");
  } else if (other.size() > 1) {
    sentences.push_back(name + ": " + std::to_string(other.size()) +
                        " windows are on a different Desktop than saved. Tarnhold couldn't move them there; move "
                        "them with the window menu.");
  }
  if (fullScreen > 0) {
    sentences.push_back(name + ": " + fullScreenText(fullScreen, false) + ", so Tarnhold left " +
                        (fullScreen == 1 ? "it as it is." : "them as they are."));
  }
  std::string notice;
  for (const std::string& s : sentences) {
    // Sentences are joined with single spaces into one notice.
    if (!notice.empty()) notice += ' ';
    notice += s;
  }

  // The time is kept even for a manual restore, so automatic notices right after it are held back.
  lastOtherSpaceNotice_[bundleID] = now;
  os::Log::restore().info("%{public}s", notice);
  // In a batch the notice waits for the batch's completion; outside one it goes to onNotice at
  // once.
  if (batch != nullptr) {
    batch->notices[batchIndex] = notice;
  } else if (auto callback = onNotice) {
    callback(notice);
  }
}

void RestoreCoordinator::noticeNotStarted(const std::string& bundleID, const NotStartable& notStartable) {
  const std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  // An application without a saved layout is named by the running copy, or else by its identifier.
  const std::string name = text::elidedMiddle(appDisplayName(bundleID, found ? found->layout.appName : std::string()));
  const std::string notice =
      notStartable.reason == NotStartable::Reason::refused
          ? name + ": not started, because " + text::elidedMiddle(notStartable.refusal.path) + " " +
                notStartable.refusal.reason + "."
          : name + ": Tarnhold has not yet seen how to start it and learns that when you start it once.";
  if (auto callback = onNotice) callback(notice);
}

std::string RestoreCoordinator::appDisplayName(const std::string& bundleID, const std::string& savedName) const {
  for (const os::RunningApplication& app : workspace_.runningApplications()) {
    // The first running, non-terminated copy decides: when it has no localized name, the saved
    // name or identifier is used without looking further.
    if (app.bundleIdentifier && text::equal(*app.bundleIdentifier, bundleID) && !app.isTerminated) {
      if (app.localizedName && !app.localizedName->empty()) return *app.localizedName;
      break;
    }
  }
  return savedName.empty() ? bundleID : savedName;
}

void RestoreCoordinator::handleLaunch(const os::RunningApplication& app) {
  if (!app.bundleIdentifier) return;
  const std::string bundleID = *app.bundleIdentifier;

  const os::MonotonicTime now = clock_.now();
  // Marks older than pendingLaunchTimeout are dropped first, so a launch that never arrived cannot
  // make a later one count as a group launch.
  std::erase_if(pendingGroupLaunches_,
                [&](const auto& entry) { return os::toSeconds(now - entry.second) >= pendingLaunchTimeout; });
  // The mark is used up here, whatever happens next.
  const bool groupLaunch = pendingGroupLaunches_.erase(bundleID) > 0;

  // A launch started by a group restore is restored even with restoreOnLaunch off; the layout must
  // still have autoRestore on.
  if (!file.settings.restoreOnLaunch && !groupLaunch) return;
  std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  if (!found || !found->layout.autoRestore) return;

  std::weak_ptr<Life> weak = life_;
  const os::Pid pid = app.processIdentifier;
  waitUntilResponsive(pid, readinessAttempts, [weak, bundleID, pid](bool responsive) {
    auto life = weak.lock();
    if (!life) return;
    RestoreCoordinator& self = *life->coordinator;
    if (responsive) {
      // An application that answers again loses its incompatible mark.
      self.incompatibleBundleIDs.erase(bundleID);
      self.restoreLaunched(bundleID, pid);
    } else {
      self.incompatibleBundleIDs.insert(bundleID);
      os::Log::restore().error("%{public}s never answered accessibility; marked incompatible", bundleID);
    }
  });
}

void RestoreCoordinator::waitUntilResponsive(os::Pid pid, int attemptsLeft, std::function<void(bool)> completion) {
  std::optional<os::RunningApplication> running = workspace_.runningApplicationWithProcessIdentifier(pid);
  // A process that quit ends the poll without calling the completion, so nothing is restored or
  // marked.
  if (!running || running->isTerminated) {
    os::Log::restore().info("pid %d quit during readiness poll", pid);
    return;
  }
  if (controller->isResponsive(pid)) {
    completion(true);
    return;
  }
  // There are attemptsLeft + 1 checks in all: starting with 2 gives a check, a wait, a check, a
  // wait, then a last check that reports false.
  if (attemptsLeft <= 0) {
    completion(false);
    return;
  }
  std::weak_ptr<Life> weak = life_;
  scheduler->schedule(readinessInterval, [weak, pid, attemptsLeft, completion = std::move(completion)] {
    if (auto life = weak.lock()) life->coordinator->waitUntilResponsive(pid, attemptsLeft - 1, completion);
  });
}

void RestoreCoordinator::handleDisplayChange(std::vector<DisplayInfo> newDisplays) {
  // The new displays are kept even with restoring turned off, as every later layout lookup and
  // capture matches against them.
  displays = std::move(newDisplays);
  if (!file.settings.restoreOnDisplayChange) return;
  os::Log::restore().info("display change → restoring all running apps");
  restoreAllRunning(true);
}

void RestoreCoordinator::restoreAllRunning(bool automatic, RestoresDone done) {
  runBatch(std::move(done), [this, automatic](const std::shared_ptr<Batch>& batch) {
    // An application that runs several processes is restored once, all its windows together.
    const RunningAppIndex running = runningAppIndex();
    // applications() gives each application once, so one with several processes gets one session
    // covering all of them.
    for (const os::RunningApplication& app : running.applications()) {
      std::optional<LayoutAndMap> found = layoutAndMap(*app.bundleIdentifier);
      if (!found || !found->layout.autoRestore) continue;
      // Restores without watching: windows are placed as they stand.
      restore(*app.bundleIdentifier, false, automatic, batch);
    }
  });
}

void RestoreCoordinator::handleWindowsChanged(os::Pid pid) {
  // An application can send events far faster than a pass could follow them (a window retitled every few
  // milliseconds): the events of one turn of the main loop are handled together, once per process, after them.
  windowEventPids_.insert(pid);
  // Only the first event of a turn posts a pass; later ones just add their process id.
  if (windowEventsPosted_) return;
  windowEventsPosted_ = true;
  std::weak_ptr<Life> weak = life_;
  mainQueue_.post([weak] {
    if (auto life = weak.lock()) life->coordinator->handleWindowEvents();
  });
}

void RestoreCoordinator::handleWindowEvents() {
  // Cleared before the pass, so events raised during it post a new pass instead of being lost.
  windowEventsPosted_ = false;
  const std::set<os::Pid> pids = std::exchange(windowEventPids_, {});
  // A copy: telling a session may change the map.
  const auto sessions = sessions_;
  for (const auto& named : sessions) {
    const SessionEntry& entry = named.second;
    // The watcher hears only the processes that sessions observe, each for its own session: the session's
    // own set tells whose events are its, without reading the running applications at every turn.
    const bool concerned = std::any_of(pids.begin(), pids.end(), [&](os::Pid pid) {
      // Only an observed process that is in the session's scope, or any observed process of an
      // unscoped session, concerns it.
      return entry.observed.count(pid) > 0 && (!entry.scope || entry.scope->count(pid) > 0);
    });
    if (concerned) entry.session->windowsChanged();
  }
}

void RestoreCoordinator::handleTerminate(const std::string& bundleID, os::Pid pid) {
  auto it = sessions_.find(bundleID);
  if (it == sessions_.end()) return;
  SessionEntry& entry = it->second;
  // The process stops counting as observed, so the Finished handling will not stop observing it
  // again.
  entry.observed.erase(pid);
  // The restore goes on while a process whose windows it places still runs.
  if (entry.scope) {
    entry.scope->erase(pid);
    if (!entry.scope->empty()) return;
  } else if (!controller->pids(bundleID).empty()) {
    return;
  }
  // Held while cancelling, since the cancelled event erases the entry and with it the map's
  // reference.
  std::shared_ptr<RestoreSession> session = entry.session;
  session->cancel();
  sessions_.erase(bundleID);
}

// --- Remembering, forgetting, auto-restore, import

std::vector<WindowSlot> RestoreCoordinator::windowsToRemember(const std::string& bundleID) const {
  // Without known displays no slot could be tied to a display, so nothing is captured.
  if (displays.empty()) return {};
  // Every process of the application: one may run several.
  const std::vector<LiveWindow> windows = controller->windowsForApp(bundleID);
  if (windows.empty()) return {};
  return Capture::makeSlots(windows, displays);
}

std::int64_t RestoreCoordinator::remember(const os::RunningApplication& app) {
  if (!app.bundleIdentifier) return 0;
  const std::string bundleID = *app.bundleIdentifier;
  std::vector<WindowSlot> slots = windowsToRemember(bundleID);
  if (slots.empty()) return 0;
  // The count is taken before the slots move into the layout.
  const auto count = static_cast<std::int64_t>(slots.size());

  AppLayout layout;
  layout.appName = app.localizedName.value_or(bundleID);
  layout.savedAt = clock_.wallNow();
  layout.windows = std::move(slots);

  const std::string id = DisplayConfiguration::makeID(displays);
  DisplayConfiguration* setup = nullptr;
  // An existing configuration only counts when its identifier equals the one made from the current
  // displays, an exact match.
  for (DisplayConfiguration& c : file.configurations) {
    if (text::equal(c.id, id)) {
      setup = &c;
      break;
    }
  }
  if (setup != nullptr) {
    std::optional<AppLayout> previous;
    if (auto it = setup->apps.find(bundleID); it != setup->apps.end()) previous = it->second;
    // Replacing a layout keeps the user's auto-restore choice; a first capture turns it on.
    layout.autoRestore = previous ? previous->autoRestore : true;
    // The displays are refreshed to the ones just captured against.
    setup->displays = displays;
    setup->apps[bundleID] = layout.carryingPatterns(previous);
  } else {
    // No setup has this identifier, so a match can only be a compatible one: its choice carries over, its
    // title patterns do not.
    std::optional<LayoutAndMap> compatible = layoutAndMap(bundleID);
    layout.autoRestore = compatible ? compatible->layout.autoRestore : true;
    DisplayConfiguration created(displays);
    created.apps[bundleID] = std::move(layout);
    file.configurations.push_back(std::move(created));
  }
  // Deletions are recorded, so forgets and replaced layouts reach other machines.
  persist(true);
  os::Log::capture().info(count == 1 ? "remembered %ld window for %{public}s" : "remembered %ld windows for %{public}s",
                          count, bundleID);
  return count;
}

std::int64_t RestoreCoordinator::fullScreenWindows(const std::string& bundleID) const {
  return controller->fullScreenWindowCount(controller->pids(bundleID));
}

std::string RestoreCoordinator::fullScreenText(std::int64_t count, bool others) {
  // (1, false) gives "1 window is full screen"; (3, true) gives "3 other windows are full screen".
  return std::to_string(count) + (others ? " other" : "") + (count == 1 ? " window is" : " windows are") +
         " full screen";
}

bool RestoreCoordinator::hasExactLayout(const std::string& bundleID) const {
  const ConfigurationMatch match = ConfigurationMatcher::match(displays, file.configurations);
  // Only a layout under an exact display match counts; a compatible one would not be replaced by
  // remember.
  if (match.kind != ConfigurationMatch::Kind::exact) return false;
  return file.configurations[static_cast<std::size_t>(match.index)].apps.count(bundleID) > 0;
}

std::vector<RestoreCoordinator::RememberedMember> RestoreCoordinator::remember(const LayoutGroup& group) {
  std::vector<RememberedMember> out;
  for (const os::RunningApplication& app : runningApps(group)) {
    RememberedMember member;
    // A member with neither a localized name nor an identifier is listed as "?"; one without an
    // identifier also saves 0 windows.
    member.name = app.localizedName ? *app.localizedName : app.bundleIdentifier.value_or("?");
    member.windows = remember(app);
    if (app.bundleIdentifier) member.fullScreen = fullScreenWindows(*app.bundleIdentifier);
    out.push_back(std::move(member));
  }
  return out;
}

bool RestoreCoordinator::hasAnyExactLayout(const LayoutGroup& group) const {
  for (const os::RunningApplication& app : runningApps(group)) {
    if (app.bundleIdentifier && hasExactLayout(*app.bundleIdentifier)) return true;
  }
  return false;
}

bool RestoreCoordinator::wouldReplaceLayout(const os::RunningApplication& app) const {
  // True only when remembering would really overwrite: an exact layout exists and there are
  // windows to capture.
  return app.bundleIdentifier && hasExactLayout(*app.bundleIdentifier) &&
         !windowsToRemember(*app.bundleIdentifier).empty();
}

bool RestoreCoordinator::wouldReplaceAnyLayout(const LayoutGroup& group) const {
  const std::vector<os::RunningApplication> apps = runningApps(group);
  return std::any_of(apps.begin(), apps.end(),
                     [this](const os::RunningApplication& app) { return wouldReplaceLayout(app); });
}

void RestoreCoordinator::forget(const std::string& bundleID) {
  const ConfigurationMatch match = ConfigurationMatcher::match(displays, file.configurations);
  // Only the configuration matched now is touched, exact or compatible; layouts under other
  // configurations stay.
  if (match.kind == ConfigurationMatch::Kind::none) return;
  file.configurations[static_cast<std::size_t>(match.index)].apps.erase(bundleID);
  persist(true);
  os::Log::capture().info("forgot layout for %{public}s", bundleID);
}

void RestoreCoordinator::setAutoRestore(bool autoRestore, const std::string& bundleID) {
  const ConfigurationMatch match = ConfigurationMatcher::match(displays, file.configurations);
  if (match.kind == ConfigurationMatch::Kind::none) return;
  AppLayoutMap& apps = file.configurations[static_cast<std::size_t>(match.index)].apps;
  auto it = apps.find(bundleID);
  if (it == apps.end()) return;
  it->second.autoRestore = autoRestore;
  persist(true);
  os::Log::capture().info("auto-restore %{public}s for %{public}s", autoRestore ? "on" : "off", bundleID);
}

std::optional<std::string> RestoreCoordinator::importReplacing(const std::string& bytes) {
  // After a failed save the disk holds less than the user has: the backup keeps what they have.
  LayoutStore::ImportResult imported = store->importReplacing(bytes, file == lastPersisted ? nullptr : &file);
  logFolderNotFlushed(imported.folderNotFlushed);
  file = imported.file;
  // Saved without recording deletions, so the import does not turn what it left out into
  // deletions.
  if (!savePersisting(false)) {
    // The disk holds the imported file now. Reconciling the next save against the file it replaced would
    // record a deletion for everything the import left out and spread it to the other machines.
    lastPersisted = std::move(imported.file);
  }
  os::Log::store().info("imported layouts; backup at %{public}s",
                        imported.backupPath ? path::fileName(*imported.backupPath) : std::string("none"));
  return imported.backupPath;
}

// --- Starting applications

std::variant<RestoreCoordinator::LaunchTarget, RestoreCoordinator::NotStartable> RestoreCoordinator::launchTarget(
    const std::string& bundleID) {
  // The identifier names a desktop entry or a program on the search path: one from an imported file or another
  // machine must not be able to reach another path.
  const bool nameable = ResourceCheck::isLaunchableApplicationID(bundleID);
  if (nameable) {
    if (std::optional<std::string> location = workspace_.urlForApplication(bundleID)) {
      return LaunchTarget{std::move(location), std::nullopt};
    }
  }
  // Each pairing of identifier and reason is logged once per run; the same refusal on later
  // restores is silent.
  auto firstTime = [&](const std::string& why) { return notStartableTold_.insert(bundleID + '\n' + why).second; };
  // Only what was seen running here is in the learned file; an identifier from elsewhere finds nothing. A
  // program removed since cannot be started; a program of that name that is installed can, once its process
  // has shown how.
  std::optional<LaunchCommand> command = learnedLaunches_.command(bundleID);
  // A learned command whose executable no longer resolves to a runnable file counts as not
  // learned.
  if (!command || !isProgram(files_, command->executable)) {
    if (nameable && workspace_.programInstalled(bundleID)) {
      if (firstTime({})) {
        os::Log::restore().info("%{public}s is not started: how to start it is learned when the user starts it once",
                                bundleID);
      }
      // Installed under that name but never seen started here: the user is told to start it once.
      return NotStartable{NotStartable::Reason::notLearned, {}};
    }
    return NotStartable{};
  }
  // Nor one that could run what someone other than this user put or changed in its place.
  if (std::optional<LearnedLaunches::Untrusted> untrusted =
          LearnedLaunches::whyUntrusted(files_, *command, static_cast<std::uint32_t>(::geteuid()))) {
    if (firstTime(untrusted->path + '\n' + untrusted->reason)) {
      os::Log::restore().error("%{public}s is not started: %{private}s %{public}s", bundleID, untrusted->path,
                               untrusted->reason);
    }
    return NotStartable{NotStartable::Reason::refused, std::move(*untrusted)};
  }
  // A command is returned only when no application location was found.
  return LaunchTarget{std::nullopt, std::move(command)};
}

void RestoreCoordinator::learnLaunch(const os::RunningApplication& app) {
  if (!app.bundleIdentifier || app.isTerminated || app.activationPolicy != os::ActivationPolicy::regular) return;
  const std::string& bundleID = *app.bundleIdentifier;
  // An application found by its identifier needs no learned command.
  if (ResourceCheck::isLaunchableApplicationID(bundleID) && workspace_.urlForApplication(bundleID)) return;
  const std::optional<LaunchCommand> command = workspace_.processCommand(app.processIdentifier);
  if (!command) return;
  if (!LearnedLaunches::isKeepable(*command)) {
    // Kept as it ran or not at all: an argument changed on the way would start something else.
    os::Log::store().info("how to start %{public}s is not kept: its command is not UTF-8 text within bounds", bundleID);
    return;
  }
  try {
    // learn reports whether anything new was kept, so a launch seen before logs nothing.
    if (learnedLaunches_.learn(bundleID, *command)) {
      os::Log::store().info("learned how to start %{public}s", bundleID);
    }
  } catch (const std::exception& e) {
    os::Log::store().error("could not keep how to start %{public}s: %{public}s", bundleID, e.what());
  }
}

// --- Group restore

GroupRestoreSummary RestoreCoordinator::restore(const LayoutGroup& group, RestoresDone done) {
  GroupRestoreSummary summary;
  // The summary is filled before this call returns; done comes later, once the batch's sessions
  // end.
  runBatch(std::move(done), [&](const std::shared_ptr<Batch>& batch) { restoreMembers(group, batch, summary); });
  return summary;
}

void RestoreCoordinator::restoreMembers(const LayoutGroup& group, const std::shared_ptr<Batch>& batch,
                                        GroupRestoreSummary& summary) {
  // What the restore would launch and open is counted before anything starts; at most that is started, each
  // item checked again when its turn comes. A question asked meanwhile lets files appear and applications quit.
  const std::vector<bool> launching = plannedLaunches(group);
  std::vector<ResourcePlan> plans = planResources(group);
  // Asking happens once, before anything starts; a decline affects only counted launches and
  // counted opens.
  const bool declined = !confirmLaunchesAndOpens(group, launching, plans);

  for (std::size_t index = 0; index < group.apps.size(); ++index) {
    const std::string& bundleID = group.apps[index];
    // A running member is only restored, never launched again.
    if (pidFor(bundleID)) {
      std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
      if (found && !found->layout.autoRestore) {
        ++summary.skipped;
        os::Log::restore().info("group %{public}s: %{public}s has auto-restore off here", group.name, bundleID);
      } else if (restore(bundleID, false, false, batch)) {
        ++summary.restored;
      } else {
        ++summary.noLayout;
      }
      continue;
    }
    if (!group.launchMissingApps) {
      ++summary.skipped;
      os::Log::restore().info("group %{public}s: %{public}s is not running and the group does not launch apps",
                              group.name, bundleID);
      continue;
    }
    if (declined && launching[index]) {
      ++summary.skipped;
      os::Log::restore().info("group %{public}s: launching %{public}s declined", group.name, bundleID);
      continue;
    }
    // The target is looked up again, since the executable or application may have gone while the
    // user was asked.
    const std::variant<LaunchTarget, NotStartable> launch = launchTarget(bundleID);
    if (const auto* notStartable = std::get_if<NotStartable>(&launch)) {
      if (notStartable->reason == NotStartable::Reason::notInstalled) {
        ++summary.notInstalled;
        os::Log::restore().error("group %{public}s: %{public}s is not installed", group.name, bundleID);
      } else {
        // There, but not started: left alone, and the notice says why.
        ++summary.skipped;
        os::Log::restore().info("group %{public}s: %{public}s is not started", group.name, bundleID);
        noticeNotStarted(bundleID, *notStartable);
      }
      continue;
    }
    const LaunchTarget* target = &std::get<LaunchTarget>(launch);
    // A member running or not startable when counting took place stays unlaunched, even if it
    // could start now, so no more start than the user was asked about.
    if (!launching[index]) {
      // Running or not installed when the launches were counted: not counted, so not started.
      ++summary.skipped;
      os::Log::restore().info("group %{public}s: %{public}s was not among the launches counted; not launched",
                              group.name, bundleID);
      continue;
    }

    // The mark lets handleLaunch restore this application when it appears, whatever
    // restoreOnLaunch says.
    pendingGroupLaunches_[bundleID] = clock_.now();
    std::weak_ptr<Life> weak = life_;
    os::MainQueue* mainQueue = &mainQueue_;
    auto completion = [weak, mainQueue, bundleID, groupName = group.name](std::optional<os::RunningApplication>,
                                                                          std::optional<std::string> error) {
      // A successful launch does nothing here; the new process reaches handleLaunch through the
      // watcher.
      if (!error) return;  // the launch arrives through the watcher
      // The error is handled on the main queue, where the pending mark is dropped so no later
      // launch is taken for this one.
      mainQueue->post([weak, bundleID, groupName, error = *error] {
        if (auto life = weak.lock()) life->coordinator->pendingGroupLaunches_.erase(bundleID);
        os::Log::restore().error("group %{public}s: launching %{public}s failed: %{public}s", groupName, bundleID,
                                 error);
      });
    };
    if (target->location) {
      workspace_.openApplication(*target->location, std::move(completion));
    } else {
      workspace_.launchCommand(bundleID, *target->command, std::move(completion));
    }

    std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
    if (found && !found->layout.autoRestore) {
      ++summary.skipped;
      os::Log::restore().info("group %{public}s: launched %{public}s but auto-restore is off here", group.name,
                              bundleID);
    } else {
      ++summary.launched;
      // A launched member without a layout counts both as launched and as having no layout.
      if (!found) ++summary.noLayout;
      os::Log::restore().info("group %{public}s: launching %{public}s", group.name, bundleID);
    }
  }

  // Resources are opened after every member has been launched or restored.
  openResources(group, plans, declined, summary);

  os::Log::restore().info("%{public}s", summary.notice(group.name));
}

std::vector<bool> RestoreCoordinator::plannedLaunches(const LayoutGroup& group) {
  std::vector<bool> launching(group.apps.size(), false);
  if (!group.launchMissingApps) return launching;
  // One read of the running applications for the whole group.
  const RunningAppIndex running = runningAppIndex();
  for (std::size_t i = 0; i < group.apps.size(); ++i) {
    // Counted only when not running and a launch target is found; launchTarget may log a refusal
    // here the first time.
    launching[i] =
        running.find(group.apps[i]) == nullptr && std::holds_alternative<LaunchTarget>(launchTarget(group.apps[i]));
  }
  return launching;
}

bool RestoreCoordinator::confirmLaunchesAndOpens(const LayoutGroup& group, const std::vector<bool>& launching,
                                                 const std::vector<ResourcePlan>& plans) {
  const auto launches = static_cast<std::int64_t>(std::count(launching.begin(), launching.end(), true));
  const auto opens = static_cast<std::int64_t>(std::count_if(plans.begin(), plans.end(), [](const ResourcePlan& p) {
    return p.kind == ResourcePlan::Kind::openFile || p.kind == ResourcePlan::Kind::openURL;
  }));
  // No question when both counts stay within kOpensWithoutAsking or no confirmOpening handler is
  // set; over the limit in either count, the handler decides.
  if ((launches <= kOpensWithoutAsking && opens <= kOpensWithoutAsking) || !confirmOpening) return true;
  // A copy is called, so the handler may replace confirmOpening while it runs.
  const auto confirm = confirmOpening;
  if (confirm(group, launches, opens)) return true;
  os::Log::restore().info(
      "group %{public}s: launching %lld applications and opening %lld files and web addresses "
      "declined",
      group.name, static_cast<long long>(launches), static_cast<long long>(opens));
  return false;
}

RestoreCoordinator::ResourcePlan RestoreCoordinator::planResource(const GroupResource& resource) {
  ResourcePlan plan;
  std::optional<std::string> path;
  if (resource.kind == GroupResource::Kind::file) {
    path = resource.expandedPath();
  } else {
    // The same rule as the Add URL sheet's, whatever brought the address: never white space, a control
    // character or anything without a scheme (so never an option either).
    if (!WebAddress::isValid(resource.value)) return plan;
    const std::optional<std::string_view> scheme = os::urlScheme(resource.value);
    if (!scheme) return plan;
    // Any scheme but "file", in any case, is opened as an address.
    if (!isFileScheme(*scheme)) {
      plan.kind = ResourcePlan::Kind::openURL;
      plan.target = resource.value;
      return plan;
    }
    // Opened by its path, so that what was checked is what opens.
    path = ResourceCheck::fileURLPath(resource.value);
    // A file address naming another host or no absolute path is not opened.
    if (!path) return plan;
  }
  ResourceCheck::FileVerdict verdict = ResourceCheck::checkFile(files_, *path);
  switch (verdict.kind) {
    case ResourceCheck::FileVerdict::Kind::openable:
      plan.kind = ResourcePlan::Kind::openFile;
      // The resolved path is opened, not the path as written, so a link changed afterwards cannot
      // redirect the open.
      plan.target = std::move(verdict.resolvedPath);
      plan.contentType = std::move(verdict.contentType);
      break;
    case ResourceCheck::FileVerdict::Kind::program:
      plan.kind = ResourcePlan::Kind::program;
      plan.why = std::move(verdict.why);
      break;
    case ResourceCheck::FileVerdict::Kind::missing:
      break;
  }
  return plan;
}

std::optional<std::string> RestoreCoordinator::whyNotOpened(const GroupResource& resource) {
  ResourcePlan plan = planResource(resource);
  // Only resources that could run code have a reason; missing or openable ones give nothing.
  if (plan.kind != ResourcePlan::Kind::program) return std::nullopt;
  return std::move(plan.why);
}

void RestoreCoordinator::changeMachineID(std::string id) {
  // The learned launches change identifier before machineID does.
  learnedLaunches_.changeMachineID(id);
  machineID = std::move(id);
}

std::vector<RestoreCoordinator::ResourcePlan> RestoreCoordinator::planResources(const LayoutGroup& group) {
  std::vector<ResourcePlan> plans;
  plans.reserve(group.resources.size());
  for (const GroupResource& resource : group.resources) plans.push_back(planResource(resource));
  return plans;
}

void RestoreCoordinator::openResources(const LayoutGroup& group, std::vector<ResourcePlan>& plans, bool declined,
                                       GroupRestoreSummary& summary) {
  using Kind = ResourcePlan::Kind;
  std::vector<std::string> programs;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const GroupResource& resource = group.resources[i];
    ResourcePlan& plan = plans[i];
    const bool counted = plan.kind == Kind::openFile || plan.kind == Kind::openURL;
    // A decline skips counted opens only; programs below are still named in the notice.
    if (declined && counted) continue;
    // A file is checked again just before it opens: it may have changed since it was counted (an address
    // cannot). What could not be opened when counted stays unopened, whatever it has become.
    if (plan.kind == Kind::openFile) plan = planResource(resource);
    os::OpenResult result;
    switch (plan.kind) {
      case Kind::openFile:
        result = workspace_.openFile(plan.target, plan.contentType);
        // Refused without words: still the opener's refusal, not a missing file.
        if (!result && result.failure.empty()) result.failure = "No application opens it.";
        break;
      case Kind::openURL:
        result = workspace_.openURL(plan.target);
        break;
      case Kind::program:
        // Neither opened nor missing: logged once here, and named by the notice below.
        os::Log::restore().error("group %{public}s: %{private}s can run code (%{public}s); not opened", group.name,
                                 resource.value, plan.why);
        // Only the file name goes in the notice; the full value stays in the private log.
        programs.push_back(path::fileName(resource.value));
        continue;
      case Kind::notOpenable:
        break;
    }
    if (result) {
      ++summary.opened;
      continue;
    }
    ++summary.missing;
    // A failure with words was there but refused, so it lands in summary.unopened with its reason;
    // without words it is only logged.
    if (!result.failure.empty()) {
      // There, but the opener would not take it: the notice still counts it as missing; the log and the user
      // learn why.
      os::Log::restore().error("group %{public}s: could not open %{private}s: %{public}s", group.name, resource.value,
                               result.failure);
      summary.unopened.push_back(GroupRestoreSummary::Unopened{resource.value, result.failure});
    } else if (resource.kind == GroupResource::Kind::file) {
      os::Log::restore().error("group %{public}s: missing file %{private}s", group.name, resource.value);
    } else {
      os::Log::restore().error("group %{public}s: could not open URL %{private}s", group.name, resource.value);
    }
  }
  if (!programs.empty() && onNotice) {
    std::string names;
    // Names are joined with ", ", and the whole list is elided as one text.
    for (std::size_t i = 0; i < programs.size(); ++i) names += (i == 0 ? "" : ", ") + programs[i];
    const auto notice = onNotice;
    notice("Not opened, as opening could run a program: " + text::elidedMiddle(names));
  }
}

}  // namespace tarnhold::app
