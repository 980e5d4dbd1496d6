// Remembers the windows of running X clients into a layouts file, as the menu's Remember does: the production
// window controller and restore coordinator on the X11 session. The benchmark scripts use it to set up
// remembered applications without driving the menu. Prints each application's identifier and window count.
//   Usage: remember_clients LAYOUTS_FILE [APPLICATION_ID...]   (no identifier: every regular application)

#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/system_clock.h"
#include "tarnhold/os/x11/x11_session.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarnhold;
using namespace tarnhold::app;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: remember_clients LAYOUTS_FILE [APPLICATION_ID...]\n");
    return 2;
  }
  const std::vector<std::string> wanted(argv + 2, argv + argc);
  QCoreApplication application(argc, argv);
  os::QtMainQueue queue;
  os::SystemClock clock;
  os::PosixHost host;
  os::MemorySettingsStore settings;
  os::X11Session::Opened opened = os::X11Session::open(queue);
  if (!opened.session) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 1;
  }
  os::X11Session& session = *opened.session;
  const os::Services services{
      clock, queue,   session.accessibility(), session.windowServer(), session.workspace(), session.screens(), host,
      host,  settings};
  Spaces spaces(session.accessibility(), session.windowServer(), clock);
  auto controller = std::make_shared<AXWindowController>(session.accessibility(), session.windowServer(),
                                                         session.workspace(), clock, queue, spaces);
  auto watcher = std::make_shared<AppWatcher>(session.workspace(), session.accessibility());
  auto scheduler = std::make_shared<MainQueueScheduler>(queue);
  DisplayMonitor monitor(session.screens(), queue, 3.0);
  RestoreCoordinator coordinator(std::make_shared<LayoutStore>(argv[1]), controller, watcher, scheduler,
                                 "BENCH-MACHINE", services);
  coordinator.displays = monitor.currentDisplays().value_or(std::vector<DisplayInfo>{});

  int remembered = 0;
  for (const os::RunningApplication& app : session.workspace().runningApplications()) {
    if (app.isTerminated || app.activationPolicy != os::ActivationPolicy::regular || !app.bundleIdentifier) continue;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), *app.bundleIdentifier) == wanted.end()) continue;
    const std::int64_t windows = coordinator.remember(app);
    std::printf("%s %lld\n", app.bundleIdentifier->c_str(), static_cast<long long>(windows));
    remembered += windows > 0 ? 1 : 0;
  }
  return remembered > 0 ? 0 : 1;
}
