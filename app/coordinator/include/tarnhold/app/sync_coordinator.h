#pragma once

#include "tarnhold/app/directory_watcher.h"
#include "tarnhold/app/sync_status.h"
#include "tarnhold/app/synced_layouts.h"
#include "tarnhold/file_system.h"
#include "tarnhold/merge_changes.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/cloud_files.h"
#include "tarnhold/os/host.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/settings_store.h"
#include "tarnhold/sync_document.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnhold::app {

// Runs sync through a shared folder: keeps this machine's sync document there up to date (published 1.0 s
// after the last save), notices other machines' changes (a folder watcher, and a poll every 60 s) and pulls
// their documents into the layouts file. Everything runs on the main thread.
class SyncCoordinator {
 public:
  static constexpr std::string_view kEnabledKey = "syncEnabled";
  static constexpr std::string_view kFolderPathKey = "syncFolderPath";
  // This home's writer token (a UUID, written into each of its documents), a space, and the identifier its
  // items are stamped with: made and kept when it first settles an identifier.
  static constexpr std::string_view kWriterKey = "syncWriter";
  static constexpr double debounceSeconds = 1.0;
  // Each folder event puts the pull off by the debounce again, but events that keep coming (a file in the
  // folder written every few milliseconds) must not put it off for ever: it runs at the latest this long
  // after the first request it answers.
  static constexpr double maxPullDelaySeconds = 2.0;
  // Folder events this soon after a successful publish are taken for this machine's own write.
  static constexpr double ownWriteWindow = 1.5;
  static constexpr double pollSeconds = 60.0;
  static constexpr double pollToleranceSeconds = 10.0;
  // Anyone who can write to the shared folder can put anything there: a larger document is unreadable, and
  // this machine publishes none larger.
  static constexpr std::size_t maxDocumentBytes = std::size_t{8} << 20;
  // The most document bytes one pull reads: the documents beyond it wait for a later pull, so the memory a
  // pull holds and the time it blocks do not grow with the number of peers.
  static constexpr std::size_t pullBudgetBytes = std::size_t{12} << 20;
  // One document at the cap always fits the budget. Written into the layouts file, what a pull read takes
  // at most four times its bytes (pretty printing an array of empty strings), which still leaves this
  // machine's own part (what it publishes) room under the layouts file's cap. What earlier merges kept can
  // still fill the file: a merge that would pass the cap leaves out the largest documents (see pull()).
  static_assert(maxDocumentBytes <= pullBudgetBytes);
  static_assert(maxDocumentBytes + 4 * pullBudgetBytes <= LayoutStore::maxFileBytes);
  // A pull that finds many documents it cannot read logs one line of them, naming this many.
  static constexpr std::size_t kUnreadableNamed = 3;

  // Reads "syncEnabled", "syncFolderPath" and "syncWriter"; touches no file and starts nothing. `machineID` is
  // the identifier the settings name; until sync has seen the folder, this home goes by the one its items carry.
  SyncCoordinator(SyncedLayouts& coordinator, std::string machineID, os::SettingsStore& settings, os::Clock& clock,
                  os::MainQueue& mainQueue, os::Host& host, os::CloudFiles& cloudFiles,
                  FileSystem& fs = realFileSystem());
  ~SyncCoordinator();
  SyncCoordinator(const SyncCoordinator&) = delete;
  SyncCoordinator& operator=(const SyncCoordinator&) = delete;

  // Whether a path may name the sync folder: an absolute one. Stored paths are held to it as well.
  static bool isUsableFolderPath(std::string_view folder);

  bool enabled() const { return enabled_; }
  const std::optional<std::string>& folderURL() const { return folderURL_; }
  const SyncStatus& status() const { return status_; }
  // The identifier this home goes by: names its document, goes into it and stamps its items.
  const std::string& machineID() const { return machineID_; }
  // This machine's document in the sync folder; nullopt without a folder.
  std::optional<std::string> myFileURL() const;

  // Called after a pull whose merge changed the layouts file.
  std::function<void(const MergeChanges&)> onMerged;
  // Called after `enabled`, `folderURL` or `status` changed.
  std::function<void()> onChange;

  // Called once at the end of the application's start-up, after the persist callback is connected to
  // schedulePublish() and onMerged is set. With sync on and a folder set: stamps unowned items, persists,
  // watches, publishes and pulls.
  void start();
  // Turns sync on with `folder`, creating it first. Throws FileError when the folder cannot be made; then
  // nothing has changed.
  void enable(const std::string& folder);
  // Turns sync off; the folder, its setting and this machine's document stay.
  void disable();
  // Turns sync off and deletes this machine's document; a document of another computer or home that uses
  // this machine's identifier is left in place. Throws FileError when the removal fails (sync is off all the
  // same).
  void removeMyFile();

  // Debounced publish: the restore coordinator's persist callback, and a pull that changed the file.
  void schedulePublish();
  // Debounced pull: the folder watcher's reports. Put off by at most maxPullDelaySeconds in all.
  void schedulePull();
  // Writes this machine's document now, unless the document of its name in the folder is another computer's or
  // home's (it does not carry this home's writer token): the status and the log then say so, and that document
  // is not overwritten.
  void publishNow();
  // Writes now a publish the debounce still holds back, as the program quits; nothing when none waits.
  void publishPending();
  // Lists the folder, reads the other machines' documents, merges them into the layouts file and saves a
  // changed file. Never throws; every failure ends in the status and the log. A document whose size,
  // modification time and inode are as at the last pull is not read again, and the merge is skipped when
  // it would give the file it gave last time: no document changed, the layouts file is still that merge's
  // result, and no tombstone of it reached its lifetime since. A document larger than the layouts file may
  // be is not read; when the merge would make the layouts file too large, the largest documents are left
  // out until it fits, and the status names their machines.
  void pull();

