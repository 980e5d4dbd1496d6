#pragma once
// One Tarnhold per user session: an exclusive flock on a lock file in a private folder of the user,
// $XDG_RUNTIME_DIR when it can be used, else the cache folder. The lock goes with the process, however it ends.
// The instance channel's socket lies beside the lock, in the same folder.

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

class SingleInstance {
 public:
  // A folder that may hold the lock, and the names in it.
  struct Place {
    std::string folder;
    std::string lockPath;
    std::string socketPath;
    // Made (mode 0700, with its parent) when missing; $XDG_RUNTIME_DIR is the session's and never made.
    bool create = false;
  };
  // $XDG_RUNTIME_DIR (when set to an absolute path), then $XDG_CACHE_HOME/Tarnhold (default ~/.cache).
  static std::vector<Place> defaultPlaces();

  struct Acquired;
  // Takes the lock in the first usable place. A place is usable when its folder is a folder of this user that
  // no one else may write to, and its lock file a regular file that can be locked. When another process
  // holds a usable place's lock, that one is running, and the search ends there.
  static Acquired acquire(const std::vector<Place>& places);

  SingleInstance(SingleInstance&& other) noexcept : fd_(other.fd_), place_(std::move(other.place_)) { other.fd_ = -1; }
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  ~SingleInstance();

  const Place& place() const { return place_; }

 private:
  SingleInstance(int fd, Place place) : fd_(fd), place_(std::move(place)) {}
  int fd_ = -1;
  Place place_;
};

struct SingleInstance::Acquired {
  enum class Kind {
    acquired,     // this process holds the lock: `instance`
    running,      // another process holds it: `running` is its place
    unavailable,  // no place could be used: `problem` says why, as one sentence for the user
  };
  Kind kind = Kind::unavailable;
  std::optional<SingleInstance> instance;
  std::optional<Place> running;
  std::string problem;
  // For acquired: why the places before the one taken could not be used (empty when the first was taken).
  std::vector<std::string> skipped;
};

}  // namespace tarnhold::app
