// Remembers the windows of running X clients into a layouts file, as the menu's Remember does: the production
// window controller and restore coordinator on the X11 session. The benchmark scripts use it to set up
// remembered applications without driving the menu. Prints each application's identifier and window count.
//   Usage: remember_clients LAYOUTS_FILE [APPLICATION_ID...]   (no identifier: every regular application)

#include "coordinator_on_x11.h"
#include "tarnhold/os/log.h"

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
  const std::unique_ptr<CoordinatorOnX11> x11 = CoordinatorOnX11::open(argv[1]);
  if (!x11) return 1;
  os::X11Session& session = x11->session();
  RestoreCoordinator& coordinator = x11->coordinator();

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
