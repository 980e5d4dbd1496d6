#include "sim_parts.h"
#include "tarnhold/os/url.h"

namespace tarnhold::os {

std::vector<RunningApplication> SimWorkspace::runningApplications() {
  ++world_.runningApplicationReads_;
  std::vector<RunningApplication> out;
  for (const SimProcess& p : world_.processes_) {
    if (!p.terminated || p.listedAfterTermination) out.push_back(world_.snapshot(p));
  }
  return out;
}

std::optional<RunningApplication> SimWorkspace::runningApplicationWithProcessIdentifier(Pid pid) {
  SimProcess* p = world_.process(pid);
  if (p == nullptr || (p->terminated && !p->listedAfterTermination)) return std::nullopt;
  return world_.snapshot(*p);
}

Subscription SimWorkspace::observeLaunches(std::function<void(const RunningApplication&)> onLaunch) {
  return SimWorld::subscribe(world_.launchObservers_, std::move(onLaunch));
}

Subscription SimWorkspace::observeTerminations(std::function<void(const RunningApplication&)> onTerminate) {
  return SimWorld::subscribe(world_.terminationObservers_, std::move(onTerminate));
}

std::optional<std::string> SimWorkspace::urlForApplication(const std::string& bundleIdentifier) {
  if (const SimApp* app = world_.installedApp(bundleIdentifier); app != nullptr && app->hasDesktopEntry) {
    return app->location;
  }
  return std::nullopt;
}

std::optional<std::string> SimWorkspace::applicationName(const std::string& bundleIdentifier) {
  if (const SimApp* app = world_.installedApp(bundleIdentifier); app != nullptr && app->hasDesktopEntry) {
    return app->name;
  }
  return std::nullopt;
}

void SimWorkspace::openApplication(const std::string& location, LaunchCompletion completion) {
  SimCall c;
  c.api = "openApplication";
  c.name = location;
  world_.record(c);
  const SimApp* app = nullptr;
  for (const SimApp& a : world_.apps_) {
    if (a.hasDesktopEntry && a.location == location) app = &a;
  }
  ManualLoop& loop = world_.loop_;
  if (app == nullptr) {
    loop.post([completion] { completion(std::nullopt, std::string("The application could not be found.")); });
    return;
  }
  if (app->launchError) {
    loop.post([completion, error = *app->launchError] { completion(std::nullopt, error); });
    return;
  }
  if (auto pid = world_.pidOf(app->bundleID)) {
    loop.post([completion, running = world_.snapshot(*world_.process(*pid))] { completion(running, std::nullopt); });
    return;
  }
  SimWorld* world = &world_;
  const std::string bundleID = app->bundleID;
  world_.after(app->launchSeconds, [world, bundleID, completion] {
    const Pid pid = world->launch(bundleID);
    world->loop().post(
        [completion, running = world->snapshot(*world->process(pid))] { completion(running, std::nullopt); });
  });
}

bool SimWorkspace::programInstalled(const std::string& bundleIdentifier) {
  const SimApp* app = world_.installedApp(bundleIdentifier);
  return app != nullptr && app->programOnPath;
}

std::optional<LaunchCommand> SimWorkspace::processCommand(Pid pid) {
  const SimProcess* p = world_.process(pid);
  if (p == nullptr || p->terminated || p->otherUser) return std::nullopt;
  return p->command;
}

void SimWorkspace::launchCommand(const std::string& bundleIdentifier, const LaunchCommand& command,
                                 LaunchCompletion completion) {
  SimCall c;
  c.api = "launchCommand";
  c.name = command.executable;
  for (const std::string& a : command.arguments) c.detail += (c.detail.empty() ? "" : " ") + a;
  world_.record(c);
  ManualLoop& loop = world_.loop_;
  // The program a command names is installed when an application with its identifier is; it runs as that
  // application, started with that command.
  const SimApp* app = world_.installedApp(bundleIdentifier);
  if (app == nullptr || command.executable.empty() || command.executable.front() != '/') {
    loop.post([completion] { completion(std::nullopt, std::string("The program could not be started.")); });
    return;
  }
  if (app->launchError) {
    loop.post([completion, error = *app->launchError] { completion(std::nullopt, error); });
    return;
  }
  SimWorld* world = &world_;
  world_.after(app->launchSeconds, [world, bundleIdentifier, command, completion] {
    const Pid pid = world->launch(bundleIdentifier, command);
    world->loop().post(
        [completion, running = world->snapshot(*world->process(pid))] { completion(running, std::nullopt); });
  });
}

OpenResult SimWorkspace::openURL(const std::string& address) {
  SimCall c;
  c.api = "openURL";
  c.name = address;
  world_.record(c);
  if (!urlScheme(address)) return OpenResult::refused(kNoSchemeRefusal);
  return answer(address);
}

OpenResult SimWorkspace::openFile(const std::string& path, const std::string& contentType) {
  SimCall c;
  c.api = "openFile";
  c.name = path;
  c.detail = contentType;
  world_.record(c);
  if (path.empty() || path.front() != '/') return OpenResult::refused(kNotAbsoluteRefusal);
  return answer(path);
}

OpenResult SimWorkspace::answer(const std::string& addressOrPath) {
  if (!world_.openAnswer || world_.openAnswer(addressOrPath)) return OpenResult::success();
  return OpenResult::refused(world_.openRefusal);
}

std::optional<std::vector<Screen>> SimScreens::screens() {
  if (world_.failingScreenReads > 0) {
    --world_.failingScreenReads;
    return std::nullopt;
  }
  std::vector<Screen> out;
  if (world_.displays_.empty()) return out;
  // Screens' coordinates put the origin at the bottom left of the first screen, y upward.
  const double firstHeight = world_.displays_.front().frame.height;
  for (const SimDisplay& d : world_.displays_) {
    Screen s;
    s.displayNumber = d.number;
    s.localizedName = d.name;
    s.frame = Rect{d.frame.x, firstHeight - (d.frame.y + d.frame.height), d.frame.width, d.frame.height};
    out.push_back(s);
  }
  return out;
}

std::optional<std::string> SimScreens::displayUUID(std::uint32_t displayNumber) {
  for (const SimDisplay& d : world_.displays_) {
    if (d.number == displayNumber) return d.uuid;
  }
  return std::nullopt;
}

bool SimScreens::isBuiltIn(std::uint32_t displayNumber) {
  for (const SimDisplay& d : world_.displays_) {
    if (d.number == displayNumber) return d.builtIn;
  }
  return false;
}

Subscription SimScreens::observeScreenParameters(std::function<void()> onChange) {
  return SimWorld::subscribe(world_.screenObservers_, std::move(onChange));
}

std::optional<std::string> SimHost::localizedName() {
  return world_.hostName;
}

std::string SimHost::homeDirectory() {
  return world_.home;
}

std::optional<std::string> SimHost::machineID() {
  return world_.machineID;
}

std::uint32_t SimHost::userID() {
  return world_.userID;
}

std::optional<DownloadStatus> SimHost::downloadStatus(const std::string& path) {
  if (auto it = world_.downloadStatuses.find(path); it != world_.downloadStatuses.end()) return it->second;
  return DownloadStatus::current;
}

bool SimHost::startDownloading(const std::string& path) {
  SimCall c;
  c.api = "startDownloading";
  c.name = path;
  world_.record(c);
  return true;
}

}  // namespace tarnhold::os
