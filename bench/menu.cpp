// The program's menu and a group restore, on the real AppState: opening the menu with 5 and with 5,000 groups of
// 30 members each, the first time and later, opening one group's submenu (its "Remember" asks which of the
// group's members run), and restoring a group of 30 running members whose windows moved. They count the reads of
// the workspace's list of running applications, which on X11 cost a round trip to the server and a scan of /proc
// each. With a peer that names itself and a group in megabytes: opening the menu and showing the settings window.
//
// The simulated world by default; with TARNHOLD_BENCH_X11=1 the menu is built on the X11 session of $DISPLAY
// (run it under scripts/with-x11, with some X clients running), whose list of running applications is real.

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/memory_hotkey_facility.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/offline_update_framework.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/views.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/sync_document.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/sim/sim_world.h"
#include "tarnhold/os/system_clock.h"
#include "tarnhold/os/x11/x11_session.h"

#include "../app/tests/support/fake_seams.h"

#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnhold;
using namespace tarnhold::app;

constexpr int kGroups = 5000;
constexpr int kMembers = 30;
// Applications the groups draw their members from; the first kRunning of them run.
constexpr int kKnownApps = 300;
constexpr int kRunning = 40;

using bench::DiscardingLogSink;

// The workspace of a world, counting the reads of its list of running applications.
class CountingWorkspace : public os::Workspace {
 public:
  explicit CountingWorkspace(os::Workspace& inner) : inner_(inner) {}
  long reads = 0;

  std::vector<os::RunningApplication> runningApplications() override {
    ++reads;
    return inner_.runningApplications();
  }
  std::optional<os::RunningApplication> runningApplicationWithProcessIdentifier(os::Pid pid) override {
    return inner_.runningApplicationWithProcessIdentifier(pid);
  }
  os::Subscription observeLaunches(std::function<void(const os::RunningApplication&)> onLaunch) override {
    return inner_.observeLaunches(std::move(onLaunch));
  }
  os::Subscription observeTerminations(std::function<void(const os::RunningApplication&)> onTerminate) override {
    return inner_.observeTerminations(std::move(onTerminate));
  }
  std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) override {
    return inner_.urlForApplication(bundleIdentifier);
  }
  std::optional<std::string> applicationName(const std::string& bundleIdentifier) override {
    return inner_.applicationName(bundleIdentifier);
  }
  void openApplication(const std::string& location, os::LaunchCompletion completion) override {
    inner_.openApplication(location, std::move(completion));
  }
  bool programInstalled(const std::string& bundleIdentifier) override {
    return inner_.programInstalled(bundleIdentifier);
  }
  std::optional<LaunchCommand> processCommand(os::Pid pid) override { return inner_.processCommand(pid); }
  void launchCommand(const std::string& bundleIdentifier, const LaunchCommand& command,
                     os::LaunchCompletion completion) override {
    inner_.launchCommand(bundleIdentifier, command, std::move(completion));
  }
  os::OpenResult openURL(const std::string& address) override { return inner_.openURL(address); }
  os::OpenResult openFile(const std::string& path, const std::string& contentType) override {
    return inner_.openFile(path, contentType);
  }

 private:
  os::Workspace& inner_;
};

std::string appID(int i) {
  return "org.example.app" + std::to_string(i);
}

