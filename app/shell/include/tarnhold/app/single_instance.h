#pragma once
// One Tarnhold per user: an exclusive flock on a lock file beside what it protects, in the data folder that
// holds the layouts file, so every start that would write that file meets the same lock whatever its
// environment says. The lock goes with the process, however it ends.
//
// The instance channel's socket lies in a private folder of the user's ($XDG_RUNTIME_DIR when it can be used,
// else the cache folder). Its holder writes the socket's path into the lock file, so a second start finds it
// there even when its own environment would choose another folder.

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

class SingleInstance {
 public:
  // Where the lock is taken. The folder is made (mode 0700, with its parents) when missing.
  struct Place {
    std::string folder;
    std::string lockPath;
  };
  // A folder that may hold the socket, and the socket's path in it.
  struct SocketPlace {
    std::string folder;
    std::string socketPath;
    // Made (mode 0700, with its parent) when missing; $XDG_RUNTIME_DIR is the session's and never made.
    bool create = false;
  };
  // The folder of the layouts file (LayoutStore::defaultFileURL()).
  static Place defaultPlace();
  // $XDG_RUNTIME_DIR (when set to an absolute path), then $XDG_CACHE_HOME/Tarnhold (default ~/.cache).
  static std::vector<SocketPlace> defaultSocketPlaces();

  struct Acquired;
  // Takes the lock at `place`: its folder must be a folder of this user that no one else may write to, and
  // its lock file a regular file that can be locked. The holder takes the first usable socket place and writes
  // the socket's path into the lock file. When another process holds the lock, that one is running: the
  // answer names the socket its holder wrote down (else the first usable one of `socketPlaces`), and nothing
  // is made or changed.
  static Acquired acquire(const Place& place, const std::vector<SocketPlace>& socketPlaces);

  SingleInstance(SingleInstance&& other) noexcept
      : fd_(other.fd_), place_(std::move(other.place_)), socketPath_(std::move(other.socketPath_)) {
    other.fd_ = -1;
  }
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  ~SingleInstance();

  const Place& place() const { return place_; }
  // Where this instance listens for a second start; empty when no socket place could be used.
  const std::string& socketPath() const { return socketPath_; }

 private:
  SingleInstance(int fd, Place place, std::string socketPath)
      : fd_(fd), place_(std::move(place)), socketPath_(std::move(socketPath)) {}
  int fd_ = -1;
  Place place_;
  std::string socketPath_;
};

struct SingleInstance::Acquired {
  enum class Kind {
    acquired,     // this process holds the lock: `instance`
    running,      // another process holds it: `runningSocketPath` is where it listens (empty: unknown)
    unavailable,  // the lock could not be taken: `problem` says why, as one sentence for the user
  };
  Kind kind = Kind::unavailable;
  std::optional<SingleInstance> instance;
  std::string runningSocketPath;
  std::string problem;
  // For acquired: why the socket places before the one taken could not be used.
  std::vector<std::string> skipped;
};

}  // namespace tarnhold::app
