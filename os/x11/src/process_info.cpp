#include "process_info.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace tarnhold::os {

bool processAlive(Pid pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) {
    // Without /proc, only whether the process exists can be told.
    return ::kill(pid, 0) == 0 || errno == EPERM;
  }
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses and may itself hold ")".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

std::optional<ProcessActivity> processActivity(Pid pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // After the name: the state, then ten fields, then the user and the system time.
  std::istringstream fields(line.substr(close + 1));
  char state = 0;
  std::string skipped;
  fields >> state;
  for (int i = 0; i < 10; ++i) fields >> skipped;
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return ProcessActivity{user + system, state == 'R'};
}

std::optional<std::string> processCommandName(Pid pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name) || name.empty()) return std::nullopt;
  return name;
}

namespace {

// What the kernel adds to a link in /proc whose file or folder was removed.
constexpr std::string_view kDeleted = " (deleted)";

// The target of one of the process's links in /proc.
std::optional<std::string> processLink(Pid pid, const char* name) {
  if (pid <= 0) return std::nullopt;
  char buffer[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/" + name;
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::optional<std::string> processWorkingFolder(Pid pid) {
  std::optional<std::string> folder = processLink(pid, "cwd");
  // A folder removed since is not one to start in.
  if (!folder || folder->empty() || folder->front() != '/' || folder->ends_with(kDeleted)) return std::nullopt;
  return folder;
}

bool processOfThisUser(Pid pid) {
  if (pid <= 0) return false;
  struct stat st {};
  const std::string folder = "/proc/" + std::to_string(pid);
  return ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

bool processSharesOurNamespaces(Pid pid) {
  if (pid <= 0) return false;
  // The same object on both sides: the namespace links and the root folders compare by device and inode. A
  // kind of namespace this kernel does not have is missing on both sides alike.
  auto same = [pid](const char* entry) {
    struct stat theirs {
    }, ours{};
    const std::string their = "/proc/" + std::to_string(pid) + "/" + entry;
    const std::string our = std::string("/proc/self/") + entry;
    const bool theirsRead = ::stat(their.c_str(), &theirs) == 0;
    const int theirError = errno;
    const bool oursRead = ::stat(our.c_str(), &ours) == 0;
    if (!oursRead && errno == ENOENT) return !theirsRead && theirError == ENOENT;
    return theirsRead && oursRead && theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
  };
  for (const char* entry :
       {"root", "ns/user", "ns/mnt", "ns/net", "ns/pid", "ns/ipc", "ns/uts", "ns/cgroup", "ns/time"}) {
    if (!same(entry)) return false;
  }
  return true;
}

std::optional<std::string> processExecutable(Pid pid) {
  std::optional<std::string> link = processLink(pid, "exe");
  if (!link) return std::nullopt;
  std::string path = std::move(*link);
  // A program replaced while it runs (an upgrade) is still the same program.
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

bool processExecutableDeleted(Pid pid) {
  const std::optional<std::string> link = processLink(pid, "exe");
  return link && link->size() > kDeleted.size() && link->ends_with(kDeleted);
}

std::vector<std::string> processArguments(Pid pid) {
  std::vector<std::string> out;
  if (pid <= 0) return out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string bytes(64 * 1024, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int openProcessExitDescriptor(Pid pid) {
  if (pid <= 0) return -1;
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
}

}  // namespace tarnhold::os
