#pragma once

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::app {

// Tells the program when a regular application starts, when any application quits, and, for the processes
// it is asked to watch, when one opens a window or changes a window's title. Main thread only.
class AppWatcher {
 public:
  AppWatcher(os::Workspace& workspace, os::Accessibility& accessibility);
  AppWatcher(const AppWatcher&) = delete;
  AppWatcher& operator=(const AppWatcher&) = delete;

  // Every launched application whose activation policy is regular.
  std::function<void(const os::RunningApplication&)> onLaunch;
  // Every terminated application that has a bundle identifier, with its process (one application may run
  // several).
  std::function<void(const std::string& bundleID, os::Pid pid)> onTerminate;
  // Every window-created and title-changed event of a watched process.
  std::function<void(os::Pid pid)> onWindowsChanged;

  // Registers for launches and terminations. Called once; each call adds two more registrations.
  void start();

  // Starts watching the windows of `pid`; nothing happens when it is watched already. A process whose
  // observer cannot be made is not watched, and a later call tries again.
  void observe(os::Pid pid);
  // Stops watching `pid`; nothing happens when it is not watched.
  void stopObserving(os::Pid pid);
  bool isObserving(os::Pid pid) const { return observers_.count(pid) > 0; }

 private:
  void registerNotification(os::AccessibilityObserver& observer, const os::Element& element,
                            std::string_view notification, os::Pid pid);
  void handle(const std::string& notification, const os::Element& element);

  os::Workspace& workspace_;
  os::Accessibility& accessibility_;
  std::map<os::Pid, std::unique_ptr<os::AccessibilityObserver>> observers_;
  std::vector<os::Subscription> tokens_;
};

}  // namespace tarnhold::app
