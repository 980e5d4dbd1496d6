#include "tarnhold/app/sync_coordinator.h"

#include "tarnhold/app/sync_identity.h"

#include "tarnhold/os/delay.h"
#include "tarnhold/os/log.h"
#include "tarnhold/sync_document.h"
#include "tarnhold/sync_merge.h"
#include "tarnhold/text.h"
#include "tarnhold/uuid.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarnhold::app {

namespace {

const os::Logger& log() {
  return os::Log::sync();
}

constexpr std::size_t kTokenLength = 36;

// Whether any group or application layout of `file` is stamped with `machineID`.
bool carries(const LayoutFile& file, const std::string& machineID) {
  auto stamped = [&](const std::optional<std::string>& owner) { return owner && text::equal(*owner, machineID); };
  for (const LayoutGroup& g : file.groups) {
    if (stamped(g.machineID)) return true;
  }
  for (const DisplayConfiguration& c : file.configurations) {
    for (const auto& [bundleID, layout] : c.apps) {
      if (stamped(layout.machineID)) return true;
    }
  }
  return false;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

// Wraps a block so that it does nothing once the coordinator is gone: the queue, the poll timer and the
// folder watcher never keep it alive.
template <class F>
auto SyncCoordinator::weakly(F f) {
  return [alive = std::weak_ptr<char>(alive_), f = std::move(f)] {
    if (alive.lock()) f();
  };
}

SyncCoordinator::SyncCoordinator(SyncedLayouts& coordinator, std::string machineID, os::SettingsStore& settings,
                                 os::Clock& clock, os::MainQueue& mainQueue, os::Host& host, os::CloudFiles& cloudFiles,
                                 FileSystem& fs)
    : coordinator_(coordinator),
      configuredID_(std::move(machineID)),
      settings_(settings),
      clock_(clock),
      mainQueue_(mainQueue),
      host_(host),
      cloudFiles_(cloudFiles),
      fs_(fs),
      watcher_(mainQueue) {
  enabled_ = settings_.boolValue(kEnabledKey).value_or(false);
  // Held to enable()'s rule: only an absolute path names a folder (an empty or relative one would resolve
  // against the working directory).
  if (auto folder = settings_.stringValue(kFolderPathKey); folder && isUsableFolderPath(*folder)) folderURL_ = *folder;
  if (const std::optional<std::string> kept = settings_.stringValue(kWriterKey);
      kept && kept->size() > kTokenLength && (*kept)[kTokenLength] == ' ' &&
      Uuid::parse(std::string_view(*kept).substr(0, kTokenLength))) {
    writer_ = Writer{kept->substr(0, kTokenLength), kept->substr(kTokenLength + 1)};
  }
  // Until the folder says otherwise, this home goes by the identifier its items carry.
  machineID_ = writer_ ? writer_->machineID : configuredID_;
  if (coordinator_.machineID() != machineID_) coordinator_.setMachineID(machineID_);
}

bool SyncCoordinator::isUsableFolderPath(std::string_view folder) {
  return !folder.empty() && folder.front() == '/';
}

SyncCoordinator::~SyncCoordinator() {
  if (publishWork_) publishWork_->cancel();
  if (pullWork_) pullWork_->cancel();
}

std::optional<std::string> SyncCoordinator::myFileURL() const {
  if (!folderURL_) return std::nullopt;
  return path::join(*folderURL_, SyncDocument::fileName(machineID_));
}

void SyncCoordinator::start() {
  if (!enabled_ || !folderURL_) return;
  const std::string folder = *folderURL_;
  settleIdentifier();
  stampAndPersist();
  startWatching(folder);
  publishNow();
  pull();
}

void SyncCoordinator::enable(const std::string& folder) {
  // A folder chooser always gives an absolute path; a relative one would land in the working directory.
  if (!isUsableFolderPath(folder)) throw FileError("create the folder", folder, "not an absolute path");
  fs_.createDirectories(folder);
  settings_.setBool(kEnabledKey, true);
  settings_.setString(kFolderPathKey, folder);
  const bool changed = !enabled_ || folderURL_ != folder;
  enabled_ = true;
  folderURL_ = folder;
  if (changed && onChange) onChange();
  settled_ = false;
  settleIdentifier();
  stampAndPersist();
  startWatching(folder);
  publishNow();
  pull();
  log().info("sync enabled at %{private}s", folder);
}

void SyncCoordinator::disable() {
  stopWatching();
  if (pullWork_) pullWork_->cancel();
  pullWork_.reset();
  pullRequestedAt_.reset();
  publishError_.reset();
  identifierInUse_ = false;
  settled_ = false;
  settings_.setBool(kEnabledKey, false);
  setEnabled(false);
  setStatus(SyncStatus::off());
  log().info("sync disabled");
}

void SyncCoordinator::removeMyFile() {
  const std::optional<std::string> url = myFileURL();
  const bool anothers = url && holderOf(machineID_) == Holder::another;
  disable();
  if (!url || !fs_.exists(*url)) return;
  if (anothers) {
    log().info("left %{public}s in the sync folder: another computer or home wrote it", path::fileName(*url));
    return;
  }
  fs_.remove(*url);
}

void SyncCoordinator::schedulePublish() {
  if (!enabled_) return;
  publishWaiting_ = true;
  debounce(publishWork_, debounceSeconds, &SyncCoordinator::publishNow);
}

void SyncCoordinator::publishPending() {
  if (!publishWaiting_) return;
  if (publishWork_) publishWork_->cancel();
  publishNow();
}

void SyncCoordinator::schedulePull() {
  if (!enabled_) return;
  const os::MonotonicTime now = clock_.now();
  if (!pullRequestedAt_) pullRequestedAt_ = now;
  const double left = maxPullDelaySeconds - os::toSeconds(now - *pullRequestedAt_);
  debounce(pullWork_, std::clamp(left, 0.0, debounceSeconds), &SyncCoordinator::pull);
}

void SyncCoordinator::debounce(std::shared_ptr<os::WorkItem>& pending, double delay, void (SyncCoordinator::*run)()) {
  if (!enabled_) return;
  if (pending) pending->cancel();
  pending = mainQueue_.postAfter(delay, weakly([this, run] { (this->*run)(); }));
}

void SyncCoordinator::publishNow() {
  publishWaiting_ = false;
  if (!enabled_) return;
  const std::optional<std::string> target = myFileURL();
  if (!target) return;
  // Never over another's document: both would lose what they publish, each overwriting the other.
  settleIdentifier();
  if (!settled_) {
    // What stands under this home's name cannot be read: nothing is written over it.
    publishFailed(unknownHolder_);
    return;
  }
  if (identifierInUse_) {
    setStatus(SyncStatus::identifierInUse());
    return;
  }

  const LayoutFile file = coordinator_.file();
  std::string machineName = host_.localizedName().value_or("");
  if (machineName.empty()) machineName = "This computer";
  SyncDocument document = SyncDocument::make(file, machineID_, machineName, clock_.wallNow());
  document.writer = writer_->token;

  // Hidden, and not named like a document, so no machine ever reads a half-written one; named after this
  // machine, so only this machine ever removes it.
  const std::string stem = "layouts-" + machineID_;
  // Before this process's first publish there, any temporary of ours in the folder is a crash's.
  if (cleanedFolder_ != folderURL_) {
    removeStaleTemporaries(fs_, *folderURL_, stem);
    cleanedFolder_ = folderURL_;
  }
  const std::string temporary = path::join(*folderURL_, temporaryName(stem));
  std::optional<FileError> notFlushed;
  try {
    const std::string bytes = document.encodeBytes();
    // Every other machine would refuse a larger document as unreadable.
    if (bytes.size() > maxDocumentBytes) {
      throw std::length_error("This computer's sync document would take " + formatMegabytes(bytes.size()) +
                              ", more than the " + formatMegabytes(maxDocumentBytes) + " other computers read.");
    }
    notFlushed = replaceAtomically(fs_, *target, temporary, bytes);
  } catch (const std::exception& e) {
    // Leave nothing behind in the shared folder.
    try {
      if (fs_.exists(temporary)) fs_.remove(temporary);
    } catch (const std::exception&) {
    }
    publishFailed(e.what());
    return;
  }
  // The document is in place: the publish has happened even when the folder could not be flushed.
  if (notFlushed) log().error("published, but the folder could not be flushed: %{public}s", notFlushed->what());
  lastPublishAt_ = clock_.now();
  publishError_.reset();
  // The first document under a new identifier is out: the one under the identifier before goes, when it is
  // still this home's.
  if (std::optional<std::string> before = std::exchange(retiring_, std::nullopt);
      before && holderOf(*before) == Holder::thisHome && seenDocument_->writer == writer_->token) {
    const std::string name = SyncDocument::fileName(*before);
    try {
      fs_.remove(path::join(*folderURL_, name));
      log().info("removed %{public}s, this computer's document under the identifier it went by before", name);
    } catch (const std::exception& e) {
      log().error("could not remove %{public}s: %{public}s", name, e.what());
    }
  }
  // "%ld group" or "%ld groups", after the count it stands for.
  auto counted = [](std::size_t n, const char* noun) { return std::string("%ld ") + noun + (n == 1 ? "" : "s"); };
  log().info("published " + counted(document.configurations.size(), "configuration") + ", " +
                 counted(document.groups.size(), "group") + ", " + counted(document.tombstones.size(), "tombstone"),
             static_cast<std::int64_t>(document.configurations.size()),
             static_cast<std::int64_t>(document.groups.size()), static_cast<std::int64_t>(document.tombstones.size()));
}

void SyncCoordinator::pull() {
  if (!enabled_ || !folderURL_) return;
  // What happens in the folder from now on needs a pull of its own.
  pullRequestedAt_.reset();
  const std::string folder = *folderURL_;
  setStatus(SyncStatus::syncing());

  std::vector<std::string> names;
  try {
    names = fs_.list(folder);
  } catch (const std::exception& e) {
    setStatus(SyncStatus::error(std::string("The sync folder isn't available: ") + e.what()));
    log().error("pull failed to list folder: %{public}s", e.what());
    startWatching(folder);
    return;
  }
  if (!watcher_.isWatching()) startWatching(folder);
  const bool wasInUse = identifierInUse_;
  const std::string wentBy = machineID_;
  settleIdentifier();
  // Settled only now on a new identifier: what it owned is saved as its own under it, and published.
  if (machineID_ != wentBy) coordinator_.persist(true);
  // Another's document went away: this machine's goes in its place.
  if (wasInUse && !identifierInUse_) schedulePublish();

  // The peers' documents in listing order: a document unchanged since the last pull is taken as then read.
  // Every document taken, read or remembered, counts against the budget, so what a pull holds stays bounded.
  std::vector<std::pair<const std::string*, PeerDocument*>> read;
  // The documents that cannot be read and that the log has not told of as they are now: name and why.
  std::vector<std::pair<std::string, std::string>> newlyUnreadable;
  std::map<std::string, LoggedUnreadable> loggedUnreadable;
  // A document not looked at in this pull stays as the log last told of it.
  auto notLookedAt = [&](const std::string& file) {
    if (auto it = loggedUnreadable_.find(file); it != loggedUnreadable_.end()) loggedUnreadable.insert(*it);
  };
  std::vector<std::string> overBudget;
  std::size_t budgetLeft = pullBudgetBytes;
  // A document larger than the layouts file may be could never be merged.
  const std::size_t maxFileBytes = coordinator_.store().maxBytes();
  const std::size_t documentCap = std::min(maxDocumentBytes, maxFileBytes);
  std::map<std::string, PeerDocument> seen;
  for (const std::string& name : names) {
    if (!SyncDocument::isPeerDocumentName(name, machineID_)) continue;
    const std::string file = path::join(folder, name);
    const std::optional<os::DownloadStatus> download = cloudFiles_.downloadStatus(file);
    if (download && *download != os::DownloadStatus::current) {
      cloudFiles_.startDownloading(file);
      log().info("waiting for the sync service to download %{public}s", name);
      notLookedAt(file);
      continue;
    }
    // Taken before reading: a change after it shows at the next pull.
    FileStat stat;
    bool statted = false;
    try {
      if (std::optional<FileStat> found = fs_.stat(file)) {
        stat = *found;
        statted = true;
      }
    } catch (const std::exception&) {
    }
    const bool regular = statted && stat.type == FileStat::Type::regular;
    // A readable document that does not fit what is left of the budget is not taken at all.
    if (regular && stat.size <= documentCap && stat.size > budgetLeft) {
      overBudget.push_back(name);
      notLookedAt(file);
      continue;
    }
    auto known = peerDocuments_.find(file);
    PeerDocument entry;
    if (regular && known != peerDocuments_.end() && known->second.size == stat.size &&
        known->second.modified == stat.modified && known->second.inode == stat.inode) {
      entry = std::move(known->second);
      if (entry.document) budgetLeft -= static_cast<std::size_t>(entry.bytes);
    } else {
      if (regular) {
        entry.size = stat.size;
        entry.modified = stat.modified;
        entry.inode = stat.inode;
      }
      entry.generation = nextGeneration_++;
      try {
        // Too large on its own: not even opened.
        if (regular && stat.size > documentCap) throw FileError("read", file, "file too large");
        // Reads only a regular file under the size cap (and the budget: it may have grown meanwhile), and
        // never blocks opening it.
        const std::string bytes = fs_.readFile(file, std::min(documentCap, budgetLeft));
        budgetLeft -= bytes.size();
        entry.bytes = bytes.size();
        entry.document = SyncDocument::decodeBytes(bytes);
      } catch (const std::exception& e) {
        entry.error = e.what();
      }
    }
    if (!entry.document) {
      LoggedUnreadable now{statted ? std::optional(stat.type) : std::nullopt, stat.size, stat.modified, stat.inode,
                           entry.error};
      if (auto logged = loggedUnreadable_.find(file); logged == loggedUnreadable_.end() || !(logged->second == now)) {
        newlyUnreadable.emplace_back(name, entry.error);
      }
      loggedUnreadable.emplace(file, std::move(now));
    }
    // Kept for the next pull; only a regular file's stat can vouch for it then (a link's target may change
    // unseen), and every other reading has a generation of its own.
    auto [it, inserted] = seen.insert_or_assign(file, std::move(entry));
    if (it->second.document) read.emplace_back(&it->first, &it->second);
  }

  loggedUnreadable_ = std::move(loggedUnreadable);
  logUnreadable(newlyUnreadable);

  if (!overBudget.empty()) {
    log().error("pull budget of %ld bytes reached; skipping %{public}s until a later pull",
                static_cast<std::int64_t>(pullBudgetBytes), joined(overBudget));
  }

  std::vector<std::pair<std::string, std::uint64_t>> inputs;
  inputs.reserve(read.size());
  for (const auto& [file, entry] : read) inputs.emplace_back(*file, entry->generation);

  std::vector<std::string> peers;
  peers.reserve(read.size());
  for (const auto& [file, entry] : read) peers.push_back(entry->document->machineName);
  std::stable_sort(peers.begin(), peers.end(), text::Less{});

  // Leaving out goes largest first: the positions in `read`, longest document first.
  std::vector<std::size_t> bySize(read.size());
  std::iota(bySize.begin(), bySize.end(), std::size_t{0});
  std::stable_sort(bySize.begin(), bySize.end(),
                   [&](std::size_t x, std::size_t y) { return read[x].second->bytes > read[y].second->bytes; });

  const Date now = clock_.wallNow();
  std::size_t leftOut = 0;
  if (!mergeWouldRepeat(inputs, now)) {
    // Merges the documents read but the `leaveOut` largest. They are lent to the merge and taken back, never
    // copied.
    auto mergeLeavingOut = [&](std::size_t leaveOut) {
      std::vector<bool> out(read.size(), false);
      for (std::size_t i = 0; i < leaveOut; ++i) out[bySize[i]] = true;
      std::vector<SyncDocument> remotes;
      std::vector<std::size_t> lent;
      remotes.reserve(read.size() - leaveOut);
      lent.reserve(read.size() - leaveOut);
      for (std::size_t i = 0; i < read.size(); ++i) {
        if (out[i]) continue;
        remotes.push_back(std::move(*read[i].second->document));
        lent.push_back(i);
      }
      SyncMerge::Result merged = SyncMerge::merge(coordinator_.file(), remotes, now);
      for (std::size_t k = 0; k < lent.size(); ++k) read[lent[k]].second->document = std::move(remotes[k]);
      return merged;
    };
    // A merge with the bytes that save it, or why the layouts file cannot hold it.
    struct Attempt {
      SyncMerge::Result merged;
      std::string bytes;  // empty when the merge changes nothing
      std::optional<std::string> tooLarge;
    };
    auto attempt = [&](std::size_t leaveOut) {
      Attempt a{mergeLeavingOut(leaveOut), {}, std::nullopt};
      if (a.merged.file == coordinator_.file()) return a;
      try {
        a.bytes = coordinator_.store().encodeForSaving(a.merged.file);
      } catch (const LayoutStoreError& e) {
        if (e.kind() != LayoutStoreError::Kind::tooLarge) throw;
        a.tooLarge = e.what();
      }
      return a;
    };

    auto saveFailed = [&](const std::string& reason) {
      lastMerge_.reset();
      os::Log::store().error("save of the synced layouts failed: %{public}s", reason);
      setStatus(SyncStatus::error("Couldn't save the synced layouts: " + reason));
    };

    std::optional<Attempt> chosen;
    try {
      chosen = attempt(0);
      // One peer must not stop sync for all: leave out the fewest of the largest documents that let the rest
      // fit, found by halving the span, a merge a step. Only a merge seen to fit is kept.
      if (chosen->tooLarge && !read.empty()) {
        chosen.reset();  // a merge that does not fit is not held while the search runs
        Attempt fitting = attempt(read.size());
        if (fitting.tooLarge) {
          chosen = std::move(fitting);
        } else {
          std::size_t low = 1, high = read.size();
          while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            Attempt a = attempt(middle);
            if (a.tooLarge) {
              low = middle + 1;
            } else {
              fitting = std::move(a);
              high = middle;
            }
          }
          chosen = std::move(fitting);
          leftOut = high;
        }
      }
    } catch (const std::exception& e) {
      peerDocuments_ = std::move(seen);
      saveFailed(e.what());
      return;
    }
    peerDocuments_ = std::move(seen);
    // Even with no document the file would not fit: what stops it is not a peer's.
    if (chosen->tooLarge) {
      saveFailed(*chosen->tooLarge);
      return;
    }
    SyncMerge::Result& merged = chosen->merged;

    if (!(merged.file == coordinator_.file())) {
      try {
        const LayoutStore::SaveResult saved = coordinator_.store().write(chosen->bytes);
        if (saved.folderNotFlushed) {
          log().error("saved, but the folder could not be flushed: %{public}s", *saved.folderNotFlushed);
        }
      } catch (const std::exception& e) {
        saveFailed(e.what());
        return;
      }
      lastMerge_ = LastMerge{std::move(inputs), now, merged.file, leftOut};
      coordinator_.installMerged(std::move(merged.file));
      log().info("merged: %{public}s", merged.changes.notice().value_or("no user-visible changes"));
      schedulePublish();
      if (onMerged) {
        auto callback = onMerged;
        callback(merged.changes);
      }
    } else {
      lastMerge_ = LastMerge{std::move(inputs), now, std::move(merged.file), leftOut};
    }
  } else {
    peerDocuments_ = std::move(seen);
    leftOut = lastMerge_->leftOut;
  }

  std::vector<std::string> leftOutNames;
  if (leftOut > 0) {
    std::string listed;
    for (std::size_t i = 0; i < leftOut; ++i) {
      const auto& [file, entry] = read[bySize[i]];
      leftOutNames.push_back(entry->document->machineName);
      if (!listed.empty()) listed += ", ";
      listed += SyncStatus::shortName(entry->document->machineName) + " (" + path::fileName(*file) + ")";
    }
    log().error("the layouts file would take more than %{public}s; leaving out %{public}s until a later pull",
                formatMegabytes(maxFileBytes), listed);
  }

  // Many at once were told of in one line that says they are skipped.
  if (newlyUnreadable.size() == 1) {
    log().info("skipping unreadable %{public}s until the next pull", newlyUnreadable.front().first);
  }

  if (identifierInUse_) {
    setStatus(SyncStatus::identifierInUse());
  } else if (publishError_) {
    setStatus(SyncStatus::error(*publishError_));
  } else if (!leftOutNames.empty()) {
    setStatus(SyncStatus::notMerged(std::move(leftOutNames), maxFileBytes));
  } else {
    setStatus(SyncStatus::idle(clock_.wallNow(), std::move(peers)));
  }
}

void SyncCoordinator::logUnreadable(const std::vector<std::pair<std::string, std::string>>& documents) {
  if (documents.empty()) return;
  if (documents.size() == 1) {
    log().error("could not read %{public}s: %{public}s", documents.front().first, documents.front().second);
    return;
  }
  // A folder of many: one line, with their number, the first few names and why the first could not be read.
  std::vector<std::string> named;
  for (std::size_t i = 0; i < std::min(documents.size(), kUnreadableNamed); ++i) named.push_back(documents[i].first);
  const auto count = static_cast<std::int64_t>(documents.size());
  const std::string& why = documents.front().second;
  if (named.size() == documents.size()) {
    log().error("could not read %ld documents, skipping them until they change: %{public}s; the first one: %{public}s",
                count, joined(named), why);
  } else {
    log().error(
        "could not read %ld documents, skipping them until they change: %{public}s and %ld more; the first one: "
        "%{public}s",
        count, joined(named), static_cast<std::int64_t>(documents.size() - named.size()), why);
  }
}

bool SyncCoordinator::mergeWouldRepeat(const std::vector<std::pair<std::string, std::uint64_t>>& inputs,
                                       Date now) const {
  if (!lastMerge_ || lastMerge_->inputs != inputs) return false;
  // A tombstone leaves the merged file once its lifetime is over: did one's end come since?
  constexpr auto lifetime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::duration<double>(SyncMerge::tombstoneLifetime));
  const auto cutoff = [&](Date at) {
    return at.time_since_epoch() < Date::duration::min() + lifetime ? Date::min() : at - lifetime;
  };
  const Date from = cutoff(lastMerge_->at), to = cutoff(now);
  for (const Tombstone& t : coordinator_.file().tombstones) {
    if (t.deletedAt >= from && t.deletedAt < to) return false;
  }
  // Merging its own result with the same documents gives that result again.
  return coordinator_.file() == lastMerge_->result;
}

