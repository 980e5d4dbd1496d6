#pragma once
// One Tarnhold per user session: an exclusive flock on a lock file in $XDG_RUNTIME_DIR (else the cache
// folder). The lock goes with the process, however it ends.

#include <optional>
#include <string>

namespace tarnhold::app {

class SingleInstance {
 public:
  // The lock file's path: $XDG_RUNTIME_DIR/example.tarnhold.Tarnhold.lock, else
  // $XDG_CACHE_HOME (default ~/.cache)/Tarnhold/instance.lock.
  static std::string defaultLockPath();

  // Takes the lock; nullopt when another process holds it. `error` tells why when the file cannot be
  // opened at all (then the caller goes on without the lock).
  static std::optional<SingleInstance> acquire(const std::string& path, std::string* error = nullptr);

  SingleInstance(SingleInstance&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  ~SingleInstance();

  bool holdsLock() const { return fd_ >= 0; }

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tarnhold::app
