// The restore coordinator end to end on a real X server with real clients (xlogo, xclock): remembered, moved
// away and restored; one is closed and started again and put back by the launch restore alone; a window goes
// to Desktop 2 and comes back through a restore.

#include "x11_e2e_world.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace tarnhold::app::testing {
namespace {

// Times a launch restore from the server's side: from the moment the process's first window is in the window
// manager's client list to the moment its frame stands within 1 of `target`. Polls on its own thread and
// connection every millisecond, for at most 15 s.
class LaunchStopwatch {
 public:
  struct Result {
    std::optional<xcb_window_t> window;
    std::optional<os::Rect> firstFrame;  // the first decorated frame seen
    std::optional<std::chrono::steady_clock::duration> placedAfter;
  };

  LaunchStopwatch(int pid, os::Rect target) : thread_([this, pid, target] { run(pid, target); }) {}
  ~LaunchStopwatch() { finish(); }
  LaunchStopwatch(const LaunchStopwatch&) = delete;
  LaunchStopwatch& operator=(const LaunchStopwatch&) = delete;

  bool done() const { return done_; }
  // Stops watching and answers what was seen.
  Result finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  void run(int pid, os::Rect target) {
    TestDisplay display;
    std::chrono::steady_clock::time_point firstWindowAt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (!result_.window) {
        result_.window = clientWindowOf(display, pid);
        if (result_.window) firstWindowAt = std::chrono::steady_clock::now();
      }
      if (result_.window) {
        const std::optional<os::Rect> frame = serverFrame(display, *result_.window);
        if (frame && !result_.firstFrame) result_.firstFrame = frame;
        if (frame && within(*frame, target)) {
          result_.placedAfter = std::chrono::steady_clock::now() - firstWindowAt;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done_ = true;
  }

  Result result_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct X11RestoreE2ETest : X11E2EWorld {};

TEST_F(X11RestoreE2ETest, RemembersRestoresRelaunchesAndBringsAWindowBackFromDesktopTwo) {
  ASSERT_GE(coordinator->displays.size(), 1u);
  // One client on each display where the server gives two.
  const bool twoDisplays = coordinator->displays.size() >= 2;
  const std::string clockGeometry = twoDisplays ? "240x220+2300+200" : "240x220+1200+200";

  auto logo = std::make_unique<Client>(std::vector<std::string>{"xlogo", "-geometry", "300x200+200+150"});
  auto xclock = std::make_unique<Client>(std::vector<std::string>{"xclock", "-geometry", clockGeometry});

  // 1. The coordinator sees both and remembers each application's layout.
  const std::optional<LiveWindow> logoWindow = settledWindow("xlogo");
  const std::optional<LiveWindow> clockWindow = settledWindow("xclock");
  ASSERT_TRUE(logoWindow);
  ASSERT_TRUE(clockWindow);
  const std::optional<os::RunningApplication> logoApp = running("xlogo");
  const std::optional<os::RunningApplication> clockApp = running("xclock");
  ASSERT_TRUE(logoApp);
  ASSERT_TRUE(clockApp);
  EXPECT_EQ(coordinator->remember(*logoApp), 1);
  EXPECT_EQ(coordinator->remember(*clockApp), 1);
  ASSERT_TRUE(std::filesystem::exists(store->fileURL()));
  const std::optional<WindowSlot> logoSlot = rememberedSlot("xlogo");
  const std::optional<WindowSlot> clockSlot = rememberedSlot("xclock");
  ASSERT_TRUE(logoSlot);
  ASSERT_TRUE(clockSlot);
  EXPECT_EQ(logoSlot->displayUUID, coordinator->displays[0].uuid);
  if (twoDisplays) {
    EXPECT_EQ(clockSlot->displayUUID, coordinator->displays[1].uuid);
  }
  EXPECT_EQ(logoSlot->spaceIndex, 1);
  const xcb_window_t logoX = windowNumber(*logoWindow);
  const xcb_window_t clockX = windowNumber(*clockWindow);
  // What was remembered is where the windows stand.
  EXPECT_TRUE(within(serverFrame(*display, logoX).value_or(os::Rect{-1, -1, -1, -1}), frameOf(*logoSlot)));
  EXPECT_TRUE(within(serverFrame(*display, clockX).value_or(os::Rect{-1, -1, -1, -1}), frameOf(*clockSlot)));

  // 2. Moved away (and resized), then each restored on request.
  moveAway("xlogo", os::Rect{900, 500, 420, 320});
  moveAway("xclock", os::Rect{700, 120, 300, 260});
  EXPECT_TRUE(coordinator->restore("xlogo", /*watch*/ false, /*automatic*/ false));
  waitForRestores();
  EXPECT_TRUE(coordinator->restore("xclock", /*watch*/ false, /*automatic*/ false));
  waitForRestores();
  std::optional<os::Rect> logoNow = serverFrame(*display, logoX);
  std::optional<os::Rect> clockNow = serverFrame(*display, clockX);
  EXPECT_TRUE(logoNow && within(*logoNow, frameOf(*logoSlot)))
      << describe(logoNow) << " instead of " << describe(frameOf(*logoSlot));
  EXPECT_TRUE(clockNow && within(*clockNow, frameOf(*clockSlot)))
      << describe(clockNow) << " instead of " << describe(frameOf(*clockSlot));

  // 3. Closed and started again elsewhere: the launch restore puts it back by itself.
  const int oldClockPid = xclock->pid();
  xclock.reset();
  ASSERT_TRUE(waitUntil([&] { return !controller->pid("xclock"); }));
  xclock = std::make_unique<Client>(std::vector<std::string>{"xclock", "-geometry", "200x160+600+650"});
  ASSERT_NE(xclock->pid(), oldClockPid);
  // The stopwatch watches the server on a connection and thread of its own, so the main thread being busy
  // placing the window does not delay either reading.
  const os::Rect target = frameOf(*clockSlot);
  LaunchStopwatch stopwatch(xclock->pid(), target);
  EXPECT_TRUE(waitUntil([&] { return stopwatch.done(); }, 15));
  const LaunchStopwatch::Result timing = stopwatch.finish();
  ASSERT_TRUE(timing.window) << "the client's window never appeared";
  EXPECT_TRUE(timing.firstFrame && !within(*timing.firstFrame, target))
      << "started in place already: " << describe(timing.firstFrame);
  clockNow = serverFrame(*display, *timing.window);
  EXPECT_TRUE(clockNow && within(*clockNow, target)) << describe(clockNow) << " instead of " << describe(target);
  if (timing.placedAfter) {
    std::cout << "launch restore: " << std::chrono::duration<double, std::milli>(*timing.placedAfter).count()
              << " ms from the client's first window to its placement\n";
  }

  // 4. To Desktop 2 through the window controller, and back to the remembered Desktop through a restore.
  const std::vector<LiveWindow> logoWindows = controller->windowsForApp("xlogo");
  ASSERT_EQ(logoWindows.size(), 1u);
  EXPECT_EQ(serverDesktop(*display, logoX), 0u);
  EXPECT_EQ(moved(logoWindows.front().id, 2, logoSlot->displayUUID), DesktopMoveResult::moved());
  EXPECT_EQ(serverDesktop(*display, logoX), 1u);
  EXPECT_EQ(controller->windowsForApp("xlogo").front().spaceIndex, 2);
  EXPECT_TRUE(coordinator->restore("xlogo", /*watch*/ false, /*automatic*/ false));
  waitForRestores();
  EXPECT_EQ(serverDesktop(*display, logoX), 0u);
  logoNow = serverFrame(*display, logoX);
  EXPECT_TRUE(logoNow && within(*logoNow, frameOf(*logoSlot)))
      << describe(logoNow) << " instead of " << describe(frameOf(*logoSlot));
}

}  // namespace
}  // namespace tarnhold::app::testing
