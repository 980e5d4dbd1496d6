#include "tarnhold/app/restore_coordinator.h"

#include "tarnhold/configuration_matcher.h"
#include "tarnhold/os/log.h"

#include <exception>
#include <type_traits>
#include <variant>

namespace tarnhold::app {

namespace {

template <class Map>
typename Map::mapped_type take(Map& map, const std::string& key) {
  typename Map::mapped_type out{};
  if (auto it = map.find(key); it != map.end()) {
    out = std::move(it->second);
    map.erase(it);
  }
  return out;
}

}  // namespace

// --- Construction, persisting and lookups

RestoreCoordinator::RestoreCoordinator(std::shared_ptr<LayoutStore> store_,
                                       std::shared_ptr<AXWindowController> controller_,
                                       std::shared_ptr<AppWatcher> watcher_, std::shared_ptr<Scheduling> scheduler_,
                                       std::string machineID_, const os::Services& services)
    : file(LayoutFile::empty()),
      machineID(std::move(machineID_)),
      store(std::move(store_)),
      controller(std::move(controller_)),
      watcher(std::move(watcher_)),
      scheduler(std::move(scheduler_)),
      lastPersisted(file),
      workspace_(services.workspace),
      clock_(services.clock),
      life_(std::make_shared<Life>(Life{this})) {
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
    lastPersisted = file;
  } else {
    file = LayoutFile::empty();
    lastPersisted = file;
  }

  // The coordinator is still being built, so its handlers hold a liveness token rather than the
  // coordinator itself: once the coordinator is gone they do nothing.
  std::weak_ptr<Life> weak = life_;
  watcher->onWindowsChanged = [weak](os::Pid pid) {
    if (auto life = weak.lock()) life->coordinator->handleWindowsChanged(pid);
  };
  watcher->onTerminate = [weak](const std::string& bundleID) {
    if (auto life = weak.lock()) life->coordinator->handleTerminate(bundleID);
  };
}

RestoreCoordinator::~RestoreCoordinator() = default;

void RestoreCoordinator::persist(bool recordDeletions) {
  savePersisting(recordDeletions);
}

bool RestoreCoordinator::savePersisting(bool recordDeletions) {
  file = file.reconciled(lastPersisted, machineID, clock_.wallNow(), recordDeletions);
  try {
    store->save(file);
  } catch (const std::exception& e) {
    os::Log::store().error("save failed: %{public}s", e.what());
    return false;
  } catch (...) {
    os::Log::store().error("save failed: %{public}s", "unknown error");
    return false;
  }
  lastPersisted = file;
  if (auto callback = onPersist) callback();
  return true;
}

void RestoreCoordinator::installMerged(LayoutFile merged) {
  file = std::move(merged);
  lastPersisted = file;
}

std::optional<RestoreCoordinator::LayoutAndMap> RestoreCoordinator::layoutAndMap(const std::string& bundleID) const {
  const ConfigurationMatch match = ConfigurationMatcher::match(displays, file.configurations);
  if (match.kind == ConfigurationMatch::Kind::none) return std::nullopt;
  const DisplayConfiguration& setup = file.configurations[static_cast<std::size_t>(match.index)];
  auto it = setup.apps.find(bundleID);
  if (it == setup.apps.end()) return std::nullopt;
  return LayoutAndMap{it->second, match.kind == ConfigurationMatch::Kind::compatible ? match.displayMap : DisplayMap{}};
}

