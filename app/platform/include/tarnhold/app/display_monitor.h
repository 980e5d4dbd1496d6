#pragma once

#include "tarnhold/display_info.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/screens.h"
#include "tarnhold/os/subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnhold::app {

// Reports the displays once a burst of screen changes has settled, and only when they differ from the set
// reported last: every change notification restarts the settle delay. When the displays cannot be read, the
// set reported last stands and the monitor reads again one settle delay later.
class DisplayMonitor {
 public:
  DisplayMonitor(os::Screens& screens, os::MainQueue& mainQueue, double settleSeconds);
  ~DisplayMonitor();
  DisplayMonitor(const DisplayMonitor&) = delete;
  DisplayMonitor& operator=(const DisplayMonitor&) = delete;

  // Called on the main thread with each settled, changed set of displays.
  std::function<void(const std::vector<DisplayInfo>&)> onChange;
  // The settle delay; read each time a delay starts.
  double settleSeconds;
  // The set reported last, or the set the owner read at start; absent until then.
  std::optional<std::vector<DisplayInfo>> lastEmitted;

  // Starts watching the screen parameters. Called once.
  void start();

  // The displays attached now, in the order the screens are listed, with frames turned into global coordinates
  // with the origin at the top left of the first screen and y growing downward; nullopt when the platform
  // could not read them.
  std::optional<std::vector<DisplayInfo>> currentDisplays() const;

  // Reads the displays one settle delay from now, as after a change notification (the owner's own read at
  // start failed).
  void scheduleChange();

 private:
  void settle();

  os::Screens& screens_;
  os::MainQueue& mainQueue_;
  std::shared_ptr<os::WorkItem> pending_;
  os::Subscription token_;
  bool readFailed_ = false;  // the last read failed (logged once per run of failures)
};

}  // namespace tarnhold::app
