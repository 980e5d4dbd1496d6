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

std::string errorText(int code) {
  return std::strerror(code);
}

// Why the folder cannot hold the lock, or nothing. It must be a folder of this user (wherever a link leads), with
// no write access for anyone else: whoever could write there could take the lock or stand in for the socket.
std::optional<std::string> folderProblem(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errorText(errno);
  if (!S_ISDIR(st.st_mode)) return std::string("not a folder");
  if (st.st_uid != ::geteuid()) return std::string("a folder of another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("others may write to it");
  return std::nullopt;
}

void makeFolder(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

std::vector<SingleInstance::Place> SingleInstance::defaultPlaces() {
  std::vector<Place> places;
  if (const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
    places.push_back(Place{runtime, runtime + "/example.tarnhold.Tarnhold.lock",
                           runtime + "/example.tarnhold.Tarnhold.socket", false});
  }
  std::string cache = absoluteEnv("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = absoluteEnv("HOME");
    if (!home.empty()) cache = home + "/.cache";
  }
  if (!cache.empty()) {
    const std::string folder = cache + "/Tarnhold";
    places.push_back(Place{folder, folder + "/instance.lock", folder + "/instance.socket", true});
  }
  return places;
}

SingleInstance::Acquired SingleInstance::acquire(const std::vector<Place>& places) {
  Acquired out;
  std::string reasons;
  for (const Place& place : places) {
    if (place.create) makeFolder(place.folder);
    std::optional<std::string> problem = folderProblem(place.folder);
    if (!problem) {
      // Never through a link, never blocking on a pipe put in its place.
      const int fd = ::open(place.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
      struct stat st {};
      if (fd < 0) {
        problem = errorText(errno);
      } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "its lock file is not a regular file";
        ::close(fd);
      } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        out.kind = Acquired::Kind::acquired;
        out.instance.emplace(SingleInstance(fd, place));
        return out;
      } else {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
          out.kind = Acquired::Kind::running;
          out.running = place;
          return out;
        }
        problem = errorText(code);
      }
    }
    const std::string reason = place.folder + " (" + *problem + ")";
    out.skipped.push_back(reason);
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  out.kind = Acquired::Kind::unavailable;
  out.problem = places.empty() ? "Tarnhold can't start: neither XDG_RUNTIME_DIR nor HOME names a folder for its "
                                 "instance lock."
                               : "Tarnhold can't start: it could not take its instance lock in any folder it may "
                                 "use: " +
                                     reasons + ".";
  return out;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnhold::app
