#pragma once
// What the back end asks about other processes: whether one still runs, its command name, and a descriptor that
// becomes readable when it ends.

#include "tarnhold/os/ax_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

// True while the process exists and has not exited (a zombie waiting for its parent counts as ended).
bool processAlive(Pid pid);

// What the process is doing: the processor time it has used so far (all its threads, user and system, in clock
// ticks) and whether it runs or waits to run now.
struct ProcessActivity {
  std::uint64_t cpuTicks = 0;
  bool running = false;
};
std::optional<ProcessActivity> processActivity(Pid pid);

// The process's command name (/proc/<pid>/comm), when it can be read.
std::optional<std::string> processCommandName(Pid pid);

// The file the process runs (/proc/<pid>/exe), when it can be read; a file removed or replaced since the
// process started is named as it was.
std::optional<std::string> processExecutable(Pid pid);
// Whether the file the process runs was removed or replaced since it started (its link in /proc says
// " (deleted)"): what is at that path now is not what runs.
bool processExecutableDeleted(Pid pid);

// The process's arguments (/proc/<pid>/cmdline), the first being the name it was started under; at most 64 KiB.
std::vector<std::string> processArguments(Pid pid);

// The folder the process runs in (/proc/<pid>/cwd), when it can be read.
std::optional<std::string> processWorkingFolder(Pid pid);

// Whether the process belongs to the user this program runs as.
bool processOfThisUser(Pid pid);

// Whether the process runs in every namespace this program runs in (user, mount, network, PID, IPC, UTS,
// cgroup, time) and sees the same root folder. A process of a sandbox or container, or one deliberately run
// apart (without the network, say), sees another world: its paths mean other files here, and started again
// here it would run outside. False when either cannot be read.
bool processSharesOurNamespaces(Pid pid);

// A descriptor that becomes readable when the process ends (pidfd), or -1 where the system has none; the caller
// closes it.
int openProcessExitDescriptor(Pid pid);

}  // namespace tarnhold::os
