// The user's commands on one application, on a group, on sync, the login item and group files, and the
// known-application lists the group editor offers.

#include "tarnhold/app/app_state.h"

#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/login_item.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/url_opener.h"
#include "tarnhold/configuration_matcher.h"
#include "tarnhold/os/log.h"

#include <exception>
#include <utility>

namespace tarnhold::app {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

Alert warning(std::string message, std::initializer_list<AlertPiece> informative) {
  Alert alert;
  alert.style = Alert::Style::warning;
  alert.messageText = std::move(message);
  alert.addInformative(informative);
  return alert;
}

}  // namespace

// --- Running commands one at a time

AppState::CommandScope::CommandScope(AppState& state) : state_(state) {
  ++state_.commandDepth_;
}

AppState::CommandScope::~CommandScope() {
  if (--state_.commandDepth_ > 0 || state_.deferredCommands_.empty()) return;
  // The commands that came in meanwhile run on a later turn, in the order they came.
  std::weak_ptr<AppState*> weak = state_.self_;
  state_.env_.services.mainQueue.post([weak] {
    if (auto self = weak.lock()) (*self)->runDeferredCommands();
  });
}

bool AppState::deferWhileBusy(std::function<void()> command) {
  if (commandDepth_ == 0) return false;
  deferredCommands_.push_back(std::move(command));
  return true;
}

void AppState::runDeferredCommands() {
  std::vector<std::function<void()>> commands;
  commands.swap(deferredCommands_);
  for (const std::function<void()>& command : commands) command();
}

// --- Failed saves

std::uint64_t AppState::saveFailures() const {
  return coordinator_->saveFailures;
}

std::string AppState::withSaveOutcome(std::string text, std::uint64_t failuresBefore) const {
  if (coordinator_->saveFailures == failuresBefore) return text;
  // The failure first: after the result it would read as a success with a footnote.
  return text.empty() ? std::string(kSaveFailedText) : std::string(kSaveFailedText) + " " + text;
}

bool AppState::persistLayouts() {
  const std::uint64_t before = saveFailures();
  coordinator_->persist(true);
  if (saveFailures() == before) return true;
  setNotice(std::string(kSaveFailedText));
  return false;
}

// --- Applications

std::string AppState::windowCountText(std::int64_t count) {
  return std::to_string(count) + " window" + (count == 1 ? "" : "s");
}

bool AppState::confirmOverwrite(const std::string& question, const std::string& name) {
  if (preferences_->suppressOverwriteWarning()) return true;
  Alert alert;
  alert.setMessage({question, " ", Quoted{name}, "?"});
  alert.informativeText = "What is saved for this display setup will be replaced with the windows as they are now.";
  alert.buttons = {AlertButton{"Replace"}, AlertButton{"Cancel"}};
  alert.cancelButton = 1;
  alert.showsSuppressionButton = true;
  env_.prompts.activateApp();
  const AlertAnswer answer = env_.prompts.runAlert(alert);
  if (answer.button != 0) return false;
  if (answer.suppressionChecked) preferences_->setSuppressOverwriteWarning(true);
  return true;
}

bool AppState::confirmOpening(const LayoutGroup& group, std::int64_t applications, std::int64_t filesAndAddresses) {
  // One sentence for what is there of both kinds.
  std::string what;
  if (applications > 0) what = std::to_string(applications) + (applications == 1 ? " application" : " applications");
  if (applications > 0 && filesAndAddresses > 0) what += " and ";
  if (filesAndAddresses > 0) {
    what += std::to_string(filesAndAddresses) +
            (filesAndAddresses == 1 ? " file or web address" : " files and web addresses");
  }
  Alert alert;
  alert.messageText = "Open " + what + " of the group \u201c" + group.name + "\u201d?";
  if (applications == 0) {
    alert.informativeText = "Each one opens in the application assigned to it.";
  } else if (filesAndAddresses == 0) {
    alert.informativeText = "Each application that is not running is started.";
  } else {
    alert.informativeText =
        "Each application that is not running is started, and each file and web address opens in the application "
        "assigned to it.";
  }
  alert.buttons = {AlertButton{"Open All"}, AlertButton{"Cancel"}};
  alert.cancelButton = 1;
  env_.prompts.activateApp();
  return env_.prompts.runAlert(alert).button == 0;
}

// The row is taken by value: a refresh during the confirmation's event loop replaces the published lists a
// caller may have handed a reference into.
void AppState::remember(RunningApp app) {
  rememberOrUpdate(std::move(app), true);
}

void AppState::updateSavedLayout(RunningApp app) {
  rememberOrUpdate(std::move(app), false);
}

