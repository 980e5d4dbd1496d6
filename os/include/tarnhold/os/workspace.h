#pragma once
// The workspace: running applications, their launch and termination, installed applications, and opening
// web addresses and files in the applications the desktop assigns to them.

#include "tarnhold/os/ax_types.h"
#include "tarnhold/learned_launches.h"
#include "tarnhold/os/subscription.h"
#include "tarnhold/os/url.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

enum class ActivationPolicy {
  regular,     // an ordinary application with windows
  accessory,   // no regular presence (helpers, tray applications)
  prohibited,  // background only
};

// A running application as the workspace reports it at the time of the call.
struct RunningApplication {
  Pid processIdentifier = 0;
  std::optional<std::string> bundleIdentifier;  // the desktop-entry id on Linux
  std::optional<std::string> localizedName;
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  bool isTerminated = false;

  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// Called when a launch request ends: the application, or a description of the error. May be called on any
// thread; callers hand their work to the main thread.
using LaunchCompletion =
    std::function<void(std::optional<RunningApplication> app, std::optional<std::string> errorDescription)>;

class Workspace {
 public:
  virtual ~Workspace() = default;

  // In the platform's order. May include applications that terminated a moment ago (flagged so).
  virtual std::vector<RunningApplication> runningApplications() = 0;
  virtual std::optional<RunningApplication> runningApplicationWithProcessIdentifier(Pid pid) = 0;

  // Launch and termination notifications, delivered on the main thread.
  virtual Subscription observeLaunches(std::function<void(const RunningApplication&)> onLaunch) = 0;
  virtual Subscription observeTerminations(std::function<void(const RunningApplication&)> onTerminate) = 0;

  // The location of the installed application with this identifier (its desktop entry), or nullopt.
  virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) = 0;
  // The display name of the installed application with this identifier (its desktop entry's localized
  // Name), or nullopt when none is installed.
  virtual std::optional<std::string> applicationName(const std::string& bundleIdentifier) = 0;
  // Launches the application at `location` (activates it when it runs already). Returns at once.
  virtual void openApplication(const std::string& location, LaunchCompletion completion) = 0;

  // Whether a program is installed under the application's identifier though no desktop entry starts it (an
  // executable file of that name in a folder of the search path, as a window's class names its program): it
  // is there, but only its process can tell how it is started.
  virtual bool programInstalled(const std::string& bundleIdentifier) = 0;

  // How the running process `pid` was started (its executable, arguments and working folder), when it is a
  // process of this user on this computer, in this program's namespaces, whose command can be read and can be
  // started again (it names none of a process's own files); nullopt otherwise.
  virtual std::optional<LaunchCommand> processCommand(Pid pid) = 0;
  // Starts `command` as an argument vector, never through a shell, as the application `bundleIdentifier`: the
  // process counts as that application from its start. A command whose executable is not an absolute path to
  // an executable file is refused (the completion gets the error). Returns at once.
  virtual void launchCommand(const std::string& bundleIdentifier, const LaunchCommand& command,
                             LaunchCompletion completion) = 0;

  // Opens an address with the desktop's opener, as one argument and never through a shell; answers whether
  // the opener accepted it, and why not. An address without a scheme (see urlScheme) is refused unopened.
  virtual OpenResult openURL(const std::string& address) = 0;
  // Opens the file at `path` in the application assigned to the content type `contentType`, the type the file
  // was checked as: the file is not typed again, so what opens it is what the check allowed. A path that is not
  // absolute is refused unopened.
  virtual OpenResult openFile(const std::string& path, const std::string& contentType) = 0;
};

}  // namespace tarnhold::os
