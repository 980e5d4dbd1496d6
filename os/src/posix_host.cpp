#include "tarnhold/os/posix_host.h"

#include "tarnhold/file_system.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace tarnhold::os {

std::optional<std::string> PosixHost::localizedName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

std::string PosixHost::homeDirectory() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    home = h;
  } else {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::optional<std::string> PosixHost::machineID() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    try {
      const std::string text = realFileSystem().readFile(file, 4096);
      return text.substr(0, text.find('\n'));
    } catch (const FileError&) {
    }
  }
  return std::nullopt;
}

std::uint32_t PosixHost::userID() {
  return static_cast<std::uint32_t>(getuid());
}

// Local folders have no cloud copy to wait for: every file is current.
std::optional<DownloadStatus> PosixHost::downloadStatus(const std::string&) {
  return DownloadStatus::current;
}

bool PosixHost::startDownloading(const std::string&) {
  return true;
}

}  // namespace tarnhold::os
