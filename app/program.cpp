#include "program.h"

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/build_info.h"
#include "tarnhold/app/feed_update_framework.h"
#include "tarnhold/app/login_item.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/qt_seams.h"
#include "tarnhold/app/single_instance.h"
#include "tarnhold/app/site.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/views.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/memory_key_grabber.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/qt/qt_settings_store.h"
#include "tarnhold/os/system_clock.h"
#include "tarnhold/os/x11/x11_key_grabber.h"
#include "tarnhold/os/x11/x11_session.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tarnhold::app {

namespace {

constexpr const char* kUsage =
    "Usage: tarnhold [--version] [--help]\n"
    "Remembers where each application's windows are, per display setup, and puts them back.\n"
    "Runs in the system tray of an X11 session; its menu holds every command.\n";

std::string executablePath(const char* argv0) {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "tarnhold";
}

}  // namespace

int runProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Tarnhold %s\n", version());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Qt's own options (-platform, -display, ...) pass through.
    if (argv[i][0] != '-') {
      std::fprintf(stderr, "tarnhold: unexpected argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  }

  // Before anything is built: without an X11 display Qt itself would abort.
  if (std::string problem = os::X11Session::check(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  std::string lockProblem;
  std::optional<SingleInstance> instance = SingleInstance::acquire(SingleInstance::defaultLockPath(), &lockProblem);
  if (!instance) {
    std::fprintf(stderr, "Tarnhold is already running.\n");
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Tarnhold");
  QApplication::setApplicationVersion(version());
  QApplication::setOrganizationName("Tarnhold");
  QApplication::setOrganizationDomain("tarnhold.example");
  QApplication::setDesktopFileName("example.tarnhold.Tarnhold");
  QApplication::setWindowIcon(look::appIcon());
  if (!lockProblem.empty()) os::Log::store().error("running without the instance lock: %{public}s", lockProblem);

  os::QtMainQueue queue;
  os::SystemClock clock;
  os::PosixHost host;
  os::X11Session::Opened opened = os::X11Session::open(queue);
  if (!opened.session) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 1;
  }
  os::X11Session& session = *opened.session;
  os::QtSettingsStore settings;

  QtPrompts prompts;
  QtUrlOpener urlOpener;
  QtFileRevealer fileRevealer;
  AutostartLoginItem loginItem(AutostartLoginItem::defaultFolder(), executablePath(argv[0]));
  // Hotkeys grab on a connection of their own; without one the program runs on with hotkeys that never fire.
  os::X11KeyGrabber::Opened keys = os::X11KeyGrabber::open(queue);
  os::MemoryKeyGrabber noKeys;
  if (!keys.grabber) os::Log::restore().error("hotkeys unavailable: %{public}s", keys.error);
  os::KeyGrabber& keyGrabber = keys.grabber ? static_cast<os::KeyGrabber&>(*keys.grabber) : noKeys;
  SystemHotkeyFacility hotkeyFacility(settings, keyGrabber);
  FeedUpdateFramework::Options updates;
  updates.feedURL = site::releaseFeed();
  updates.currentVersion = version();
  updates.site = site::root();
  FeedUpdateFramework updateFramework(updates, prompts, urlOpener, settings, clock, queue);

  AppEnvironment environment{
      os::Services{clock, queue, session.accessibility(), session.windowServer(), session.workspace(),
                   session.screens(), host, host, settings},
      realFileSystem(),
      LayoutStore::defaultFileURL(),
      prompts,
      urlOpener,
      fileRevealer,
      loginItem,
      hotkeyFacility,
      updateFramework,
      ":/Help",
  };

  // Built and started before any window or menu exists: a damaged file's notice is there for the first menu.
  AppState state(environment);
  state.start();

  Views views(state);
  views.showTray(QSystemTrayIcon::isSystemTrayAvailable());
  // Scheduled update checks only once the tray is there to show what they find.
  updateFramework.startScheduledChecks();

  const int status = QApplication::exec();
  return status;
}

}  // namespace tarnhold::app