QApplication& application() {
  if (std::getenv("TARNHOLD_BENCH_X11") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_menu";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

const os::Rect kSaved{100, 100, 800, 600};

// The display of the simulated world, as a saved setup names it.
DisplayInfo displayInfo() {
  DisplayInfo d;
  d.uuid = "BENCH-A";
  d.name = "Main";
  d.builtIn = true;
  d.width = 1920;
  d.height = 1080;
  return d;
}

// One setup for the current displays remembering the running applications, and `groups` groups whose
// members are spread over the known applications (so most groups have a running member or two).
LayoutFile layouts(const std::vector<DisplayInfo>& displays, const std::vector<std::string>& remembered, int groups) {
  LayoutFile file = LayoutFile::empty();
  DisplayConfiguration setup(DisplayConfiguration::makeID(displays), "Desk", displays);
  for (const std::string& id : remembered) {
    AppLayout layout;
    layout.appName = id;
    WindowSlot slot;
    slot.title = "Doc";
    slot.displayUUID = displays.front().uuid;
    slot.x = kSaved.x;
    slot.y = kSaved.y;
    slot.width = kSaved.width;
    slot.height = kSaved.height;
    layout.windows.push_back(slot);
    setup.apps.emplace(id, layout);
  }
  file.configurations.push_back(setup);
  for (int g = 0; g < groups; ++g) {
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = "Group " + std::to_string(g);
    for (int m = 0; m < kMembers; ++m) group.apps.push_back(appID((g * 7 + m * 11) % kKnownApps));
    file.groups.push_back(std::move(group));
  }
  return file;
}

// The application state on a world, with the seams the program's windows would use replaced by quiet ones.
struct StateOnWorld {
  os::ScopedLogSink quiet{std::make_shared<DiscardingLogSink>()};
  bench::ScratchFolder temp;
  std::string layoutsPath = temp / "data/Tarnhold/layouts.json";
  testing::ScriptedPrompts prompts;
  testing::RecordingUrlOpener urlOpener;
  testing::RecordingFileRevealer fileRevealer;
  testing::MemoryLoginItem loginItem;
  std::unique_ptr<CountingWorkspace> workspace;
  std::unique_ptr<MemoryHotkeyFacility> hotkeys;
  OfflineUpdateFramework updates;
  std::unique_ptr<AppState> state;

  void writeLayouts(const LayoutFile& file) {
    std::filesystem::create_directories(temp / "data/Tarnhold");
    std::ofstream(layoutsPath, std::ios::binary) << file.encodeBytes();
  }
  void start(const os::Services& world) {
    workspace = std::make_unique<CountingWorkspace>(world.workspace);
    hotkeys = std::make_unique<MemoryHotkeyFacility>(world.settings);
    os::Services services{world.clock,   world.mainQueue, world.accessibility, world.windowServer, *workspace,
                          world.screens, world.host,      world.cloudFiles,    world.settings};
    state = std::make_unique<AppState>(AppEnvironment{services, realFileSystem(), layoutsPath, prompts, urlOpener,
                                                      fileRevealer, loginItem, *hotkeys, updates, temp / "help"});
    state->start();
  }
};

// The simulated world: one display, kRunning running applications with one window each.
struct SimSetup {
  os::SimWorld world;
  StateOnWorld on;

  explicit SimSetup(int groups, const os::Rect& windowFrame = kSaved) {
    world.setDisplays({[] {
      os::SimDisplay d;
      d.number = 1;
      d.uuid = "BENCH-A";
      d.name = "Main";
      d.frame = {0, 0, 1920, 1080};
      d.builtIn = true;
      d.spaces.push_back(os::ManagedSpace{0, 101});
      return d;
    }()});
    world.home = on.temp / "home";
    world.settings().setBool("hasShownWelcome", true);
    std::vector<std::string> running;
    for (int i = 0; i < kRunning; ++i) {
      os::SimProcess p;
      p.bundleID = appID(i);
      p.name = "App " + std::to_string(i);
      os::SimWindow w;
      w.title = "Doc";
      w.frame = windowFrame;
      world.addWindow(world.addProcess(p), w);
      running.push_back(appID(i));
    }
    on.writeLayouts(layouts({displayInfo()}, running, groups));
    on.start(world.services());
    world.loop().runUntilIdle();
  }
};

// Opening the menu after its drift pass: building it, the work that posts for the event loop (new widgets ask to
// be polished) and the layout Qt makes before it shows (every item measured). Groups of 30 members each.
//   Argument "groups": 5 or 5,000 groups.
//   Argument "first": 0, an opening after the first (the groups' items stay in the menu while their groups stay
//   the same); 1, the first opening, once the program has been idle a moment since the menu content was made
//   (which makes the groups' submenus then: BM_PrepareGroupMenus).
void BM_OpenMenu(benchmark::State& st) {
  application();
  const int groups = static_cast<int>(st.range(0));
  const bool first = st.range(1) == 1;
  std::unique_ptr<SimSetup> sim;
  // The X11 session and what it needs outlive the state built on it.
  std::unique_ptr<os::QtMainQueue> queue;
  std::unique_ptr<os::SystemClock> clock;
  std::unique_ptr<os::PosixHost> host;
  std::unique_ptr<os::MemorySettingsStore> settings;
  std::unique_ptr<os::X11Session> session;
  std::unique_ptr<StateOnWorld> x11;
  AppState* state = nullptr;
  CountingWorkspace* workspace = nullptr;
  if (std::getenv("TARNHOLD_BENCH_X11") != nullptr) {
    queue = std::make_unique<os::QtMainQueue>();
    clock = std::make_unique<os::SystemClock>();
    host = std::make_unique<os::PosixHost>();
    settings = std::make_unique<os::MemorySettingsStore>();
    settings->setBool("hasShownWelcome", true);
    os::X11Session::Opened opened = os::X11Session::open(*queue);
    if (!opened.session) {
      st.SkipWithError(opened.error.c_str());
      return;
    }
    session = std::move(opened.session);
    x11 = std::make_unique<StateOnWorld>();
    const os::Services services{*clock,
                                *queue,
                                session->accessibility(),
                                session->windowServer(),
                                session->workspace(),
                                session->screens(),
                                *host,
                                *host,
                                *settings};
    // The setup for the server's displays, remembering whatever runs there.
    std::vector<std::string> running;
    for (const os::RunningApplication& app : session->workspace().runningApplications()) {
      if (app.bundleIdentifier) running.push_back(*app.bundleIdentifier);
    }
    DisplayMonitor monitor(session->screens(), *queue, 3.0);
    std::vector<DisplayInfo> displays = monitor.currentDisplays().value_or(std::vector<DisplayInfo>{});
    if (displays.empty()) displays.push_back(displayInfo());
    x11->writeLayouts(layouts(displays, running, groups));
    x11->start(services);
    QApplication::processEvents();
    state = x11->state.get();
    workspace = x11->workspace.get();
    st.counters["running_apps"] = static_cast<double>(running.size());
  } else {
    sim = std::make_unique<SimSetup>(groups);
    state = sim->on.state.get();
    workspace = sim->on.workspace.get();
    st.counters["running_apps"] = kRunning;
  }

  auto content = std::make_unique<MenuContent>(*state, nullptr);
  QMenu menu;
  long reads = 0;
  for (auto _ : st) {
    if (first) {
      st.PauseTiming();
      menu.clear();
      content = std::make_unique<MenuContent>(*state, nullptr);
      QCoreApplication::processEvents();
      st.ResumeTiming();
    }
    const long before = workspace->reads;
    content->build(&menu);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(menu.sizeHint());
    reads += workspace->reads - before;
  }
  st.counters["workspace_reads_per_opening"] = static_cast<double>(reads) / static_cast<double>(st.iterations());
  st.counters["menu_items"] = static_cast<double>(menu.actions().size());
}
BENCHMARK(BM_OpenMenu)
    ->ArgNames({"groups", "first"})
    ->ArgsProduct({{5, kGroups}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// What the menu content does at the first idle moment after it is made, with 5,000 groups: it makes every
// group's submenu (empty until it opens), so the first opening need not.
void BM_PrepareGroupMenus(benchmark::State& st) {
  application();
  SimSetup sim(kGroups);
  for (auto _ : st) {
    auto content = std::make_unique<MenuContent>(*sim.on.state, nullptr);
    QCoreApplication::processEvents();
    // Deleting the submenus is not part of it.
    st.PauseTiming();
    content.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PrepareGroupMenus)->Unit(benchmark::kMillisecond);

// Opening one group's submenu in a menu of 5,000 groups: its items, and whether any of its members runs.
void BM_OpenGroupSubmenu(benchmark::State& st) {
  application();
  SimSetup sim(kGroups);
  MenuContent content(*sim.on.state, nullptr);
  QMenu menu;
  content.build(&menu);
  QMenu* submenu = nullptr;
  for (QAction* a : menu.actions()) {
    if (a->objectName().startsWith("group:")) submenu = a->menu();
  }
  if (submenu == nullptr) {
    st.SkipWithError("no group in the menu");
    return;
  }
  const long before = sim.on.workspace->reads;
  for (auto _ : st) {
    emit submenu->aboutToShow();
    benchmark::DoNotOptimize(submenu->sizeHint());
  }
  st.counters["workspace_reads_per_opening"] =
      static_cast<double>(sim.on.workspace->reads - before) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_OpenGroupSubmenu)->Unit(benchmark::kMicrosecond);

// A group restore of 30 running members whose windows moved away: each is put back in one pass.
void BM_RestoreGroupOf30(benchmark::State& st) {
  application();
  SimSetup sim(0, {400, 300, 800, 600});
  AppState& state = *sim.on.state;
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = "Thirty";
  for (int m = 0; m < kMembers; ++m) group.apps.push_back(appID(m));
  std::vector<os::SimWindow*> windows;
  for (int m = 0; m < kMembers; ++m) windows.push_back(sim.world.windowsOf(*sim.world.pidOf(appID(m))).front());

  long reads = 0;
  for (auto _ : st) {
    st.PauseTiming();
    for (os::SimWindow* w : windows) sim.world.setFrame(*w, {400, 300, 800, 600});
    st.ResumeTiming();
    const long before = sim.on.workspace->reads;
    state.restore(group);
    reads += sim.on.workspace->reads - before;
  }
  if (sim.world.currentFrame(*windows.back()) != kSaved) st.SkipWithError("the group was not restored");
  st.counters["workspace_reads_per_restore"] = static_cast<double>(reads) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_RestoreGroupOf30)->Unit(benchmark::kMillisecond);

// A peer whose document names it in 4 MB, with a new group named in 2 MB of one letter and another (just under
// the document limit of 8 MiB): the merge notice, the header, the sync status and the group's row quote them.
// Opening the menu (as BM_OpenMenu, after the first opening), and showing the settings window with the groups'
// tab and the group selected, on the simulated world with 5 groups of its own.
struct LongPeerSetup {
  SimSetup sim{5};
  explicit LongPeerSetup() {
    AppState& state = *sim.on.state;
    const std::string folder = sim.on.temp / "sync";
    std::filesystem::create_directories(folder);
    state.sync().enable(folder);
    sim.world.loop().runUntilIdle();
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = std::string(2'000'000, 'a') + "b";
    group.machineID = "PEER";
    group.updatedAt = Date(std::chrono::seconds(1'740'000'000));
    const SyncDocument document(1, "PEER", std::string(4'000'000, 'a'), *group.updatedAt, {}, {group}, {});
    std::ofstream(folder + "/" + SyncDocument::fileName("PEER"), std::ios::binary) << document.encodeBytes();
    state.sync().pull();
    sim.world.loop().runUntilIdle();
  }
  bool merged() const { return sim.on.state->layoutFile().groups.size() == 6; }
};

void BM_OpenMenuWithLongPeerNames(benchmark::State& st) {
  application();
  LongPeerSetup setup;
  if (!setup.merged()) {
    st.SkipWithError("the peer's group was not merged");
    return;
  }
  MenuContent content(*setup.sim.on.state, nullptr);
  QMenu menu;
  content.build(&menu);
  QCoreApplication::sendPostedEvents();
  for (auto _ : st) {
    content.build(&menu);
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(menu.sizeHint());
  }
}
BENCHMARK(BM_OpenMenuWithLongPeerNames)->Unit(benchmark::kMillisecond);

void BM_ShowSettingsWithLongPeerNames(benchmark::State& st) {
  application();
  LongPeerSetup setup;
  if (!setup.merged()) {
    st.SkipWithError("the peer's group was not merged");
    return;
  }
  for (auto _ : st) {
    auto views = std::make_unique<Views>(*setup.sim.on.state);
    views->showSettings();
    QWidget* window = views->settingsWindow();
    auto* tabs = window->findChild<QTabWidget*>("settingsTabs");
    tabs->setCurrentIndex(tabs->count() - 1);
    QApplication::processEvents();
    if (auto* list = window->findChild<QListWidget*>("groupList")) list->setCurrentRow(list->count() - 1);
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->sizeHint());
    st.PauseTiming();
    views.reset();
    QApplication::processEvents();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ShowSettingsWithLongPeerNames)->Unit(benchmark::kMillisecond);

}  // namespace