void AppState::rememberOrUpdate(RunningApp app, bool asking) {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  if (asking && coordinator_->wouldReplaceLayout(app.app) &&
      !confirmOverwrite("Replace the saved layout for", app.name)) {
    return;
  }
  // Taken before storing: storing creates the exact setup.
  const bool compatible = ConfigurationMatcher::match(coordinator_->displays, coordinator_->file.configurations).kind ==
                          ConfigurationMatch::Kind::compatible;
  const std::uint64_t failures = saveFailures();
  const std::int64_t count = coordinator_->remember(app.app);
  // Full-screen windows are left as they are: the notice says why they are not among those remembered.
  const std::int64_t fullScreen = coordinator_->fullScreenWindows(app.id);
  std::string text;
  if (count == 0) {
    text = app.name + " has no windows to remember";
    if (fullScreen > 0) text += ": " + RestoreCoordinator::fullScreenText(fullScreen, false);
  } else if (compatible) {
    text = "Remembered " + windowCountText(count) + " of " + app.name + " as a new layout for this display setup";
  } else if (asking) {
    text = "Remembered " + windowCountText(count) + " of " + app.name;
  } else {
    text = "Updated the saved layout of " + app.name + " (" + windowCountText(count) + ")";
  }
  if (count > 0 && fullScreen > 0) text += "; " + RestoreCoordinator::fullScreenText(fullScreen, true);
  setNotice(withSaveOutcome(std::move(text), failures));
  refresh();
  refreshDrift();
}

void AppState::restore(const RunningApp& app) {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  // A single pass that the user asked for: its Desktop notice becomes the notice once its windows are placed.
  if (!coordinator_->restore(app.id, false, false)) setNotice("No layout for " + app.name + " on this display setup");
}

void AppState::setAutoRestore(bool on, const RunningApp& app) {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  const std::uint64_t failures = saveFailures();
  coordinator_->setAutoRestore(on, app.id);
  std::string text = on ? app.name + " will auto-restore on this display setup"
                        : app.name + " won't auto-restore on this display setup (Restore Now still works)";
  setNotice(withSaveOutcome(std::move(text), failures));
  refresh();
  refreshDrift();
}

void AppState::forget(const RunningApp& app) {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  const std::uint64_t failures = saveFailures();
  coordinator_->forget(app.id);
  if (saveFailures() != failures) setNotice(std::string(kSaveFailedText));
  refresh();
  refreshDrift();
}

// --- Groups

void AppState::remember(LayoutGroup group) {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  if (coordinator_->runningApps(group).empty()) {
    setNotice(group.name + ": none of its apps is running");
    return;
  }
  if (coordinator_->wouldReplaceAnyLayout(group) &&
      !confirmOverwrite("Replace the saved layouts of the apps in", group.name)) {
    return;
  }
  const std::uint64_t failures = saveFailures();
  std::vector<std::string> items;
  for (const RestoreCoordinator::RememberedMember& m : coordinator_->remember(group)) {
    std::string item = m.name + (m.windows > 0 ? " (" + windowCountText(m.windows) : std::string(" (no windows"));
    if (m.fullScreen > 0) {
      item += (m.windows > 0 ? "; " : ": ") + RestoreCoordinator::fullScreenText(m.fullScreen, m.windows > 0);
    }
    items.push_back(item + ")");
  }
  setNotice(withSaveOutcome(group.name + ": remembered " + joined(items, ", "), failures));
  refresh();
}

// --- Sync

void AppState::enableSync(std::optional<std::string> folder) {
  CommandScope scope(*this);
  // No desktop here keeps a sync folder in a known place: without a chosen folder, the user picks one.
  if (!folder) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(
        warning("There is no default sync folder here", {"Choose a folder to sync through instead."}));
    chooseSyncFolder();
    return;
  }
  try {
    sync_->enable(*folder);
  } catch (const std::exception& e) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(warning("Couldn't turn on sync", {Quoted{e.what()}}));
    return;
  }
  // Turning sync on stamped the unowned items and saved them: the views must not hand the stale copy back.
  if (!(coordinator_->file == layoutFile_)) {
    layoutFile_ = coordinator_->file;
    announce();
  }
}

void AppState::chooseSyncFolder() {
  CommandScope scope(*this);
  FolderPanel panel;
  panel.title = "Choose Sync Folder";
  panel.message = "Choose a folder to sync your layouts and groups through.";
  panel.prompt = "Use Folder";
  panel.canCreateFolders = true;
  // The folder synced through before, else where the last panel was.
  panel.directory = sync_->folderURL().value_or(panelFolder());
  env_.prompts.activateApp();
  // A chosen folder never leads back to the alert about the default folder.
  if (std::optional<std::string> folder = env_.prompts.chooseFolder(panel)) enableSync(std::move(folder));
}

void AppState::removeSyncFile() {
  CommandScope scope(*this);
  Alert confirm;
  confirm.messageText = "Remove this computer's file from the sync folder?";
  confirm.informativeText =
      "Sync turns off, and your other computers stop receiving layouts from this computer. They keep what they "
      "already have, and the layouts on this computer don't change.";
  confirm.buttons = {AlertButton{"Cancel"}, AlertButton{"Remove", true}};
  confirm.cancelButton = 0;
  env_.prompts.activateApp();
  if (env_.prompts.runAlert(confirm).button != 1) return;
  try {
    sync_->removeMyFile();
  } catch (const std::exception& e) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(warning("Couldn't remove this computer's file", {Quoted{e.what()}}));
  }
}

