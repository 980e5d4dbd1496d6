#include "program.h"

#include "program_arguments.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/build_info.h"
#include "tarnhold/app/instance_channel.h"
#include "tarnhold/app/login_item.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/qt_seams.h"
#include "tarnhold/app/single_instance.h"
#include "tarnhold/app/site.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/app/updater.h"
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

#ifdef TARNHOLD_RELEASE_FEED
#include "tarnhold/app/feed_update_framework.h"
#endif

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tarnhold::app {

namespace {

constexpr const char* kUsage =
    "Usage: tarnhold [--version] [--help] [Qt options such as -display NAME or -platform NAME]\n"
    "Remembers where each application's windows are, per display setup, and puts them back.\n"
    "Runs in the system tray of an X11 session; its menu holds every command.\n";

// How long a second start waits for the running one to answer.
constexpr int kAskToShowMilliseconds = 3000;

std::string executablePath(const char* argv0) {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "tarnhold";
}

}  // namespace

int runProgram(int argc, char** argv) {
  const ProgramArguments arguments = ProgramArguments::parse(argc, argv);
  switch (arguments.action) {
    case ProgramArguments::Action::version:
      std::printf("Tarnhold %s\n", version());
      return 0;
    case ProgramArguments::Action::help:
      std::fputs(kUsage, stdout);
      return 0;
    case ProgramArguments::Action::refuse:
      std::fprintf(stderr, "tarnhold: %s\n%s", arguments.problem.c_str(), kUsage);
      return 2;
    case ProgramArguments::Action::run:
      break;
  }
  // Qt's -display names the server for everything: the X11 back end, the key grabs and what groups launch.
  if (arguments.display) ::setenv("DISPLAY", arguments.display->c_str(), 1);

  // Before anything is built: without an X11 display Qt itself would abort.
  if (std::string problem = os::X11Session::check(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  SingleInstance::Acquired lock = SingleInstance::acquire(SingleInstance::defaultPlaces());
  if (lock.kind == SingleInstance::Acquired::Kind::running) {
    // The running one shows itself; this one touches nothing.
    (void)InstanceChannel::askToShow(lock.running->socketPath, kAskToShowMilliseconds);
    std::fprintf(stderr, "Tarnhold is already running.\n");
    return 1;
  }
  if (lock.kind == SingleInstance::Acquired::Kind::unavailable) {
    std::fprintf(stderr, "%s\n", lock.problem.c_str());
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
  for (const std::string& skipped : lock.skipped) {
    os::Log::store().error("instance lock not taken in %{private}s", skipped);
  }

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
#ifdef TARNHOLD_RELEASE_FEED
  FeedUpdateFramework::Options updates;
  updates.feedURL = QUrl(QStringLiteral(TARNHOLD_RELEASE_FEED));
  updates.currentVersion = version();
  updates.site = site::root();
  FeedUpdateFramework updateFramework(updates, prompts, urlOpener, settings, clock, queue);
#else
  NoReleaseFeed updateFramework;
#endif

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
  // A second start asks this one to show itself.
  std::string channelProblem;
  std::unique_ptr<InstanceChannel> channel = InstanceChannel::listen(
      lock.instance->place().socketPath, [&views] { views.present(); }, &channelProblem);
  if (!channel) os::Log::store().error("a second start cannot reach this one: %{public}s", channelProblem);
#ifdef TARNHOLD_RELEASE_FEED
  // Scheduled update checks only once the tray is there to show what they find.
  updateFramework.startScheduledChecks();
#endif

  const int status = QApplication::exec();
  return status;
}

}  // namespace tarnhold::app