void SyncCoordinator::stampAndPersist() {
  coordinator_.setFile(coordinator_.file().stampingUnowned(coordinator_.machineID(), clock_.wallNow()));
  coordinator_.persist(true);
}

SyncCoordinator::Holder SyncCoordinator::holderOf(const std::string& machineID) {
  const std::string file = path::join(*folderURL_, SyncDocument::fileName(machineID));
  std::optional<FileStat> stat;
  try {
    stat = fs_.stat(file);
  } catch (const std::exception& e) {
    unknownHolder_ = e.what();
    return Holder::unknown;
  }
  if (!stat) return Holder::nobody;
  // Nothing of another's to keep: the publish there says what stands in its way.
  if (stat->type != FileStat::Type::regular) return Holder::thisHome;
  if (seenDocument_ && seenDocument_->file == file && seenDocument_->size == stat->size &&
      seenDocument_->modified == stat->modified && seenDocument_->inode == stat->inode) {
    return seenDocument_->holder;
  }
  SeenDocument seen{file, stat->size, stat->modified, stat->inode, std::nullopt, Holder::another};
  // This home never writes a document larger than the others read.
  if (stat->size <= maxDocumentBytes) {
    std::string bytes;
    try {
      bytes = fs_.readFile(file, maxDocumentBytes);
    } catch (const std::exception& e) {
      unknownHolder_ = e.what();
      return Holder::unknown;
    }
    std::optional<SyncDocument> document;
    try {
      document = SyncDocument::decodeBytes(bytes);
    } catch (const std::exception&) {
    }
    if (!document) {
      // Half written or damaged, it may be this home's own: nothing tells it from another's.
      seen.holder = Holder::thisHome;
    } else if (writer_) {
      seen.writer = document->writer;
      seen.holder = document->writer == writer_->token ? Holder::thisHome : Holder::another;
    } else {
      // No token yet (an earlier version kept none): this home's own document holds nothing it does not hold.
      seen.writer = document->writer;
      seen.holder = document->heldBy(coordinator_.file()) ? Holder::thisHome : Holder::another;
    }
  }
  seenDocument_ = std::move(seen);
  return seenDocument_->holder;
}

