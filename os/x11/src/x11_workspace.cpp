#include "tarnhold/os/log.h"
#include "tarnhold/os/url.h"
#include "x11_parts.h"

#include <glib.h>

namespace tarnhold::os {

namespace {
// The platform's own Accessibility settings page: Accessibility is always granted under X11, so there is
// nothing to open.
constexpr std::string_view kPlatformSettingsScheme = "x-apple.systempreferences";
}  // namespace

std::vector<RunningApplication> X11Workspace::runningApplications() {
  return impl_.runningApplications(deadlineIn(kServerTimeoutSeconds));
}

std::optional<RunningApplication> X11Workspace::runningApplicationWithProcessIdentifier(Pid pid) {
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
  std::string error;
  if (impl_.entries().openURI(address, &error)) return OpenResult::success();
  Log::restore().error("could not open %{private}s: %{public}s", address, error);
  return OpenResult::refused(sentence(error));
}

OpenResult X11Workspace::openFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return OpenResult::refused(kNotAbsoluteRefusal);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return OpenResult::refused("The path cannot be written as a file address.");
  const std::string address(uri);
  g_free(uri);
  std::string error;
  if (impl_.entries().openURI(address, &error)) return OpenResult::success();
  Log::restore().error("could not open %{private}s: %{public}s", path, error);
  return OpenResult::refused(sentence(error));
}

}  // namespace tarnhold::os
