#include "process_info.h"
#include "tarnhold/os/default_application.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/url.h"
#include "x11_parts.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhold::os {

namespace {
// The Accessibility settings address the permission code opens where access can be missing: under X11 access
// is always granted, so there is nothing to open and the address is only logged.
constexpr std::string_view kPlatformSettingsScheme = "x-apple.systempreferences";
}  // namespace

std::vector<RunningApplication> X11Workspace::runningApplications() {
  return impl_.runningApplications(deadlineIn(kServerTimeoutSeconds));
}

std::optional<RunningApplication> X11Workspace::runningApplicationWithProcessIdentifier(Pid pid) {
  // A process known and running answers from what the window events keep up to date; another needs the list.
  if (std::optional<RunningApplication> known = impl_.runningProcess(pid)) return known;
  for (RunningApplication& app : runningApplications()) {
    if (app.processIdentifier == pid) return std::move(app);
  }
  return std::nullopt;
}

Subscription X11Workspace::observeLaunches(std::function<void(const RunningApplication&)> onLaunch) {
  impl_.catchUp();
  return X11Session::Impl::subscribe(impl_.launchObservers, std::move(onLaunch));
}

Subscription X11Workspace::observeTerminations(std::function<void(const RunningApplication&)> onTerminate) {
  impl_.catchUp();
  return X11Session::Impl::subscribe(impl_.terminationObservers, std::move(onTerminate));
}

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleIdentifier) {
  return impl_.entries().location(bundleIdentifier);
}

std::optional<std::string> X11Workspace::applicationName(const std::string& bundleIdentifier) {
  return impl_.entries().displayName(bundleIdentifier);
}

void X11Workspace::openApplication(const std::string& location, LaunchCompletion completion) {
  MainQueue& queue = impl_.queue();
  const std::optional<std::string> id = impl_.entries().idOfLocation(location);
  if (!id) {
    queue.post([completion] { completion(std::nullopt, std::string("The application could not be found.")); });
    return;
  }
  // Running already: bring its front window forward instead of starting a second copy.
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  for (const RunningApplication& app : impl_.runningApplications(deadline)) {
    if (app.bundleIdentifier != *id) continue;
    if (auto list = impl_.clientList(true, deadline)) {
      for (xcb_window_t w : *list) {
        if (const ClientRecord* r = impl_.record(w); r != nullptr && r->pid == app.processIdentifier) {
          impl_.activate(w);
          break;
        }
      }
    }
    queue.post([completion, app] { completion(app, std::nullopt); });
    return;
  }
  const DesktopEntries::Launched launched = impl_.entries().launch(location);
  if (launched.error) {
    Log::restore().error("launching %{public}s failed: %{public}s", *id, *launched.error);
    queue.post([completion, error = *launched.error] { completion(std::nullopt, error); });
    return;
  }
  if (!launched.pid) {
    // Started by the session bus: its process shows up with its first window.
    queue.post([completion] { completion(std::nullopt, std::nullopt); });
    return;
  }
  const RunningApplication app = impl_.noteLaunchedEntry(*launched.pid, *id);
  queue.post([completion, app] { completion(app, std::nullopt); });
}

bool X11Workspace::programInstalled(const std::string& bundleIdentifier) {
  // A bare file name only: an identifier never reaches another path.
  if (bundleIdentifier.empty() || bundleIdentifier == "." || bundleIdentifier == ".." ||
      bundleIdentifier.find('/') != std::string::npos || bundleIdentifier.find('\0') != std::string::npos) {
    return false;
  }
  gchar* found = g_find_program_in_path(bundleIdentifier.c_str());
  const bool there = found != nullptr;
  g_free(found);
  return there;
}

