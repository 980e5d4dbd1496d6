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
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/app/views.h"
#include "tarnhold/json.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/memory_key_grabber.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/qt/qt_message_log.h"
#include "tarnhold/os/qt/qt_settings_store.h"
#include "tarnhold/os/stderr_log_sink.h"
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
#include <utility>

namespace tarnhold::app {

namespace {

constexpr const char* kUsage =
    "Usage: tarnhold [--version] [--help] [Qt options such as -display NAME or -platform NAME]\n"
    "Remembers where each application's windows are, per display setup, and puts them back.\n"
    "Runs in the system tray of an X11 session; its menu holds every command.\n";

// How long a second start waits for the running one to answer.
constexpr int kAskToShowMilliseconds = 3000;

// The program "Start at login" starts: this one when installed, else the installed copy if there is one.
std::string loginProgram(const char* argv0) {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string running = argv0 != nullptr ? argv0 : "tarnhold";
  if (n > 0) running.assign(buffer, static_cast<std::size_t>(n));
  return AutostartLoginItem::programToStart(std::move(running), TARNHOLD_INSTALLED_PROGRAM);
}

}  // namespace

namespace {

#ifdef TARNHOLD_RELEASE_FEED
using UpdateFrameworkInUse = FeedUpdateFramework;
#else
using UpdateFrameworkInUse = NoReleaseFeed;
#endif

// Everything behind the tray icon, built after it shows: the real desktop's services, the application state
// (built and started before any menu content or window exists), the views and the door for a second start.
class Running {
 public:
  // Null with `error` set when there is no X11 session to work on.
  static std::unique_ptr<Running> start(const char* argv0, const std::string& socketPath, StartHooks hooks,
                                        std::string* error) {
    auto queue = std::make_unique<os::QtMainQueue>();
    os::X11Session::Opened opened = os::X11Session::open(*queue);
    if (!opened.session) {
      *error = opened.error;
      return nullptr;
    }
    return std::unique_ptr<Running>(
        new Running(std::move(queue), std::move(opened.session), argv0, socketPath, hooks));
  }

 private:
  Running(std::unique_ptr<os::QtMainQueue> queue, std::unique_ptr<os::X11Session> session, const char* argv0,
          const std::string& socketPath, StartHooks hooks);
  static std::unique_ptr<UpdateFrameworkInUse> makeUpdates(QtPrompts& prompts, UrlOpener& opener,
                                                           os::SettingsStore& settings, os::Clock& clock,
                                                           os::MainQueue& queue);

  std::unique_ptr<os::QtMainQueue> queue_;
  std::unique_ptr<os::X11Session> session_;
  os::SystemClock clock_;
  os::PosixHost host_;
  os::QtSettingsStore settings_;
  QtPrompts prompts_;
  QtUrlOpener urlOpener_;
  QtFileRevealer fileRevealer_;
  AutostartLoginItem loginItem_;
  // Hotkeys grab on a connection of their own; without one the program runs on with hotkeys that never fire.
  os::X11KeyGrabber::Opened keys_;
  os::MemoryKeyGrabber noKeys_;
  std::unique_ptr<SystemHotkeyFacility> hotkeyFacility_;
  std::unique_ptr<UpdateFrameworkInUse> updates_;
  std::unique_ptr<AppState> state_;

 public:
  std::unique_ptr<Views> views;

  // As the program quits: a sync publish the debounce holds back is written, and a second start no longer finds
  // this one.
  void finish() {
    state_->sync().publishPending();
    channel_.reset();
  }

