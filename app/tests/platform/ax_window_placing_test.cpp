/*
 * Checks how AXWindowController places a window: apply writes position and size (and minimized or
 * maximized state where needed), waits after each write until the window server reads the same
 * frame twice, checks that the window landed within one point, and retries once before failing.
 * moveWindow, reached through the moved helper, moves a window between Desktops and logs the
 * result. Each test lists a window first to get its identifier, clears calls and log, then applies
 * a target and inspects the written attributes in order, the simulated time spent, the window's
 * final frame and the restore log. Many cases use a separate Rig so that each one starts from an
 * unchanged world and controller.
 */
#include "../../../core/tests/builders.h"
#include "window_world.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarnhold::app {
namespace {

using os::LogLevel;

const PlacementTarget kTarget{300, 200, 1000, 700, false};

// The attribute of each write, in order.
std::vector<std::string> writtenAttributes(const os::SimWorld& world) {
  // world.writes() is kept in the order the writes were made, so the returned names show the order
  // of steps.
  std::vector<std::string> out;
  for (const auto& c : world.writes()) out.push_back(c.name);
  return out;
}

// Lists the window's process and answers the window's identifier from that listing.
std::string listed(AXWindowController& controller, const os::SimWindow& w) {
  // The window is matched by title, so titles must be unique within the process; when none
  // matches, the test is failed and an empty identifier is returned, which later calls then treat
  // as unknown.
  for (const LiveWindow& live : controller.windowsForPid(w.pid)) {
    if (live.title == w.title) return live.id;
  }
  ADD_FAILURE() << "not listed: " << w.title;
  return {};
}

std::string retryLine(int attempt, const std::string& frame) {
  return "apply attempt " + std::to_string(attempt) + " landed at " + frame + ", retrying";
}

struct PlacingTest : WindowWorld {
  // Created for every test through the fixture, so tests can add windows to a process without
  // making one first.
  os::Pid pid = process();
  double since = 0;
  std::string prepare(os::SimWindow& w) {
    const std::string id = listed(*controller, w);
    world.clearCalls();
    log->clear();
    // Starting point for spent(); prepare must come right before the placement being timed, or
    // earlier listing work would be counted.
    since = world.clock().elapsed();
    return id;
  }
  double spent() { return world.clock().elapsed() - since; }
};

TEST_F(PlacingTest, AWindowThatMovesAtOnceCostsOnePollPerStep) {
  os::SimWindow& w = window(pid, "Notes");
  EXPECT_TRUE(applied(*controller, world, kTarget, prepare(w)));
  // The first attempt writes position, then size.
  EXPECT_EQ(writtenAttributes(world), (std::vector<std::string>{"AXPosition", "AXSize"}));
  EXPECT_EQ(world.writes()[0].detail, "(300,200)");
  EXPECT_EQ(world.writes()[1].detail, "1000x700");
  EXPECT_EQ(world.currentFrame(w), (os::Rect{300, 200, 1000, 700}));
  // Each of the two steps costs a single 0.03-second poll when the window takes its new frame at
  // once.
  EXPECT_NEAR(spent(), 2 * 0.03, 1e-6);
  EXPECT_TRUE(log->records().empty());
}

TEST_F(PlacingTest, EachStepWaitsUntilTheWindowServerReadsTheSameTwice) {
  os::SimWindow& w = window(pid, "Notes");
  w.settleSeconds = 0.3;  // without the waits the landing check would read the window half-way
  EXPECT_TRUE(applied(*controller, world, kTarget, prepare(w)));
  EXPECT_EQ(world.writes().size(), 2u);
  // Each step waits out the 0.3 seconds of settling plus one poll: 2 × 0.33 seconds in all.
  EXPECT_NEAR(spent(), 2 * 0.33, 1e-6);
  EXPECT_TRUE(log->records().empty());
}

TEST_F(PlacingTest, AWindowThatNeverSettlesIsWaitedForAtMostTheDeadlinePerStep) {
  os::SimWindow& w = window(pid, "Notes");
  const os::WindowNumber n = *w.number;
  const std::string id = prepare(w);
  double jitter = 0;
  // Every read of the window list shifts this window's x by one point more than the last time, so
  // no two reads ever agree.
  world.windowListHook = [&](std::vector<os::WindowInfo>& list) {
    for (auto& info : list) {
      if (info.number == n) info.bounds->x += (jitter += 1);
    }
  };
  EXPECT_TRUE(applied(*controller, world, kTarget, id));
  const std::string line = "window " + std::to_string(n) + " did not settle within 0.600000s";
  // The deadline is logged once per step, and the placement still succeeds because the window does
  // end up at the target.
  EXPECT_EQ(messages("restore"), (std::vector<std::string>{line, line}));
  // Each of the two steps waits about its 0.6-second deadline; the tolerance allows for the poll
  // interval.
  EXPECT_NEAR(spent(), 2 * 0.6, 0.03);
}

// A window manager that carries out each write a second after it is sent: the placement goes on from its answers
// and from the settle timers, and the loop runs everything else in between. Cancelled, or with its controller gone,
// it stops and never answers.
TEST_F(PlacingTest, APlacementWaitingForASlowWindowManagerLeavesTheLoopFree) {
  os::SimWindow& w = window(pid, "Notes");
  world.windowManagerSeconds = 1.0;
  const std::string id = prepare(w);
  world.loop().resetLongestBlock();
  std::optional<double> servedAfter;
  // A task scheduled for 0.5 seconds in, while the first write is still pending, posts another
  // task and measures how long that one waits.
  world.after(0.5, [this, &servedAfter] {
    const double asked = world.clock().elapsed();
    world.loop().post([this, &servedAfter, asked] { servedAfter = world.clock().elapsed() - asked; });
  });
  std::optional<bool> answer;
  // The returned handle is kept for the whole wait; the "handle let go" case below shows that
  // releasing it stops the placement.
  auto placing = controller->apply(kTarget, id, [&answer](bool placed) { answer = placed; });
  EXPECT_FALSE(answer);  // the window manager has not answered yet
  ASSERT_TRUE(world.loop().runUntil([&] { return answer.has_value(); }, 10));
  EXPECT_TRUE(*answer);
  // The posted task ran with no delay, so the placement never held the loop while waiting.
  EXPECT_EQ(servedAfter, 0.0);
  EXPECT_EQ(world.loop().longestBlockSeconds(), 0.0);
  // Two steps, each waiting one second for the window manager plus one poll.
  EXPECT_NEAR(spent(), 2 * (1.0 + 0.03), 1e-6);

  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<ScheduledTask>&, std::unique_ptr<AXWindowController>&)> stop;
  };
  const Case cases[] = {
      {"cancelled", [](std::shared_ptr<ScheduledTask>& p, std::unique_ptr<AXWindowController>&) { p->cancel(); }},
      {"handle let go", [](std::shared_ptr<ScheduledTask>& p, std::unique_ptr<AXWindowController>&) { p.reset(); }},
      {"controller gone", [](std::shared_ptr<ScheduledTask>&, std::unique_ptr<AXWindowController>& c) { c.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own controller so that destroying it in the "controller gone" case leaves
    // the fixture's controller untouched.
    auto own = std::make_unique<AXWindowController>(world.accessibility(), world.windowServer(), world.workspace(),
                                                    world.clock(), world.loop(), spaces);
    // The frame is reset so every case starts away from the target and really has to write.
    world.setFrame(w, {100, 100, 800, 600});
    const std::string again = listed(*own, w);
    world.clearCalls();
    answer.reset();
    std::shared_ptr<ScheduledTask> p = own->apply(kTarget, again, [&answer](bool placed) { answer = placed; });
    // Half a second in: the position write has been sent but not yet answered, so the stop comes
    // between the two steps.
    world.loop().runFor(0.5);
    c.stop(p, own);
    world.loop().runFor(10);
    EXPECT_FALSE(answer);
    EXPECT_EQ(world.writes().size(), 1u);  // the size was never asked for
  }
}

TEST_F(PlacingTest, ARefusedWriteEndsThePlacementAtOnce) {
  struct Case {
    std::string refused;
    std::vector<std::string> writes;
    os::Rect leftAt;
  };
  const std::vector<Case> cases = {
      {"AXPosition", {"AXPosition"}, {100, 100, 800, 600}},
      {"AXSize", {"AXPosition", "AXSize"}, {300, 200, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    Rig rig;
    os::SimWindow& w = rig.window();
    // cannotComplete on one attribute: the placement ends at the first refused write and makes no
    // retry.
    w.refusedWrites[c.refused] = os::AXError::cannotComplete;
    const std::string id = listed(rig.controller, w);
    log->clear();
    EXPECT_FALSE(applied(rig.controller, rig.world, kTarget, id));
    EXPECT_EQ(writtenAttributes(rig.world), c.writes);
    // A refused position leaves the starting frame; a refused size leaves the new position with
    // the old size.
    EXPECT_EQ(rig.world.currentFrame(w), c.leftAt);
    // A refused write ends the placement without a log line.
    EXPECT_TRUE(log->records().empty());
  }
}

TEST_F(PlacingTest, AWindowPutBackAfterEveryWriteFailsAfterTwoAttempts) {
  struct Case {
    os::Rect back;
    std::string described;
  };
  const std::vector<Case> cases = {
      {{100.7, 25.2, 800, 600}, "(100,25) 800x600"},
      {{-0.5, -3.9, 640.99, 480}, "(0,-3) 640x480"},  // truncated toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.described);
    Rig rig;
    os::SimWindow& w = rig.window();
    // After every write the window goes back to this frame, so neither attempt can land.
    w.snapsBackTo = c.back;
    const std::string id = listed(rig.controller, w);
    log->clear();
    EXPECT_FALSE(applied(rig.controller, rig.world, kTarget, id));
    // Attempt one writes position then size; attempt two writes size, position, size.
    EXPECT_EQ(writtenAttributes(rig.world),
              (std::vector<std::string>{"AXPosition", "AXSize", "AXSize", "AXPosition", "AXSize"}));
    EXPECT_EQ(log->messages("restore"),
              (std::vector<std::string>{retryLine(1, c.described), retryLine(2, c.described)}));
    // Both retry lines are info level, and the second is logged although no third attempt follows.
    for (const auto& r : log->records()) EXPECT_EQ(r.level, LogLevel::info);
  }
}

TEST_F(PlacingTest, APositionTakenOnlyOnceTheSizeFitsLandsInTheSecondAttempt) {
  os::SimWindow& w = window(pid, "Notes", {0, 0, 1600, 900});
  // The window is kept inside a 1920 × 1080 screen, so while it is still 1600 × 900 the position
  // it can take is limited.
  w.constrain = os::keepInside({0, 0, 1920, 1080});
  EXPECT_TRUE(applied(*controller, world, PlacementTarget{1000, 500, 800, 500, false}, prepare(w)));
  EXPECT_EQ(writtenAttributes(world),
            (std::vector<std::string>{"AXPosition", "AXSize", "AXSize", "AXPosition", "AXSize"}));
  // The first attempt ends at (320,180), which is 1920 − 1600 by 1080 − 900; the second attempt
  // writes the size first, after which the position fits.
  EXPECT_EQ(messages("restore"), std::vector<std::string>{retryLine(1, "(320,180) 800x500")});
  EXPECT_EQ(world.currentFrame(w), (os::Rect{1000, 500, 800, 500}));
}

TEST_F(PlacingTest, AWindowThatTakesOnlyCertainSizesIsAskedForTheNearestOneItTakesAndLands) {
  // A terminal's cells, so 1000 x 700 cannot be had; the window manager gives 996 x 692 for it, as it does for
  // every size between two cells.
  os::SimWindow& w = window(pid, "Terminal", {0, 0, 486, 341});
  w.sizeHints = testing::terminalHints();
  EXPECT_TRUE(applied(*controller, world, kTarget, prepare(w)));
  // One attempt, no retry: the size asked for is the one it takes.
  EXPECT_EQ(writtenAttributes(world), (std::vector<std::string>{"AXPosition", "AXSize"}));
  // The size written is the one the hints allow, not the 1000 × 700 asked for, so the window lands
  // at once.
  EXPECT_EQ(world.writes()[1].detail, "996x692");
  EXPECT_EQ(world.currentFrame(w), (os::Rect{300, 200, 996, 692}));
  EXPECT_TRUE(log->records().empty());

  // Where it stands, a restore counts it as in place.
  const std::vector<LiveWindow> listedNow = controller->windowsForPid(pid);
  ASSERT_EQ(listedNow.size(), 1u);
  // isSatisfied with a tolerance of 1.0 accepts the 996 × 692 frame against the 1000 × 700 target.
  EXPECT_TRUE(kTarget.isSatisfied(listedNow.front(), 1.0));
}

TEST_F(PlacingTest, AMaximizedOrFullScreenWindowLeavesThatStateBeforeItIsMeasuredAndLandsAtOnce) {
  // A terminal whose window manager draws no border while it is maximized or full screen: its hints, counted
  // with the decorations it has then, are a step off for the window it becomes.
  SizeHints whileMaximized = testing::terminalHints();
  whileMaximized.baseWidth = 4;
  whileMaximized.baseHeight = 24;
  // The saved size, 486 × 341, is the one the starting Terminal window had, so the normal hints
  // can reach it.
  const PlacementTarget saved{300, 200, 486, 341, false};
  struct Case {
    const char* name;
    bool maximized;
    bool fullScreen;
    std::optional<std::string> refused;
    std::vector<std::string> writes;
    std::vector<std::string> logged;
  };
  const std::vector<Case> cases = {
      {"maximized", true, false, std::nullopt, {"AXMaximized", "AXPosition", "AXSize"}, {}},
      // One write takes it out of either or both, so the window manager is waited for once.
      {"full screen", false, true, std::nullopt, {"AXMaximized", "AXPosition", "AXSize"}, {}},
      {"both", true, true, std::nullopt, {"AXMaximized", "AXPosition", "AXSize"}, {}},
      // Measured as it is then: the move still takes it out, and it lands a step short, as it did before windows
      // left the state first.
      {"leaving refused",
       true,
       false,
       "AXMaximized",
       {"AXMaximized", "AXPosition", "AXSize", "AXSize", "AXPosition", "AXSize"},
       {"apply: window still maximized (error -25200)", retryLine(1, "(300,200) 480x328"),
        retryLine(2, "(300,200) 480x328")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // A screen-sized Terminal whose hints differ while it is maximized or full screen.
    os::SimWindow& w = rig.window({0, 0, 1920, 1080}, "Terminal");
    w.sizeHints = testing::terminalHints();
    w.sizeHintsWhileMaximized = whileMaximized;
    w.maximized = c.maximized;
    // With AXMaximized refused, the window keeps its maximized hints while it is measured; the
    // later move still takes it out of that state, but the size it was asked for lands short, so
    // both attempts log a retry and apply fails.
    if (c.refused) w.refusedWrites[*c.refused] = os::AXError::failure;
    // Listed before it went full screen: a full-screen window is not listed.
    const std::string id = listed(rig.controller, w);
    w.fullScreen = c.fullScreen;
    log->clear();
    EXPECT_EQ(applied(rig.controller, rig.world, saved, id), !c.refused);
    EXPECT_EQ(writtenAttributes(rig.world), c.writes);
    for (const os::SimCall& write : rig.world.writes()) {
      if (write.name == "AXMaximized" || write.name == "AXFullScreen") {
        // Every state write present is false: the window is taken out of the state, never put into
        // it.
        EXPECT_EQ(write.detail, "false");
      }
    }
    EXPECT_EQ(log->messages("restore"), c.logged);
    // In every case, including the refused one, the window ends neither maximized nor full screen.
    EXPECT_FALSE(w.maximized || w.fullScreen);
    if (!c.refused) {
      EXPECT_EQ(rig.world.currentFrame(w), (os::Rect{300, 200, 486, 341}));
    }
  }
}

TEST_F(PlacingTest, AWindowLandsWithinOnePointInclusive) {
  struct Case {
    double off;
    bool lands;
  };
  // Inclusive at exactly one point off, failing just beyond it: 1.01 points off gives both retry
  // lines and five writes.
  for (const Case& c : std::vector<Case>{{1.0, true}, {-1.0, true}, {1.01, false}, {-1.01, false}}) {
    SCOPED_TRACE(c.off);
    Rig rig;
    os::SimWindow& w = rig.window();
    // The application puts every value it is given `off` points away.
    w.constrain = [off = c.off](const os::Rect& current, const os::Rect& requested) {
      os::Rect r = requested;
      // Only changed values are shifted, so a value the request leaves as it is stays exact.
      if (requested.x != current.x) r.x += off;
      if (requested.y != current.y) r.y += off;
      if (requested.width != current.width) r.width += off;
      if (requested.height != current.height) r.height += off;
      return r;
    };
    const std::string id = listed(rig.controller, w);
    log->clear();
    EXPECT_EQ(applied(rig.controller, rig.world, kTarget, id), c.lands);
    EXPECT_EQ(log->messages("restore").size(), c.lands ? 0u : 2u);
    EXPECT_EQ(rig.world.writes().size(), c.lands ? 2u : 5u);
  }
}

TEST_F(PlacingTest, MinimizedStatesOfWindowAndTarget) {
  struct Case {
    const char* name;
    bool windowMinimized;
    bool targetMinimized;
    std::optional<std::string> refused;
    bool snapsBack;
    bool expected;
    std::vector<std::string> writes;
    bool endsMinimized;
  };
  // Expected writes, answer and final minimized state for each mix of window and target minimized
  // state; a refused write fails with error "failure".
  const std::vector<Case> cases = {
      {"both minimized: nothing to do", true, true, std::nullopt, false, true, {}, true},
      {"restored, then placed", true, false, std::nullopt, false, true, {"AXMinimized", "AXPosition", "AXSize"}, false},
      {"restoring refused", true, false, "AXMinimized", false, false, {"AXMinimized"}, true},
      {"placed, then minimized", false, true, std::nullopt, false, true, {"AXPosition", "AXSize", "AXMinimized"}, true},
      {"minimized although the placement missed",
       false,
       true,
       std::nullopt,
       true,
       false,
       {"AXPosition", "AXSize", "AXSize", "AXPosition", "AXSize", "AXMinimized"},
       true},
      {"minimizing refused", false, true, "AXMinimized", false, false, {"AXPosition", "AXSize", "AXMinimized"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    os::SimWindow& w = rig.window();
    w.minimized = c.windowMinimized;
    if (c.refused) w.refusedWrites[*c.refused] = os::AXError::failure;
    // Snapping back to its own starting frame makes the placement miss; the window is still
    // minimized afterwards, yet apply reports false.
    if (c.snapsBack) w.snapsBackTo = w.frame;
    const std::string id = listed(rig.controller, w);
    PlacementTarget target = kTarget;
    target.minimized = c.targetMinimized;
    EXPECT_EQ(applied(rig.controller, rig.world, target, id), c.expected);
    EXPECT_EQ(writtenAttributes(rig.world), c.writes);
    EXPECT_EQ(w.minimized, c.endsMinimized);
    // With nothing written, the window must still be at its starting frame.
    if (c.writes.empty()) {
      EXPECT_EQ(rig.world.currentFrame(w), (os::Rect{100, 100, 800, 600}));
    }
  }
  // The written minimized values.
  Rig rig;
  os::SimWindow& w = rig.window();
  w.minimized = true;
  // A minimized window is first restored: the first write sets minimized to false.
  EXPECT_TRUE(applied(rig.controller, rig.world, kTarget, listed(rig.controller, w)));
  EXPECT_EQ(rig.world.writes().front().detail, "false");
  PlacementTarget minimized = kTarget;
  minimized.minimized = true;
  // The same window, now placed, is minimized again: the last write sets minimized to true.
  EXPECT_TRUE(applied(rig.controller, rig.world, minimized, listed(rig.controller, w)));
  EXPECT_EQ(rig.world.writes().back().detail, "true");
}

TEST_F(PlacingTest, WithoutANumberTheOnScreenWindowWithTheSameFrameIsWaitedFor) {
  struct Case {
    const char* name;
    // Applied to y in every window-list read.
    double boundsOff;  // how far the window server's bounds lie from the Accessibility frame
    bool waits;
  };
  const std::vector<Case> cases = {
      {"same frame", 0, true},
      {"one point off", 1.0, true},
      {"five points off", 5.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.world.getWindowAvailable = false;
    os::SimWindow& w = rig.window();
    const std::string id = listed(rig.controller, w);
    EXPECT_EQ(id, std::to_string(w.pid) + "-" + std::to_string(w.element));
    // Without a number, the window is matched in the window list by its frame; one point off still
    // matches, five points off does not, and then apply succeeds without any wait.
    rig.world.windowListHook = [off = c.boundsOff](std::vector<os::WindowInfo>& list) {
      for (auto& info : list) info.bounds->y += off;
    };
    rig.world.clearCalls();
    const double start = rig.world.clock().elapsed();
    EXPECT_TRUE(applied(rig.controller, rig.world, kTarget, id));
    std::size_t singleReads = 0;
    // Counts window-info reads for one window; any such read means a matching window was waited
    // for.
    for (const auto& call : rig.world.callsTo("copyWindowInfo")) singleReads += call.detail.starts_with("single");
    EXPECT_EQ(singleReads > 0, c.waits);
    EXPECT_NEAR(rig.world.clock().elapsed() - start, c.waits ? 2 * 0.03 : 0.0, 1e-6);
  }
}

TEST_F(PlacingTest, DesktopMovesAreLoggedWithTheirResult) {
  struct Case {
    const char* name;
    std::function<void(os::SimWorld&)> setUp;
    std::int64_t desktop;
    DesktopMoveResult expected;
    std::string line;  // %N stands for the window number
  };
  const std::vector<Case> cases = {
      {"moved", {}, 2, DesktopMoveResult::moved(), "moved window %N to Desktop 2 on SIM-DISPLAY-1"},
      {"already there", {}, 1, DesktopMoveResult::alreadyThere(), ""},
      {"missing Desktop",
       {},
       3,
       DesktopMoveResult::desktopMissing(2),
       "window %N: Desktop 3 missing on SIM-DISPLAY-1 (it has 2)"},
      {"failed", [](os::SimWorld& w) { w.moveOperationFails = true; }, 2, DesktopMoveResult::failed(),
       "could not move window %N to Desktop 2 on SIM-DISPLAY-1"},
      {"unsupported", [](os::SimWorld& w) { w.moverUnavailable = os::MoverUnavailable::performFunctionMissing; }, 2,
       DesktopMoveResult::unsupported(), "moving window %N between Desktops unsupported on this system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    os::SimDisplay d = rig.world.displays().front();
    d.desktops = 2;
    // The display gets two Desktops with its space list and current Desktop cleared, so the move
    // works from the Desktop count alone.
    d.spaces.clear();
    d.current.reset();
    rig.world.setDisplays({d});
    if (c.setUp) c.setUp(rig.world);
    os::SimWindow& w = rig.window();
    const std::string id = listed(rig.controller, w);
    log->clear();
    EXPECT_EQ(moved(rig.controller, rig.world, id, c.desktop, kDisplay), c.expected);
    std::string line = c.line;
    // Only the first %N is replaced; each expected line holds at most one.
    if (auto at = line.find("%N"); at != std::string::npos) line.replace(at, 2, std::to_string(*w.number));
    const std::vector<os::LogRecord> records = log->records();
    if (line.empty()) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().message(), line);
      EXPECT_EQ(records.back().level, LogLevel::info);
      EXPECT_EQ(records.back().category, "restore");
      // The message reads the same redacted: window numbers and the display name are logged in the
      // open.
      EXPECT_EQ(records.back().redactedMessage(), line);  // identifiers and display UUIDs are public
    }
  }
}

TEST_F(PlacingTest, MovingAMinimizedOrUnnumberedOrUnknownWindow) {
  useDesktops(2);
  os::SimWindow& w = window(pid, "Notes");
  w.minimized = true;
  const std::string id = prepare(w);
  // A minimized window counts as already on the Desktop: no Desktop query or move is made and
  // nothing is logged.
  EXPECT_EQ(moved(*controller, world, id, 2, kDisplay), DesktopMoveResult::alreadyThere());
  EXPECT_EQ(world.countCalls("copySpacesForWindows") + world.countCalls("copyManagedDisplaySpaces") +
                world.countCalls("perform"),
            0u);
  EXPECT_TRUE(log->records().empty());

  // An identifier with no cached element fails and is logged as an error.
  EXPECT_EQ(moved(*controller, world, "1-w999", 2, kDisplay), DesktopMoveResult::failed());
  EXPECT_TRUE(logged("restore", LogLevel::error, "moveWindow: no element for 1-w999"));

  Rig rig;
  // A window listed without a number has an element-form identifier, which moveWindow cannot move:
  // it fails before any move is made.
  rig.world.getWindowAvailable = false;
  os::SimWindow& plain = rig.window();
  const std::string plainID = listed(rig.controller, plain);
  log->clear();
  EXPECT_EQ(moved(rig.controller, rig.world, plainID, 2, kDisplay), DesktopMoveResult::failed());
  EXPECT_EQ(log->messages("restore"), std::vector<std::string>{"moveWindow: no window number for " + plainID});
  EXPECT_EQ(rig.world.countCalls("perform"), 0u);
}

}  // namespace
}  // namespace tarnhold::app