std::optional<LaunchCommand> X11Workspace::processCommand(Pid pid) {
  // Only a process the server names as the owner of windows that say the same: a window's own claim to a
  // process chooses nothing. A process not known yet may own a window the events have not told of.
  if (!impl_.runningProcess(pid)) impl_.runningApplications(deadlineIn(kServerTimeoutSeconds));
  if (!impl_.confirmedProcess(pid)) return std::nullopt;
  // Only a process of this user: the command of another one is none of our business and not ours to start.
  if (!processOfThisUser(pid)) return std::nullopt;
  // Only one in our namespaces: in a sandbox, a container or a namespace it was deliberately run in the same
  // command means other files or another network, and started here it would run outside.
  if (!processSharesOurNamespaces(pid)) return std::nullopt;
  // A program removed since it started: whatever is at its path now is another one.
  if (processExecutableDeleted(pid)) return std::nullopt;
  std::optional<std::string> executable = processExecutable(pid);
  std::vector<std::string> arguments = processArguments(pid);
  std::optional<std::string> folder = processWorkingFolder(pid);
  if (!executable || arguments.empty()) return std::nullopt;
  LaunchCommand command{std::move(*executable), std::move(arguments), std::move(folder).value_or("")};
  // A command naming a process's own files (a script read from a descriptor) starts nothing again.
  if (LearnedLaunches::whyNeverStarted(command)) return std::nullopt;
  // Read from the process asked about, not from a later one under its number.
  if (!impl_.confirmedProcess(pid)) return std::nullopt;
  return command;
}

void X11Workspace::launchCommand(const std::string& bundleIdentifier, const LaunchCommand& command,
                                 LaunchCompletion completion) {
  MainQueue& queue = impl_.queue();
  auto fail = [&](const std::string& error) {
    Log::restore().error("starting %{public}s failed: %{public}s", bundleIdentifier, error);
    queue.post([completion, error] { completion(std::nullopt, error); });
  };
  struct stat st {};
  const bool executable = !command.executable.empty() && command.executable.front() == '/' &&
                          ::stat(command.executable.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          ::access(command.executable.c_str(), X_OK) == 0;
  if (!executable || command.arguments.empty()) {
    fail("The program could not be found.");
    return;
  }
  // Looked at again just before it starts, in the folder it starts in (its own while it is a folder, else the
  // home folder): someone else's code is never started as this user.
  LaunchCommand started = command;
  started.workingFolder = LearnedLaunches::startFolder(realFileSystem(), command);
  if (const std::optional<LearnedLaunches::Untrusted> untrusted =
          LearnedLaunches::whyUntrusted(realFileSystem(), started, static_cast<std::uint32_t>(::geteuid()))) {
    Log::restore().error("not starting %{public}s: %{private}s %{public}s", bundleIdentifier, untrusted->path,
                         untrusted->reason);
    queue.post([completion] { completion(std::nullopt, std::string("The program could not be trusted.")); });
    return;
  }
  const std::string& folder = started.workingFolder;
  // An argument vector: the executable, then the arguments with the name it was started under first. No shell,
  // no search of PATH; standard input from /dev/null and its output to it (a program's chatter is not ours),
  // and none of our descriptors (GLib closes them).
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(command.executable.c_str()));
  for (const std::string& a : command.arguments) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_STDIN_FROM_DEV_NULL |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(folder.c_str(), argv.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
    const std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    fail(text);
    return;
  }
  impl_.noteChild(static_cast<Pid>(pid));
  const RunningApplication app = impl_.noteLaunchedEntry(static_cast<Pid>(pid), bundleIdentifier);
  queue.post([completion, app] { completion(app, std::nullopt); });
}

namespace {

// GLib's message as a sentence.
std::string sentence(std::string text) {
  if (text.empty()) return "No application opens it.";
  if (text.back() != '.') text += '.';
  return text;
}

}  // namespace

OpenResult X11Workspace::openURL(const std::string& address) {
  const std::optional<std::string_view> scheme = urlScheme(address);
  if (!scheme) return OpenResult::refused(kNoSchemeRefusal);
  if (*scheme == kPlatformSettingsScheme) {
    Log::restore().info("Accessibility is always granted under X11; nothing to open for %{private}s", address);
    return OpenResult::success();
  }
  const DefaultApplication::Outcome outcome = DefaultApplication::openAddress(address);
  if (outcome.opened) return OpenResult::success();
  Log::restore().error("could not open %{private}s: %{public}s", address, outcome.error);
  return OpenResult::refused(outcome.noApplication ? kNoApplicationForAddresses : sentence(outcome.error));
}

OpenResult X11Workspace::openFile(const std::string& path, const std::string& contentType) {
  if (path.empty() || path.front() != '/') return OpenResult::refused(kNotAbsoluteRefusal);
  const DefaultApplication::Outcome outcome = DefaultApplication::openFile(path, contentType);
  if (outcome.opened) return OpenResult::success();
  Log::restore().error("could not open %{private}s (%{public}s): %{public}s", path, contentType, outcome.error);
  return OpenResult::refused(outcome.noApplication ? kNoApplicationForFile : sentence(outcome.error));
}

}  // namespace tarnhold::os