std::vector<os::RunningApplication> RestoreCoordinator::runningApps(const LayoutGroup& group) const {
  std::vector<os::RunningApplication> out;
  for (const std::string& bundleID : group.apps) {
    for (const os::RunningApplication& app : workspace_.runningApplications()) {
      if (app.bundleIdentifier && text::equal(*app.bundleIdentifier, bundleID) && !app.isTerminated) {
        out.push_back(app);
        break;
      }
    }
  }
  return out;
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
  std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  if (!found) {
    os::Log::restore().info("no layout for %{public}s in current configuration", bundleID);
    return false;
  }
  if (auto it = sessions_.find(bundleID); it != sessions_.end()) {
    // Its "cancelled" event runs now and removes the entry, so hold the session meanwhile.
    std::shared_ptr<RestoreSession> previous = it->second;
    previous->cancel();
  }
  otherSpaceEvents_[bundleID] = {};
  desktopMissingEvents_[bundleID] = {};

  std::weak_ptr<Life> weak = life_;
  auto onEvent = [weak, bundleID, appName = found->layout.appName, automatic](const RestoreSession::Event& event) {
    os::Log::restore().info("%{public}s: %{public}s", bundleID, RestoreSession::describe(event));
    if (auto life = weak.lock()) life->coordinator->handleEvent(bundleID, appName, automatic, event);
  };
  std::shared_ptr<RestoreSession> session =
      RestoreSession::make(bundleID, found->layout.windows, displays, found->displayMap, controller, scheduler,
                           watch ? file.settings.launchWatchSeconds : 0, sessionSettleSeconds, std::move(onEvent));
  sessions_[bundleID] = session;
  if (watch) {
    if (auto pid = pidFor(bundleID)) watcher->observe(*pid);
  }
  session->start();
  return true;
}

void RestoreCoordinator::handleEvent(const std::string& bundleID, const std::string& savedAppName, bool automatic,
                                     const RestoreSession::Event& event) {
  if (const auto* other = std::get_if<RestoreSession::OtherSpace>(&event)) {
    otherSpaceEvents_[bundleID][other->windowID] = SpacePair{other->savedSpace, other->currentSpace};
  } else if (const auto* missing = std::get_if<RestoreSession::DesktopMissing>(&event)) {
    desktopMissingEvents_[bundleID][missing->windowID] =
        MissingDesktop{missing->slotIndex, missing->desktop, missing->displayUUID, missing->available};
  } else if (const auto* finished = std::get_if<RestoreSession::Finished>(&event)) {
    sessions_.erase(bundleID);
    if (auto pid = pidFor(bundleID)) watcher->stopObserving(*pid);
    if (finished->reason == RestoreSession::cancelled) {
      otherSpaceEvents_.erase(bundleID);
      desktopMissingEvents_.erase(bundleID);
    } else {
      noticeDesktopIssuesIfNeeded(bundleID, savedAppName, automatic);
    }
  }
}

void RestoreCoordinator::noticeDesktopIssuesIfNeeded(const std::string& bundleID, const std::string& savedAppName,
                                                     bool automatic) {
  const std::map<std::string, MissingDesktop> missing = take(desktopMissingEvents_, bundleID);
  const std::map<std::string, SpacePair> other = take(otherSpaceEvents_, bundleID);
  if (missing.empty() && other.empty()) return;

  const os::MonotonicTime now = clock_.now();
  if (automatic) {
    if (auto it = lastOtherSpaceNotice_.find(bundleID);
        it != lastOtherSpaceNotice_.end() && os::toSeconds(now - it->second) < desktopNoticeInterval) {
      return;
    }
  }

  const std::string name = appDisplayName(bundleID, savedAppName);
  std::vector<std::string> sentences;
  if (!missing.empty()) {
    const MissingDesktop* first = nullptr;
    for (const auto& [windowID, entry] : missing) {
      if (first == nullptr || entry.slotIndex < first->slotIndex) first = &entry;
    }
    std::string displayName = "that display";
    for (const DisplayInfo& d : displays) {
      if (text::equal(d.uuid, first->displayUUID)) {
        displayName = d.name;
        break;
      }
    }
    sentences.push_back(name + ": Desktop " + std::to_string(first->desktop) + " doesn't exist on " + displayName +
                        ", which has " + std::to_string(first->available) + " Desktop" +
                        (first->available == 1 ? "" : "s") + ". Add a Desktop in Mission Control and restore again.");
  }
  if (other.size() == 1) {
    const SpacePair& only = other.begin()->second;
    sentences.push_back(name + ": 1 window is on Desktop " + std::to_string(only.current) +
                        " but was saved on Desktop " + std::to_string(only.saved) +
                        ". Tarnhold couldn't move it there; drag it in Mission Control.");
  } else if (other.size() > 1) {
    sentences.push_back(name + ": " + std::to_string(other.size()) +
                        " windows are on a different Desktop than saved. Tarnhold couldn't move them there; drag "
                        "them in Mission Control.");
  }
  std::string notice;
  for (const std::string& s : sentences) {
    if (!notice.empty()) notice += ' ';
    notice += s;
  }

  lastOtherSpaceNotice_[bundleID] = now;
  os::Log::restore().info("%{public}s", notice);
  if (auto callback = onNotice) callback(notice);
}

