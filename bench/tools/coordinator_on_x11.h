// The production window controller and restore coordinator on an X11 session of the display, with a layouts
// file: what the tools that remember and restore real X clients for the benchmark scripts share. Made after the
// QCoreApplication.
#pragma once

#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/system_clock.h"
#include "tarnhold/os/x11/x11_session.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarnhold::app {

class CoordinatorOnX11 {
 public:
  // Nullptr, with the reason printed, when there is no X11 session.
  static std::unique_ptr<CoordinatorOnX11> open(const std::string& layoutsPath) {
    auto made = std::unique_ptr<CoordinatorOnX11>(new CoordinatorOnX11());
    os::X11Session::Opened opened = os::X11Session::open(made->queue_);
    if (!opened.session) {
      std::fprintf(stderr, "%s\n", opened.error.c_str());
      return nullptr;
    }
    made->session_ = std::move(opened.session);
    made->start(layoutsPath);
    return made;
  }

  os::X11Session& session() { return *session_; }
  RestoreCoordinator& coordinator() { return *coordinator_; }

 private:
  CoordinatorOnX11() = default;

  void start(const std::string& layoutsPath) {
    os::X11Session& s = *session_;
    const os::Services services{clock_, queue_, s.accessibility(), s.windowServer(), s.workspace(), s.screens(),
                                host_,  host_,  settings_};
    spaces_ = std::make_unique<Spaces>(s.accessibility(), s.windowServer(), clock_, queue_);
    auto controller = std::make_shared<AXWindowController>(s.accessibility(), s.windowServer(), s.workspace(), clock_,
                                                           queue_, *spaces_);
    auto watcher = std::make_shared<AppWatcher>(s.workspace(), s.accessibility());
    auto scheduler = std::make_shared<MainQueueScheduler>(queue_);
    monitor_ = std::make_unique<DisplayMonitor>(s.screens(), queue_, 3.0);
    coordinator_ = std::make_unique<RestoreCoordinator>(std::make_shared<LayoutStore>(layoutsPath), controller, watcher,
                                                        scheduler, "BENCH-MACHINE", services);
    coordinator_->displays = monitor_->currentDisplays().value_or(std::vector<DisplayInfo>{});
  }

  os::QtMainQueue queue_;
  os::SystemClock clock_;
  os::PosixHost host_;
  os::MemorySettingsStore settings_;
  std::unique_ptr<os::X11Session> session_;
  std::unique_ptr<Spaces> spaces_;
  std::unique_ptr<DisplayMonitor> monitor_;
  std::unique_ptr<RestoreCoordinator> coordinator_;
};

}  // namespace tarnhold::app