 private:
  std::unique_ptr<InstanceChannel> channel_;
};

Running::Running(std::unique_ptr<os::QtMainQueue> queue, std::unique_ptr<os::X11Session> session, const char* argv0,
                 const std::string& socketPath, StartHooks hooks)
    : queue_(std::move(queue)),
      session_(std::move(session)),
      loginItem_(AutostartLoginItem::defaultFolder(), loginProgram(argv0)),
      keys_(os::X11KeyGrabber::open(*queue_)) {
  // From here the start frees much of what it takes: the window icon drawn at every size (by Qt's pooled
  // threads), then the reading of the layouts file. With the icon outside, whether the memory it leaves goes back
  // is chance, and a start without a layouts file keeps up to 2.5 MB more than one with it.
  if (hooks.before != nullptr) hooks.before();
  QApplication::setWindowIcon(look::appIcon());
  if (!keys_.grabber) os::Log::restore().error("hotkeys unavailable: %{public}s", keys_.error);
  os::KeyGrabber& keyGrabber = keys_.grabber ? static_cast<os::KeyGrabber&>(*keys_.grabber) : noKeys_;
  hotkeyFacility_ = std::make_unique<SystemHotkeyFacility>(settings_, keyGrabber);
  updates_ = makeUpdates(prompts_, urlOpener_, settings_, clock_, *queue_);
  AppEnvironment environment{
      os::Services{clock_, *queue_, session_->accessibility(), session_->windowServer(), session_->workspace(),
                   session_->screens(), host_, host_, settings_},
      realFileSystem(),
      LayoutStore::defaultFileURL(),
      prompts_,
      urlOpener_,
      fileRevealer_,
      loginItem_,
      *hotkeyFacility_,
      *updates_,
      ":/Help",
  };
  // Built and started before any menu content or window exists: a damaged file's notice is there for the first
  // menu.
  state_ = std::make_unique<AppState>(environment);
  state_->start();
  // The layouts file was read: the parser sized for it is not kept for the next read, minutes away at best.
  json::releaseSpareParser();
  if (hooks.after != nullptr) hooks.after();
  views = std::make_unique<Views>(*state_);
  // A second start asks this one to show itself.
  std::string problem = "no private folder for its socket";
  if (!socketPath.empty()) {
    channel_ = InstanceChannel::listen(
        socketPath, [this] { views->present(); }, &problem);
  }
  if (!channel_) os::Log::store().error("a second start cannot reach this one: %{public}s", problem);
#ifdef TARNHOLD_RELEASE_FEED
  // Scheduled update checks only once the tray is there to show what they find.
  updates_->startScheduledChecks();
#endif
}

std::unique_ptr<UpdateFrameworkInUse> Running::makeUpdates([[maybe_unused]] QtPrompts& prompts,
                                                           [[maybe_unused]] UrlOpener& opener,
                                                           [[maybe_unused]] os::SettingsStore& settings,
                                                           [[maybe_unused]] os::Clock& clock,
                                                           [[maybe_unused]] os::MainQueue& queue) {
#ifdef TARNHOLD_RELEASE_FEED
  FeedUpdateFramework::Options options;
  options.feedURL = QUrl(QStringLiteral(TARNHOLD_RELEASE_FEED));
  options.currentVersion = version();
  options.site = site::root();
  return std::make_unique<FeedUpdateFramework>(options, prompts, opener, settings, clock, queue);
#else
  return std::make_unique<NoReleaseFeed>();
#endif
}

}  // namespace

int runProgram(int argc, char** argv, StartHooks hooks) {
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
  // The log on standard error, its private values shown only when the user asks for them at start.
  os::Log::setSink(os::StderrLogSink::fromEnvironment());
  // Qt's own messages, from the first (QApplication's) on, are lines of the program's log: they may name files.
  os::routeQtMessagesToLog();
  // Qt's -display names the server for everything: the X11 back end, the key grabs and what groups launch.
  if (arguments.display) ::setenv("DISPLAY", arguments.display->c_str(), 1);

  // Before anything is built: without an X11 display Qt itself would abort.
  if (std::string problem = os::X11Session::check(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  SingleInstance::Acquired lock =
      SingleInstance::acquire(SingleInstance::defaultPlace(), SingleInstance::defaultSocketPlaces());
  if (lock.kind == SingleInstance::Acquired::Kind::running) {
    // The running one shows itself; this one touches nothing.
    if (!lock.runningSocketPath.empty()) {
      (void)InstanceChannel::askToShow(lock.runningSocketPath, kAskToShowMilliseconds);
    }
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
  for (const std::string& skipped : lock.skipped) {
    os::Log::store().error("no socket for a second start in %{private}s", skipped);
  }

  // The face first: the tray icon (or the window standing in for it) shows before anything else is built or
  // read. The menu is filled from the state, so opening it before the state exists builds the state first.
  std::unique_ptr<Running> running;
  std::string failure;
  auto start = [&]() -> Running* {
    if (!running && failure.empty()) {
      running = Running::start(argv[0], lock.instance->socketPath(), hooks, &failure);
      if (!running) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        QApplication::exit(1);
      }
    }
    return running.get();
  };
  auto tray = std::make_unique<TrayController>([&](QMenu* menu) {
    if (Running* r = start()) r->views->populateMenu(menu);
  });
  tray->show(QSystemTrayIcon::isSystemTrayAvailable());
  QTimer::singleShot(0, [&] {
    if (Running* r = start()) r->views->adoptTray(std::move(tray));
  });

  // Quit ends the process as soon as what it writes is written: Quit closes the windows first (a field being
  // edited commits as its window closes), then the loop ends. Taking the windows, the state and Qt apart piece
  // by piece writes nothing, and took longer than the rest of the quit (a settings window on a large layouts
  // file alone 0.1-0.2 s, and more with every window open): the system takes all of it back at once.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, [&running] {
    if (!running) return;
    running->finish();
    std::fflush(nullptr);
    ::_exit(0);
  });
  const int status = QApplication::exec();
  return status;
}

}  // namespace tarnhold::app
