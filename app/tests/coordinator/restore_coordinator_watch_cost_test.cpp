// What a launch watch costs the main thread when the application's windows keep changing their titles and none of
// them lands: the events of a turn are looked at once, and the watch's end places its windows without holding the
// loop, end to end on the simulated world.

#include "coordinator_world.h"

#include <algorithm>

namespace tarnhold::app::testing {
namespace {

constexpr const char* kDisplay = "SIM-DISPLAY-1";
constexpr int kSlots = 60;
constexpr int kWindows = 40;

struct WatchCostTest : CoordinatorWorld {
  // Notes keeps 60 slots, each with a title pattern that no title matches, so windows are taken by their size
  // alone; the launch watch lasts 30 s.
  void storeLayout() {
    std::vector<WindowSlot> slots;
    for (int i = 0; i < kSlots; ++i) {
      WindowSlot s = slot("", kDisplay, 20 + 10 * i, 20 + 5 * i, 300 + 4 * i, 200 + 2 * i);
      s.titlePattern = "^no title is like this one " + std::to_string(i) + "$";
      slots.push_back(std::move(s));
    }
    LayoutFile base = LayoutFile::empty();
    base.settings.launchWatchSeconds = 30;
    base.configurations.push_back(setupForCurrentDisplays({{kNotes, layout("Notes", slots)}}));
    storeFile(base);
  }

  // The coordinator started with that layout, and Notes launched with 40 windows of the slots' sizes elsewhere on
  // the screen; `stuck`: the window manager keeps each where it is, whatever is asked. Its launch watch runs.
  os::Pid launchNotes(const std::string& title, bool stuck) {
    storeLayout();
    RestoreCoordinator& c = start();
    std::vector<os::SimWindow> windows;
    for (int i = 0; i < kWindows; ++i) {
      os::SimWindow w = simWindow(title.empty() ? "" : title + " " + std::to_string(i),
                                  {900.0 + 5 * i, 500.0 + 5 * i, 300.0 + 4 * i, 200.0 + 2 * i});
      if (stuck) w.constrain = [](const os::Rect& current, const os::Rect&) { return current; };
      windows.push_back(std::move(w));
    }
    const os::Pid pid = runningApp(kNotes, "Notes", std::move(windows));
    c.handleLaunch(app(pid));
    EXPECT_TRUE(c.hasSession(kNotes));
    return pid;
  }

  std::size_t logged(const std::string& part) const {
    const auto messages = log->messages("restore");
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; }));
  }

  // How many times the application's window list was read.
  std::size_t listings(os::Pid pid) const {
    std::size_t n = 0;
    for (const auto& call : world.callsTo("copyAttributeValue")) {
      n += call.pid == pid && call.application && call.name == os::ax::kWindows ? 1 : 0;
    }
    return n;
  }
};

TEST_F(WatchCostTest, TitleChangesOfATurnAreLookedAtOnceHoweverManyCame) {
  const os::Pid pid = launchNotes("Report", false);
  world.loop().runFor(5);  // the first pass has placed every window
  const int reads = world.runningApplicationReads();
  const std::size_t listed = listings(pid);

  // Every window retitled 25 times before the loop turns.
  for (int round = 0; round < 25; ++round) {
    for (os::SimWindow* w : world.windowsOf(pid)) world.setTitle(*w, "Report, draft " + std::to_string(round));
  }
  world.loop().runUntilIdle();
  EXPECT_EQ(world.runningApplicationReads(), reads);
  EXPECT_EQ(listings(pid), listed);

  // One settle pass follows them all.
  world.loop().runFor(1);
  EXPECT_EQ(listings(pid), listed + 1);
  EXPECT_TRUE(coordinator->hasSession(kNotes));
}

TEST_F(WatchCostTest, TheWatchEndTriesEveryStuckWindowWithoutHoldingTheLoop) {
  // Untitled, so they wait for the watch's end: every slot is named.
  launchNotes("", true);
  world.loop().runFor(29);
  EXPECT_EQ(logged("failed("), 0u);

  // Other work for the main thread comes up 0.5 s and 3 s into the watch's end.
  std::vector<double> waited;
  for (double at : {1.5, 4.0}) {
    world.after(at, [this, &waited] {
      const double asked = world.clock().elapsed();
      world.loop().post([this, &waited, asked] { waited.push_back(world.clock().elapsed() - asked); });
    });
  }
  EXPECT_TRUE(world.loop().runUntil([&] { return !coordinator->hasSession(kNotes); }, 120));

  ASSERT_EQ(waited.size(), 2u);
  for (double w : waited) EXPECT_LT(w, 1.0);
  // Every window was tried, none landed, and the watch ended after the last one.
  EXPECT_EQ(logged("failed("), static_cast<std::size_t>(kWindows));
  EXPECT_EQ(logged("placed("), 0u);
  const auto messages = log->messages("restore");
  const auto expired =
      std::find(messages.begin(), messages.end(), std::string(kNotes) + ": finished(reason: \"watch expired\")");
  ASSERT_NE(expired, messages.end());
  EXPECT_TRUE(std::none_of(expired, messages.end(),
                           [](const std::string& m) { return m.find("failed(") != std::string::npos; }));
}

}  // namespace
}  // namespace tarnhold::app::testing