void SyncCoordinator::settleIdentifier() {
  if (!folderURL_) return;
  if (!settled_ && (!writer_ || writer_->machineID != configuredID_)) {
    const Holder holder = holderOf(configuredID_);
    if (holder == Holder::unknown) return;  // the folder cannot be read: tried again at the next pull
    // Items of another's under the identifier in the settings: it was another's before it was set here.
    if (!writer_ || (holder != Holder::another && !carries(coordinator_.file(), configuredID_))) {
      takeIdentifier(configuredID_);
    } else {
      log().info(
          "%{public}s in the sync folder or the layouts file is another computer's or home's: this computer keeps its "
          "sync identifier %{public}s",
          SyncDocument::fileName(configuredID_), writer_->machineID);
      configuredID_ = writer_->machineID;
      settings_.setString(SyncIdentity::kSettingsKey, configuredID_);
    }
  }
  const Holder holder = holderOf(machineID_);
  if (holder == Holder::unknown) return;
  settled_ = true;
  noteIdentifierInUse(holder == Holder::another);
}

void SyncCoordinator::takeIdentifier(const std::string& machineID) {
  const std::optional<std::string> before = writer_ ? std::optional(writer_->machineID) : std::nullopt;
  writer_ = Writer{writer_ ? writer_->token : Uuid::random().string(), machineID};
  // Kept before any document carries it. Should it not be kept, the next start knows this home's documents by
  // what they hold.
  settings_.setString(kWriterKey, writer_->token + " " + machineID);
  machineID_ = machineID;
  coordinator_.setMachineID(machineID);
  if (!before || *before == machineID) return;
  coordinator_.setFile(coordinator_.file().reowning(*before, machineID));
  retiring_ = *before;
  log().info("what this computer owned as %{public}s is its own as %{public}s", *before, machineID);
}