std::string RestoreCoordinator::appDisplayName(const std::string& bundleID, const std::string& savedName) const {
  for (const os::RunningApplication& app : workspace_.runningApplications()) {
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
  std::erase_if(pendingGroupLaunches_,
                [&](const auto& entry) { return os::toSeconds(now - entry.second) >= pendingLaunchTimeout; });
  // The mark is used up here, whatever happens next.
  const bool groupLaunch = pendingGroupLaunches_.erase(bundleID) > 0;

  if (!file.settings.restoreOnLaunch && !groupLaunch) return;
  std::optional<LayoutAndMap> found = layoutAndMap(bundleID);
  if (!found || !found->layout.autoRestore) return;

  std::weak_ptr<Life> weak = life_;
  waitUntilResponsive(app.processIdentifier, readinessAttempts, [weak, bundleID](bool responsive) {
    auto life = weak.lock();
    if (!life) return;
    RestoreCoordinator& self = *life->coordinator;
    if (responsive) {
      self.incompatibleBundleIDs.erase(bundleID);
      self.restore(bundleID, true, true);
    } else {
      self.incompatibleBundleIDs.insert(bundleID);
      os::Log::restore().error("%{public}s never answered accessibility; marked incompatible", bundleID);
    }
  });
}

void RestoreCoordinator::waitUntilResponsive(os::Pid pid, int attemptsLeft, std::function<void(bool)> completion) {
  std::optional<os::RunningApplication> running = workspace_.runningApplicationWithProcessIdentifier(pid);
  if (!running || running->isTerminated) {
    os::Log::restore().info("pid %d quit during readiness poll", pid);
    return;
  }
  if (controller->isResponsive(pid)) {
    completion(true);
    return;
  }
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
  displays = std::move(newDisplays);
  if (!file.settings.restoreOnDisplayChange) return;
  os::Log::restore().info("display change → restoring all running apps");
  restoreAllRunning(true);
}

void RestoreCoordinator::restoreAllRunning(bool automatic) {
  for (const os::RunningApplication& app : workspace_.runningApplications()) {
    if (app.activationPolicy != os::ActivationPolicy::regular || !app.bundleIdentifier) continue;
    std::optional<LayoutAndMap> found = layoutAndMap(*app.bundleIdentifier);
    if (!found || !found->layout.autoRestore) continue;
    restore(*app.bundleIdentifier, false, automatic);
  }
}

void RestoreCoordinator::handleWindowsChanged(os::Pid pid) {
  // A copy: telling a session may change the map.
  const auto sessions = sessions_;
  for (const auto& [bundleID, session] : sessions) {
    if (pidFor(session->bundleID()) == pid) {
      session->windowsChanged();
      return;
    }
  }
}

void RestoreCoordinator::handleTerminate(const std::string& bundleID) {
  if (auto it = sessions_.find(bundleID); it != sessions_.end()) {
    std::shared_ptr<RestoreSession> session = it->second;
    session->cancel();
  }
  sessions_.erase(bundleID);
}

}  // namespace tarnhold::app