  const DirectoryWatcher& watcher() const { return watcher_; }

 private:
  void stampAndPersist();
  // Whose document stands in the folder under `machineID`'s name.
  enum class Holder { nobody, thisHome, another, unknown };
  Holder holderOf(const std::string& machineID);
  // Settles which identifier this home goes by, once the folder can be read: the one the settings name, unless
  // another computer's or home's document, or an item of another's in the layouts file, already carries it;
  // then, having gone by one before, it keeps that one. Notes whether its own is in use by another.
  void settleIdentifier();
  // Makes `machineID` this home's identifier: what it owned under the one before becomes its own under this
  // one, and its document under the one before goes once the first under this one is written.
  void takeIdentifier(const std::string& machineID);
  // Shows and logs a publish that failed for `reason`.
  void publishFailed(const std::string& reason);
  // Notes whether another computer or home uses this machine's identifier, logging each change.
  void noteIdentifierInUse(bool inUse);
  // Whether merging `inputs` now would only give the file the last merge gave.
  bool mergeWouldRepeat(const std::vector<std::pair<std::string, std::uint64_t>>& inputs, Date now) const;
  // Tells the log of the documents, by name and why, that a pull could not read and it has not told of yet.
  void logUnreadable(const std::vector<std::pair<std::string, std::string>>& documents);
  void startWatching(const std::string& folder);
  void stopWatching();
  void debounce(std::shared_ptr<os::WorkItem>& pending, double delay, void (SyncCoordinator::*run)());
  void folderChanged();
  void setStatus(SyncStatus status);
  void setEnabled(bool enabled);
  template <class F>
  auto weakly(F f);

  SyncedLayouts& coordinator_;
  // The identifier the settings name, and the one this home goes by.
  std::string configuredID_;
  std::string machineID_;
  os::SettingsStore& settings_;
  os::Clock& clock_;
  os::MainQueue& mainQueue_;
  os::Host& host_;
  os::CloudFiles& cloudFiles_;
  FileSystem& fs_;

  bool enabled_ = false;
  std::optional<std::string> folderURL_;
  SyncStatus status_ = SyncStatus::off();

  DirectoryWatcher watcher_;
  std::unique_ptr<os::RepeatingTimer> pollTimer_;
  std::shared_ptr<os::WorkItem> publishWork_;
  bool publishWaiting_ = false;
  std::shared_ptr<os::WorkItem> pullWork_;
  // The first request for a pull since the last pull began.
  std::optional<os::MonotonicTime> pullRequestedAt_;
  // Monotonic, so a step of the wall clock cannot stretch or shrink the own-write window.
  std::optional<os::MonotonicTime> lastPublishAt_;
  // The status text of the last publish while it failed: a pull that ends meanwhile shows it again
  // instead of reporting success.
  std::optional<std::string> publishError_;
  // A peer's document as the last pull read it, by path.
  struct PeerDocument {
    std::uint64_t size = 0;
    Date modified{};
    std::uint64_t inode = 0;
    std::uint64_t generation = 0;  // tells readings of one path apart
    std::optional<SyncDocument> document;
    std::uint64_t bytes = 0;  // the document's length as read
    std::string error;        // why it could not be read, when it could not
  };
  std::map<std::string, PeerDocument> peerDocuments_;
  // A document that could not be read as the log last told of it, by path: what its stat said then (nothing when
  // there was none) and why. It is told of again once either changes, or after a pull read it in between.
  struct LoggedUnreadable {
    std::optional<FileStat::Type> type;
    std::uint64_t size = 0;
    Date modified{};
    std::uint64_t inode = 0;
    std::string error;
    friend bool operator==(const LoggedUnreadable&, const LoggedUnreadable&) = default;
  };
  std::map<std::string, LoggedUnreadable> loggedUnreadable_;
  std::uint64_t nextGeneration_ = 1;
  // The last merge that ended well: the documents it merged (path and reading, in order), when, and the
  // layouts file it gave.
  struct LastMerge {
    std::vector<std::pair<std::string, std::uint64_t>> inputs;
    Date at{};
    LayoutFile result;
    std::size_t leftOut = 0;  // how many of the largest documents it left out
  };
  std::optional<LastMerge> lastMerge_;
  // kWriterKey as kept.
  struct Writer {
    std::string token;
    std::string machineID;
  };
  std::optional<Writer> writer_;
  // Whether the identifier is settled for the folder: it has been read since sync was last turned on.
  bool settled_ = false;
  // The identifier this home went by before: its document goes once one under the new one is written.
  std::optional<std::string> retiring_;
  // The document last judged by holderOf(): its stat, the writer it named and whose it was found to be.
  struct SeenDocument {
    std::string file;
    std::uint64_t size = 0;
    Date modified{};
    std::uint64_t inode = 0;
    std::optional<std::string> writer;
    Holder holder = Holder::unknown;
  };
  std::optional<SeenDocument> seenDocument_;
  // Why holderOf() last answered unknown.
  std::string unknownHolder_;
  // The document of this machine's name holds another computer's or home's: this machine does not publish.
  bool identifierInUse_ = false;
  // The folder from which this process removed the temporaries a crash of an earlier one left.
  std::optional<std::string> cleanedFolder_;
  // Blocks handed to the queue, the timer and the watcher hold this weakly and do nothing once it is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tarnhold::app
