#pragma once
// The program's only reader and mover of other applications' windows, through the Accessibility calls, the
// window server's window list and the Desktop services.
//
// Each listing of a process caches one element per window under its live window identifier ("812-w4711"
// for process 812 and window number 4711, "812-<element hash>" for a window without a number) and
// replaces that process's earlier entries, so an identifier is usable from the listing that produced it
// until the next listing of the same process, or until the process ends. Placing and Desktop moves look
// elements up there.
//
// One instance serves the whole process; every call is made on the main thread, which is never held while a
// placement waits: each write goes on when the window manager answered it, each settle wait and the wait for a
// Desktop move are timers on the main queue, and the completion comes from the loop. Destroying the controller
// cancels what is under way.

#include "tarnhold/app/spaces.h"
#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/subscription.h"
#include "tarnhold/os/window_server.h"
#include "tarnhold/os/workspace.h"
#include "tarnhold/window_controlling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarnhold::app {

class AXWindowController : public WindowControlling {
 public:
  // Windows of a process on other Desktops that the scan could not find, and the process's complete set
  // of window-server numbers when they were recorded; while that set stays the same they are not searched
  // again.
  struct Unfindable {
    std::set<os::WindowNumber> serverNumbers;
    std::set<os::WindowNumber> missing;
    friend bool operator==(const Unfindable&, const Unfindable&) = default;
  };

  // How close a window has to land to its target, in points, in each of x, y, width and height.
  static constexpr double kLandingTolerance = 1.0;

  AXWindowController(os::Accessibility& accessibility, os::WindowServer& windowServer, os::Workspace& workspace,
                     os::Clock& clock, os::MainQueue& mainQueue, Spaces& spaces);
  ~AXWindowController() override;
  AXWindowController(const AXWindowController&) = delete;
  AXWindowController& operator=(const AXWindowController&) = delete;

  // The messaging timeout set on every element a listing reads and on the responsiveness probe.
  const float timeout = 1.0f;
  // The settle wait after each placement step: deadline and poll interval.
  const double settleTimeout = 0.6;
  const double settlePollInterval = 0.03;

  // WindowControlling. An application's windows are those of every running process with its identifier (on
  // Linux one application may run several processes, such as a terminal with one per window), process after
  // process in the workspace's order.
  std::vector<LiveWindow> windowsForApp(const std::string& bundleID) override;
  std::shared_ptr<ScheduledTask> apply(const PlacementTarget& target, const std::string& windowID,
                                       ApplyCompletion completion) override;
  std::shared_ptr<ScheduledTask> moveWindow(const std::string& windowID, std::int64_t desktop,
                                            const std::string& displayUUID, MoveCompletion completion) override;

  // The process's standard windows on every Desktop; refreshes the process's cache entries. Whatever
  // cannot be read is left out, down to an empty list.
  std::vector<LiveWindow> windowsForPid(os::Pid pid);
  // How many standard windows the latest listings of these processes left out because they were full screen:
  // such windows are neither remembered nor placed, and the user is told why.
  std::int64_t fullScreenWindowCount(const std::vector<os::Pid>& processes) const;

  // The process id of the first running, not terminated application with this identifier.
  static std::optional<os::Pid> pid(os::Workspace& workspace, const std::string& bundleID);
  std::optional<os::Pid> pid(const std::string& bundleID) { return pid(workspace_, bundleID); }
  // Every running, not terminated process with this identifier, in the workspace's order.
  static std::vector<os::Pid> pids(os::Workspace& workspace, const std::string& bundleID);
  std::vector<os::Pid> pids(const std::string& bundleID) { return pids(workspace_, bundleID); }

  // Whether the application answers Accessibility requests (a window list, or "no value").
  bool isResponsive(os::Pid pid);

  // Read-only views of the two caches.
  const std::map<std::string, os::Element>& elements() const { return elements_; }
  const std::map<os::Pid, Unfindable>& unfindable() const { return unfindable_; }

 private:
  std::optional<std::vector<os::Element>> attributeElements(const os::Element& element, std::string_view name);
  std::optional<std::string> attributeString(const os::Element& element, std::string_view name);
  std::optional<bool> attributeBool(const os::Element& element, std::string_view name);
  std::optional<os::Point> point(const os::Element& element, std::string_view name);
  std::optional<os::Size> size(const os::Element& element, std::string_view name);
  std::vector<os::WindowNumber> serverWindowNumbers(os::Pid pid);

  // One placement under way (placing, verifying and retrying, then minimizing when asked), step by step.
  class Placing;
  class MoveOperation;
  std::shared_ptr<ScheduledTask> track(std::shared_ptr<ScheduledTask> operation);
  bool hasLanded(const os::Element& element, const PlacementTarget& target);
  std::vector<std::pair<os::WindowNumber, os::Rect>> onScreenWindows(os::Pid pid);
  std::optional<os::WindowNumber> onScreenWindowNumber(const os::Element& element);
  std::optional<os::Rect> currentBounds(os::WindowNumber number);
  std::string frameDescription(const os::Element& element);

  os::Accessibility& accessibility_;
  os::WindowServer& windowServer_;
  os::Workspace& workspace_;
  os::Clock& clock_;
  os::MainQueue& mainQueue_;
  Spaces& spaces_;
  std::map<std::string, os::Element> elements_;
  std::map<os::Pid, Unfindable> unfindable_;
  // Per process, the full-screen windows its latest listing left out (absent: none).
  std::map<os::Pid, std::int64_t> fullScreen_;
  // The placements and Desktop moves under way, cancelled when the controller goes.
  std::vector<std::weak_ptr<ScheduledTask>> operations_;
  // Drops an ended process's entries, which would otherwise stay for the life of the program. Last, so it
  // ends before the caches it touches.
  os::Subscription terminations_;
};

}  // namespace tarnhold::app
