#pragma once

#include "tarnhold/os/main_queue.h"

#include <functional>
#include <memory>
#include <string>

namespace tarnhold::app {

// Tells its owner when something in one folder changes: an entry written, added, renamed or removed, or the
// folder itself deleted or moved. Built on inotify, its descriptor watched on the main queue; every batch of
// events read at one turn of the loop is one call of `onChange`. After a batch the watcher reads nothing
// for `coalesceSeconds`: what happens meanwhile stays in the kernel's queue and makes the next batch, so a
// file written every few milliseconds costs two batches a second, while a change in a quiet folder is
// reported at once. The watch ends by itself when the folder is deleted, moved or unmounted (that last
// batch is still reported), and stays ended until the next start.
class DirectoryWatcher {
 public:
  static constexpr double coalesceSeconds = 0.5;

  explicit DirectoryWatcher(os::MainQueue& mainQueue);
  ~DirectoryWatcher();
  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  // Called on the main thread for every batch of folder events.
  std::function<void()> onChange;

  // Starts watching the folder at `url`, replacing any earlier watch. A folder that cannot be watched is
  // logged ("could not watch ...") and leaves the watcher not watching; nothing retries by itself.
  void start(const std::string& url);

  // Stops watching; safe to call when not watching.
  void stop();

  bool isWatching() const { return source_ != nullptr; }

 private:
  struct Source;
  void arm(const std::shared_ptr<Source>& source);
  void handleEvents(const std::shared_ptr<Source>& source);

  os::MainQueue& mainQueue_;
  std::shared_ptr<Source> source_;
};

}  // namespace tarnhold::app
