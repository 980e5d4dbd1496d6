#include "process_info.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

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

std::optional<std::string> processCommandName(Pid pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name) || name.empty()) return std::nullopt;
  return name;
}

int openProcessExitDescriptor(Pid pid) {
  if (pid <= 0) return -1;
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
}

}  // namespace tarnhold::os
