// Restore sessions driven end to end through the window controller and the Desktop services on the
// simulated desktop: windows that appear and get their titles after a launch, Desktop moves, missing
// Desktops, and moves that never take.

#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/main_queue_scheduler.h"
#include "tarnhold/restore_session.h"
#include "window_world.h"

namespace tarnhold::app {
namespace {

// Builds a saved slot on the simulated display. desktop becomes the slot's spaceIndex, and nullopt
// means no saved Desktop.
WindowSlot slot(const std::string& title, double x, double y, double w, double h, std::optional<std::int64_t> desktop) {
  WindowSlot s;
  s.title = title;
  s.displayUUID = WindowWorld::kDisplay;
  s.x = x;
  s.y = y;
  s.width = w;
  s.height = h;
  s.spaceIndex = desktop;
  return s;
}

// appearAfter is the number of seconds after launch before the simulated window appears.
os::SimLaunchWindow launchWindow(const std::string& title, double appearAfter, os::Rect frame) {
  os::SimLaunchWindow w;
  w.window.title = title;
  w.window.frame = frame;
  w.appearAfter = appearAfter;
  return w;
}

struct WindowRestoreTest : WindowWorld {
  // The scheduler runs on the world's loop, so the session's timers advance with simulated time
  // during runUntil.
  std::shared_ptr<MainQueueScheduler> scheduler = std::make_shared<MainQueueScheduler>(world.loop());
  std::vector<std::string> events;
  // Kept as a member so the accessibility observer outlives forwardWindowEvents and keeps
  // delivering notifications.
  std::unique_ptr<os::AccessibilityObserver> observer;

  std::vector<DisplayInfo> displays() {
    return DisplayMonitor(world.screens(), world.loop(), 3).currentDisplays().value();
  }

  std::shared_ptr<RestoreSession> session(std::vector<WindowSlot> slots, double watchSeconds) {
    // Each session event is recorded as its described text, so tests compare events as strings in
    // the order they happened.
    return RestoreSession::make(
        "org.example.Editor", std::move(slots), displays(), {}, controller, scheduler, watchSeconds, 0.3,
        [this](const RestoreSession::Event& e) { events.push_back(RestoreSession::describe(e)); });
  }

  // Forwards the application's window events to the session, as its owner does.
  void forwardWindowEvents(os::Pid pid, const std::shared_ptr<RestoreSession>& s) {
    // A weak reference lets notifications arriving after the session is gone be ignored instead of
    // keeping it alive.
    std::weak_ptr<RestoreSession> weak = s;
    auto result =
        world.accessibility().createObserver(pid, [this, weak](const os::Element& e, const std::string& name) {
          // Each new window is also watched for title changes, so a window that appears untitled
          // is matched again once its title arrives.
          if (name == os::ax::kWindowCreatedNotification)
            observer->addNotification(e, os::ax::kTitleChangedNotification);
          if (auto locked = weak.lock()) locked->windowsChanged();
        });
    ASSERT_EQ(result.error, os::AXError::success);
    observer = std::move(result.observer);
    // Window creation is watched on the application element, and adding the observer to the main
    // loop is what delivers notifications while the loop runs.
    observer->addNotification(os::Element::application(pid), os::ax::kWindowCreatedNotification);
    observer->addToMainLoop();
  }

  // Wraps an id in double quotes, as it appears in a described event.
  static std::string quoted(const std::string& id) { return "\"" + id + "\""; }
};

TEST_F(WindowRestoreTest, ALaunchRestorePlacesWindowsAsTheyAppearAndSendsThemToTheirDesktops) {
  useDesktops(3);
  os::SimApp app;
  app.bundleID = "org.example.Editor";
  app.name = "Editor";
  app.windows.push_back(launchWindow("Log", 0.2, {0, 0, 400, 300}));
  app.windows.push_back(launchWindow("Inbox", 1.0, {10, 10, 400, 300}));
  // Draft appears at 2.0 s with an empty title and gets "Draft" 1.0 s later, so it can be matched
  // only at about 3.0 s.
  os::SimLaunchWindow draft = launchWindow("", 2.0, {20, 20, 400, 300});
  draft.laterTitle = "Draft";
  draft.titleAfter = 1.0;
  app.windows.push_back(draft);
  world.installApp(app);

  const os::Pid pid = world.launch("org.example.Editor");
  auto s = session(
      {slot("Inbox", 100, 100, 800, 600, 1), slot("Draft", 900, 200, 600, 400, 2), slot("Log", 1200, 600, 500, 300, 5)},
      60);
  forwardWindowEvents(pid, s);
  s->start();
  // At start no window exists yet, so nothing can be placed until the loop runs.
  EXPECT_TRUE(events.empty());  // nothing has appeared yet
  ASSERT_TRUE(world.loop().runUntil([&] { return s->isFinished(); }, 70));
  // The last slot fills at about 3 s, well before the 60 s watch, so the session ends on "all
  // slots filled".
  EXPECT_LT(world.clock().elapsed(), 5.0);  // finished early: every slot filled

  os::SimWindow& log1 = *world.windowTitled("Log");
  os::SimWindow& inbox = *world.windowTitled("Inbox");
  os::SimWindow& draft1 = *world.windowTitled("Draft");
  // Events follow the order in which windows appear: Log, then Inbox, then Draft. Log is still
  // placed even though its Desktop 5 is missing among the 3.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "placed(windowID: " + quoted(idOf(log1)) + ", slotIndex: 2)",
                        "desktopMissing(windowID: " + quoted(idOf(log1)) +
                            ", slotIndex: 2, desktop: 5, displayUUID: \"SIM-DISPLAY-1\", available: 3)",
                        "placed(windowID: " + quoted(idOf(inbox)) + ", slotIndex: 0)",
                        "placed(windowID: " + quoted(idOf(draft1)) + ", slotIndex: 1)",
                        "movedToDesktop(windowID: " + quoted(idOf(draft1)) + ", slotIndex: 1, desktop: 2)",
                        "finished(reason: \"all slots filled\")",
                    }));
  EXPECT_EQ(world.currentFrame(log1), (os::Rect{1200, 600, 500, 300}));
  EXPECT_EQ(world.currentFrame(inbox), (os::Rect{100, 100, 800, 600}));
  EXPECT_EQ(world.currentFrame(draft1), (os::Rect{900, 200, 600, 400}));
  EXPECT_EQ(draft1.spaces, std::vector<os::SpaceID>{desktopID(2)});
  EXPECT_TRUE(logged("restore", os::LogLevel::info,
                     "moved window " + std::to_string(*draft1.number) + " to Desktop 2 on SIM-DISPLAY-1"));
  EXPECT_TRUE(logged("restore", os::LogLevel::info,
                     "window " + std::to_string(*log1.number) + ": Desktop 5 missing on SIM-DISPLAY-1 (it has 3)"));

  // On its new Desktop the window keeps its identifier: the next listing finds it through the scan.
  const std::vector<LiveWindow> now = controller->windowsForApp("org.example.Editor");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now.back().id, idOf(draft1));
  EXPECT_EQ(now.back().spaceIndex, 2);
}

