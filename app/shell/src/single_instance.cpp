#include "tarnhold/app/single_instance.h"

#include "tarnhold/file_system.h"
#include "tarnhold/layout_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Why the folder cannot hold the lock or the socket, or nothing. It must be a folder of this user (wherever a
// link leads), with no write access for anyone else: whoever could write there could take the lock or stand in
// for the socket.
std::optional<std::string> folderProblem(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errorText(errno);
  if (!S_ISDIR(st.st_mode)) return std::string("not a folder");
  if (st.st_uid != ::geteuid()) return std::string("a folder of another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("others may write to it");
  return std::nullopt;
}

// Makes the folder and the missing folders above it, each private.
void makeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
}

// The first socket place whose folder can be used; `create`: make the folders that may be made. The others'
// problems go to `skipped`.
std::optional<SingleInstance::SocketPlace> usableSocketPlace(const std::vector<SingleInstance::SocketPlace>& places,
                                                             bool create, std::vector<std::string>* skipped) {
  for (const SingleInstance::SocketPlace& place : places) {
    if (create && place.create) makeFolders(place.folder);
    const std::optional<std::string> problem = folderProblem(place.folder);
    if (!problem) return place;
    if (skipped != nullptr) skipped->push_back(place.folder + " (" + *problem + ")");
  }
  return std::nullopt;
}

constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

// The socket path the lock's holder wrote down: one absolute path on one line.
std::string socketPathIn(int fd) {
  char buffer[kMaxSocketPath + 2];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return {};
  text.resize(end);
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return {};
  return text;
}

void writeSocketPath(int fd, const std::string& socketPath) {
  const std::string line = socketPath + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  (void)::pwrite(fd, line.data(), line.size(), 0);
}

}  // namespace

SingleInstance::Place SingleInstance::defaultPlace() {
  const std::string folder = path::folder(LayoutStore::defaultFileURL());
  return Place{folder, path::join(folder, "instance.lock")};
}

std::vector<SingleInstance::SocketPlace> SingleInstance::defaultSocketPlaces() {
  std::vector<SocketPlace> places;
  if (const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
    places.push_back(SocketPlace{runtime, runtime + "/example.tarnhold.Tarnhold.socket", false});
  }
  std::string cache = absoluteEnv("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = absoluteEnv("HOME");
    if (!home.empty()) cache = home + "/.cache";
  }
  if (!cache.empty()) {
    const std::string folder = cache + "/Tarnhold";
    places.push_back(SocketPlace{folder, folder + "/instance.socket", true});
  }
  return places;
}

SingleInstance::Acquired SingleInstance::acquire(const Place& place, const std::vector<SocketPlace>& socketPlaces) {
  Acquired out;
  makeFolders(place.folder);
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
      const std::optional<SocketPlace> socket = usableSocketPlace(socketPlaces, true, &out.skipped);
      const std::string socketPath = socket ? socket->socketPath : std::string();
      writeSocketPath(fd, socketPath);
      out.kind = Acquired::Kind::acquired;
      out.instance.emplace(SingleInstance(fd, place, socketPath));
      return out;
    } else {
      const int code = errno;
      if (code == EWOULDBLOCK) {
        out.kind = Acquired::Kind::running;
        out.runningSocketPath = socketPathIn(fd);
        if (out.runningSocketPath.empty()) {
          const std::optional<SocketPlace> socket = usableSocketPlace(socketPlaces, false, nullptr);
          if (socket) out.runningSocketPath = socket->socketPath;
        }
        ::close(fd);
        return out;
      }
      ::close(fd);
      problem = errorText(code);
    }
  }
  out.kind = Acquired::Kind::unavailable;
  out.problem = "Tarnhold can't start: it could not take its instance lock in " + place.folder + " (" + *problem + ").";
  return out;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnhold::app