void SyncCoordinator::publishFailed(const std::string& reason) {
  std::string message = "Couldn't write to the sync folder: " + reason;
  publishError_ = message;
  setStatus(SyncStatus::error(std::move(message)));
  log().error("publish failed: %{public}s", reason);
}

void SyncCoordinator::noteIdentifierInUse(bool inUse) {
  if (inUse == identifierInUse_) return;
  identifierInUse_ = inUse;
  const std::string name = SyncDocument::fileName(machineID_);
  if (inUse) {
    log().error(
        "%{public}s in the sync folder is another computer's or home's, which uses this computer's identifier "
        "%{public}s; this computer does not publish over it until it has an identifier of its own",
        name, machineID_);
  } else {
    log().info("%{public}s in the sync folder no longer holds another's document; this computer publishes again", name);
  }
}

void SyncCoordinator::startWatching(const std::string& folder) {
  watcher_.onChange = weakly([this] { folderChanged(); });
  watcher_.start(folder);
  if (pollTimer_) pollTimer_->invalidate();
  // Each tick hands the pull to the main queue as a task of its own.
  // A publish that failed is tried again (the folder may have room again, or be back).
  auto tick = weakly([this] {
    mainQueue_.post(weakly([this] {
      if (publishError_) publishNow();
      pull();
    }));
  });
  pollTimer_ = mainQueue_.scheduleRepeating(pollSeconds, pollToleranceSeconds, std::move(tick));
}

void SyncCoordinator::stopWatching() {
  watcher_.stop();
  if (pollTimer_) pollTimer_->invalidate();
  pollTimer_.reset();
  if (publishWork_) publishWork_->cancel();
}

void SyncCoordinator::folderChanged() {
  if (lastPublishAt_ && clock_.now() - *lastPublishAt_ < os::seconds(ownWriteWindow)) return;
  schedulePull();
}

void SyncCoordinator::setStatus(SyncStatus status) {
  if (status == status_) return;
  status_ = std::move(status);
  if (onChange) onChange();
}

void SyncCoordinator::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (onChange) onChange();
}

}  // namespace tarnhold::app