TEST_F(WindowRestoreTest, MovesThatNeverTakeAreReportedAsOtherDesktopsAndSwitchedOff) {
  useDesktops(2);
  // Clearing the move time makes Desktop moves never complete.
  world.moveTakesSeconds.reset();
  const os::Pid pid = process();
  os::SimWindow& notes = windowOnDesktop(pid, "Notes", 2, {0, 0, 400, 300});
  os::SimWindow& todo = windowOnDesktop(pid, "Todo", 2, {10, 10, 400, 300});
  const std::vector<WindowSlot> slots{slot("Notes", 100, 100, 800, 600, 1), slot("Todo", 950, 100, 800, 600, 1)};

  // A watch of 0 seconds means the session handles only the windows that already exist.
  auto first = session(slots, 0);
  first->start();
  ASSERT_TRUE(world.loop().runUntil([&] { return first->isFinished(); }, 30));
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "placed(windowID: " + quoted(idOf(notes)) + ", slotIndex: 0)",
                "otherSpace(windowID: " + quoted(idOf(notes)) + ", slotIndex: 0, savedSpace: 1, currentSpace: 2)",
                "placed(windowID: " + quoted(idOf(todo)) + ", slotIndex: 1)",
                "otherSpace(windowID: " + quoted(idOf(todo)) + ", slotIndex: 1, savedSpace: 1, currentSpace: 2)",
                "finished(reason: \"all slots filled\")",
            }));
  const std::string d1 = std::to_string(desktopID(1));
  const std::string n1 = std::to_string(*notes.number);
  const std::string n2 = std::to_string(*todo.number);
  EXPECT_EQ(messages("restore"),
            (std::vector<std::string>{
                "window " + n1 + " not on Desktop id " + d1 + " after 1.000000s (perform returned 0)",
                "could not move window " + n1 + " to Desktop 1 on SIM-DISPLAY-1",
                "window " + n2 + " not on Desktop id " + d1 + " after 1.000000s (perform returned 0)",
                "desktop moves stopped for this session after 2 timeouts; showing the Desktops notice instead",
                "could not move window " + n2 + " to Desktop 1 on SIM-DISPLAY-1",
            }));

  // A later restore places again but no longer tries to move.
  events.clear();
  log->clear();
  world.setFrame(notes, {0, 0, 400, 300});
  // Clearing recorded calls makes the perform count below reflect only the second session.
  world.clearCalls();
  auto second = session(slots, 0);
  second->start();
  ASSERT_TRUE(world.loop().runUntil([&] { return second->isFinished(); }, 30));
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "placed(windowID: " + quoted(idOf(notes)) + ", slotIndex: 0)",
                "otherSpace(windowID: " + quoted(idOf(notes)) + ", slotIndex: 0, savedSpace: 1, currentSpace: 2)",
                "alreadyInPlace(windowID: " + quoted(idOf(todo)) + ", slotIndex: 1)",
                "otherSpace(windowID: " + quoted(idOf(todo)) + ", slotIndex: 1, savedSpace: 1, currentSpace: 2)",
                "finished(reason: \"all slots filled\")",
            }));
  // The second session makes no Desktop move attempts at all, logging for each window that moving
  // is stopped instead.
  EXPECT_EQ(world.countCalls("perform"), 0u);
  EXPECT_EQ(messages("restore"),
            (std::vector<std::string>{"moving window " + n1 + " between Desktops stopped for this session",
                                      "moving window " + n2 + " between Desktops stopped for this session"}));
}

}  // namespace
}  // namespace tarnhold::app