// --- The login item

bool AppState::launchAtLogin() const {
  return env_.loginItem.isEnabled();
}

void AppState::setLaunchAtLogin(bool on) {
  try {
    env_.loginItem.setEnabled(on);
  } catch (const std::exception& e) {
    os::Log::store().error("login item not changed: %{public}s", std::string(e.what()));
    setNotice("Couldn't change the login item: " + std::string(e.what()));
  }
  // The toggle reads the real status again, also when nothing was published.
  announce();
}

// --- The layouts file in the file manager

void AppState::revealLayoutsFile() {
  CommandScope scope(*this);
  const os::OpenResult result = env_.fileRevealer.reveal(env_.layoutsPath);
  if (result) return;
  env_.prompts.activateApp();
  env_.prompts.runAlert(
      warning("Couldn't show the layouts file", {result.failure, " The file is at ", Quoted{env_.layoutsPath}, "."}));
}

// --- Files of groups

std::optional<std::string> AppState::pickFileForGroup() {
  CommandScope scope(*this);
  OpenPanel panel;
  panel.title = "Add File";
  panel.message = "Choose a file to open whenever you restore the group.";
  panel.prompt = "Add";
  panel.directory = panelFolder();
  env_.prompts.activateApp();
  std::optional<std::string> chosen = env_.prompts.chooseFileToOpen(panel);
  rememberPanelChoice(chosen);
  return chosen;
}

std::string AppState::panelFolder() {
  return lastPanelFolder_.value_or(env_.services.host.homeDirectory());
}

void AppState::rememberPanelChoice(const std::optional<std::string>& chosen) {
  if (chosen && !chosen->empty()) lastPanelFolder_ = path::folder(*chosen);
}

// --- Known applications

std::vector<KnownApp> AppState::knownApps() const {
  std::map<std::string, std::string, text::Less> names;
  for (const DisplayConfiguration& setup : layoutFile_.configurations) {
    for (const auto& [bundleID, layout] : setup.apps) names[bundleID] = layout.appName;
  }
  // A running application's name wins over a saved one.
  for (const RunningApp& row : runningApps_) names[row.id] = row.name;
  std::vector<KnownApp> rows;
  rows.reserve(names.size());
  for (const auto& [id, name] : names) rows.push_back(KnownApp{id, name});
  orderByName(rows);
  return rows;
}

std::vector<KnownApp> AppState::memberApps(const LayoutGroup& group) const {
  std::vector<KnownApp> rows = knownApps();
  IDSet seen;
  for (const KnownApp& row : rows) seen.insert(row.id);
  for (const std::string& id : group.apps) {
    if (!seen.insert(id).second) continue;
    std::string name = id;
    if (env_.services.workspace.urlForApplication(id)) {
      // The desktop entry's name as it stands: a name such as "Notes.app" is the application's own.
      name = env_.services.workspace.applicationName(id).value_or(id);
    }
    rows.push_back(KnownApp{id, std::move(name)});
  }
  orderByName(rows);
  return rows;
}

std::optional<std::string> AppState::memberStatus(const std::string& bundleID, const LayoutGroup& group) const {
  std::optional<MemberStatus> status = memberStatusOf(bundleID, group);
  if (!status) return std::nullopt;
  return std::move(status->text);
}

std::optional<AppState::MemberStatus> AppState::memberStatusOf(const std::string& bundleID, const LayoutGroup&) const {
  for (const RunningApp& row : runningApps_) {
    if (text::equal(row.id, bundleID)) return std::nullopt;
  }
  // Not running: it says what a group restore would, which starts it from its desktop entry or from the
  // command learned when it last ran here.
  using NotStartable = RestoreCoordinator::NotStartable;
  const auto launch = coordinator_->launchTarget(bundleID);
  if (const auto* notStartable = std::get_if<NotStartable>(&launch)) {
    switch (notStartable->reason) {
      case NotStartable::Reason::notInstalled:
        return MemberStatus{"not installed", std::nullopt};
      case NotStartable::Reason::notLearned:
        return MemberStatus{"not learned yet: start it once", std::nullopt};
      case NotStartable::Reason::refused:
        return MemberStatus{"not started: " + notStartable->refusal.path + " " + notStartable->refusal.reason,
                            notStartable->refusal.path};
    }
  }
  for (const KnownApp& row : knownApps()) {
    if (text::equal(row.id, bundleID)) return std::nullopt;
  }
  return MemberStatus{"not remembered", std::nullopt};
}

std::optional<std::string> AppState::whyNotOpened(const GroupResource& resource) const {
  return coordinator_->whyNotOpened(resource);
}

}  // namespace tarnhold::app
