// Restores every running application that has a layout, as the menu's "Restore All" does: the production window
// controller and restore coordinator on the X11 session, with the layouts file given. Prints the wall time of the
// Restore All in milliseconds (until its last window is placed: the placements go on from the event loop), then how
// many windows of those applications are still maximized or full screen.
//   Usage: restore_all LAYOUTS_FILE

#include "coordinator_on_x11.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarnhold;
using namespace tarnhold::app;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: restore_all LAYOUTS_FILE\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  const std::unique_ptr<CoordinatorOnX11> x11 = CoordinatorOnX11::open(argv[1]);
  if (!x11) return 1;
  os::X11Session& session = x11->session();

  QCoreApplication::processEvents();  // a first turn of the loop: what follows is the loop's work
  const auto start = std::chrono::steady_clock::now();
  bool done = false;
  x11->coordinator().restoreAllRunning(false, [&done](const std::vector<std::string>&) { done = true; });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  int stillInAState = 0;
  for (const os::RunningApplication& app : session.workspace().runningApplications()) {
    if (app.isTerminated || app.activationPolicy != os::ActivationPolicy::regular) continue;
    const auto windows =
        session.accessibility().copyAttributeValue(os::Element::application(app.processIdentifier), os::ax::kWindows);
    for (const os::Element& w : windows.elements().value_or(std::vector<os::Element>{})) {
      for (std::string_view state : {os::ax::kMaximized, os::ax::kFullScreen}) {
        if (session.accessibility().copyAttributeValue(w, state).boolean().value_or(false)) {
          ++stillInAState;
          break;
        }
      }
    }
  }
  std::printf("%.1f %d\n", ms, stillInAState);
  return 0;
}
