#include "tarnhold/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnhold::app {

namespace {

std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
}

}  // namespace

std::string SingleInstance::defaultLockPath() {
  const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime + "/example.tarnhold.Tarnhold.lock";
  std::string cache = absoluteEnv("XDG_CACHE_HOME");
  if (cache.empty()) cache = absoluteEnv("HOME") + "/.cache";
  return cache + "/Tarnhold/instance.lock";
}

std::optional<SingleInstance> SingleInstance::acquire(const std::string& path, std::string* error) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // The cache fallback may not exist yet; one level is all it needs.
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error != nullptr) *error = std::string("cannot open the lock file: ") + std::strerror(errno);
    return SingleInstance(-1);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return std::nullopt;
    if (error != nullptr) *error = std::string("cannot lock the lock file: ") + std::strerror(code);
    return SingleInstance(-1);
  }
  return SingleInstance(fd);
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnhold::app
