// Notifications from the X server: launches and terminations of processes with windows, window-created and
// title-changed events for observers, each delivered on the main loop and never after an observer ended.

#include "x11_test_support.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace tarnhold::os::test {
namespace {

struct Event {
  std::uint64_t window;
  std::string name;
  friend bool operator==(const Event&, const Event&) = default;
  friend void PrintTo(const Event& e, std::ostream* os) { *os << e.name << " of " << e.window; }
};

struct X11EventsTest : X11Test {
  Accessibility& ax() { return session->accessibility(); }

  std::unique_ptr<AccessibilityObserver> observe(Pid pid, std::vector<Event>& events) {
    ObserverResult r = ax().createObserver(pid, [&events](const Element& e, const std::string& name) {
      events.push_back(Event{e.id, name});
    });
    EXPECT_EQ(r.error, AXError::success);
    return std::move(r.observer);
  }

  // An observer of this process's window `w` that hears its title changes.
  std::unique_ptr<AccessibilityObserver> observeTitles(xcb_window_t w, std::vector<Event>& events) {
    auto observer = observe(getpid(), events);
    EXPECT_EQ(observer->addNotification(Element{getpid(), false, w, 0}, ax::kTitleChangedNotification),
              AXError::success);
    observer->addToMainLoop();
    return observer;
  }
};

TEST_F(X11EventsTest, LaunchesAndTerminationsOfProcessesWithWindows) {
  std::vector<RunningApplication> launched;
  std::vector<RunningApplication> terminated;
  Subscription launches =
      session->workspace().observeLaunches([&](const RunningApplication& a) { launched.push_back(a); });
  Subscription terminations =
      session->workspace().observeTerminations([&](const RunningApplication& a) { terminated.push_back(a); });

  Client logo({"xlogo"});
  ASSERT_TRUE(waitUntil([&] { return !launched.empty(); }));
  ASSERT_EQ(launched.size(), 1u);
  // Without a desktop entry, the window class names the application.
  EXPECT_EQ(launched[0], (RunningApplication{logo.pid(), "xlogo", "XLogo", ActivationPolicy::regular, false}));
  const auto running = session->workspace().runningApplicationWithProcessIdentifier(logo.pid());
  ASSERT_TRUE(running);
  EXPECT_EQ(*running, launched[0]);

  const Pid pid = logo.pid();
  logo.terminate();
  ASSERT_TRUE(waitUntil([&] { return !terminated.empty(); }));
  EXPECT_EQ(terminated[0], (RunningApplication{pid, "xlogo", "XLogo", ActivationPolicy::regular, true}));
  EXPECT_FALSE(session->workspace().runningApplicationWithProcessIdentifier(pid));
  const auto all = session->workspace().runningApplications();
  EXPECT_TRUE(
      std::none_of(all.begin(), all.end(), [&](const RunningApplication& a) { return a.processIdentifier == pid; }));

  // An ended registration hears nothing more.
  launches.cancel();
  Client again({"xlogo"});
  windowsOf(again.pid());
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(X11EventsTest, WindowCreatedAndTitleChangedReachTheirObserver) {
  // This test process is the client: it opens a window, then a second one, and renames them.
  const xcb_window_t first = display->createWindow(200, 100, "First");
  display->map(first);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);

  std::vector<Event> events;
  auto observer = observe(getpid(), events);
  const Element app = Element::application(getpid());
  ASSERT_EQ(observer->addNotification(app, ax::kWindowCreatedNotification), AXError::success);
  EXPECT_EQ(observer->addNotification(app, ax::kWindowCreatedNotification), AXError::notificationAlreadyRegistered);
  const Element firstElement{getpid(), false, first, 0};
  ASSERT_EQ(observer->addNotification(firstElement, ax::kTitleChangedNotification), AXError::success);
  EXPECT_EQ(observer->addNotification(firstElement, "AXMoved"), AXError::notificationUnsupported);
  observer->addToMainLoop();

  const xcb_window_t second = display->createWindow(200, 100, "Second");
  display->map(second);
  ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events.front(), (Event{second, std::string(ax::kWindowCreatedNotification)}));

  // A title change: through _NET_WM_NAME, and through the legacy WM_NAME of a client that only sets that.
  events.clear();
  display->setText(first, "_NET_WM_NAME", "UTF8_STRING", "First, renamed");
  ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events.front(), (Event{first, std::string(ax::kTitleChangedNotification)}));
  EXPECT_EQ(ax().copyAttributeValue(firstElement, ax::kTitle).string(), "First, renamed");

  // The second window was not registered for title changes.
  events.clear();
  display->setText(second, "_NET_WM_NAME", "UTF8_STRING", "Second, renamed");
  display->setText(first, "WM_NAME", "STRING", "First\xe9");
  ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
  EXPECT_THAT(events, ::testing::ElementsAre(Event{first, std::string(ax::kTitleChangedNotification)}));

  display->destroy(first);
  display->destroy(second);
}

TEST_F(X11EventsTest, AWindowUnderTheIdOfOneThatIsGoneIsANewWindow) {
  // A client's window, then the client is gone and the next client's window gets the same id from the server,
  // all before the session looks again: the window manager's list holds that id throughout.
  auto opened = [](std::unique_ptr<TestDisplay>& client) {
    client = std::make_unique<TestDisplay>();
    const xcb_window_t w = client->createWindow(200, 100, "Client");
    client->map(w);
    return w;
  };
  std::unique_ptr<TestDisplay> first;
  const xcb_window_t old = opened(first);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);
  std::vector<Event> events;
  auto observer = observe(getpid(), events);
  ASSERT_EQ(observer->addNotification(Element::application(getpid()), ax::kWindowCreatedNotification),
            AXError::success);
  observer->addToMainLoop();

  first.reset();
  std::unique_ptr<TestDisplay> second;
  const xcb_window_t reused = opened(second);
  if (reused != old) GTEST_SKIP() << "the server gave the new window another id";
  // Waited for without turning the event loop, so the session hears of it all at once.
  for (int i = 0; i < 1000 && !display->viewable(reused); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(display->viewable(reused));
  EXPECT_TRUE(waitUntil([&] { return !events.empty(); }));
  EXPECT_THAT(events, ::testing::ElementsAre(Event{reused, std::string(ax::kWindowCreatedNotification)}));
}

TEST_F(X11EventsTest, AnObserverOffTheMainLoopOrEndedHearsNothing) {
  Client logo({"xlogo"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();

  std::vector<Event> quiet;
  std::vector<Event> ended;
  std::vector<Event> sentinel;
  auto off = observe(logo.pid(), quiet);
  auto gone = observe(logo.pid(), ended);
  auto on = observe(logo.pid(), sentinel);
  for (auto* o : {off.get(), gone.get(), on.get()}) {
    ASSERT_EQ(o->addNotification(w, ax::kTitleChangedNotification), AXError::success);
    o->addToMainLoop();
  }
  off->removeFromMainLoop();
  gone.reset();

  // xlogo sets only WM_NAME; a user's tool renames it.
  display->setText(static_cast<xcb_window_t>(w.id), "WM_NAME", "STRING", "renamed");
  ASSERT_TRUE(waitUntil([&] { return !sentinel.empty(); }));
  EXPECT_EQ(sentinel.front(), (Event{w.id, std::string(ax::kTitleChangedNotification)}));
  EXPECT_EQ(ax().copyAttributeValue(w, ax::kTitle).string(), "renamed");
  EXPECT_TRUE(quiet.empty());
  EXPECT_TRUE(ended.empty());

  // Removing the registration ends it too.
  ASSERT_EQ(on->removeNotification(w, ax::kTitleChangedNotification), AXError::success);
  EXPECT_EQ(on->removeNotification(w, ax::kTitleChangedNotification), AXError::notificationNotRegistered);
}

TEST_F(X11EventsTest, TitleChangesOfAWindowReachItsObserverOnceATurnAndNotAfterItEnded) {
  const xcb_window_t w = display->createWindow(200, 100, "Storm");
  display->map(w);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);
  std::vector<Event> events;
  auto observer = observeTitles(w, events);
  // Reads what the server has sent so far, between turns of the loop (as a registration does).
  auto catchUp = [&] { (void)session->workspace().observeLaunches([](const RunningApplication&) {}); };
  // Ends once every block posted so far has run.
  auto turn = [&] {
    bool ran = false;
    queue->post([&ran] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran; }));
  };

  // Renamed ten times, each change read by the session before the loop turns.
  for (int i = 0; i < 10; ++i) {
    display->setText(w, "_NET_WM_NAME", "UTF8_STRING", "Storm " + std::to_string(i));
    catchUp();
  }
  turn();
  EXPECT_THAT(events, ::testing::ElementsAre(Event{w, std::string(ax::kTitleChangedNotification)}));

  // Once its observer has ended, the window's title changes no longer reach the session at all.
  observer.reset();
  catchUp();
  const std::uint64_t read = session->traffic().titleChangesRead;
  for (int i = 0; i < 10; ++i) display->setText(w, "_NET_WM_NAME", "UTF8_STRING", "Quiet " + std::to_string(i));
  catchUp();
  turn();
  EXPECT_EQ(session->traffic().titleChangesRead, read);

  // A new observer hears them again.
  events.clear();
  auto again = observeTitles(w, events);
  display->setText(w, "_NET_WM_NAME", "UTF8_STRING", "Heard");
  ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
  display->destroy(w);
}

// Not a check: how long a client's first window waits for its placement when the program reacts to the launch
// notification at once (the launch road of a restore, without its readiness poll and settle delay).
TEST_F(X11EventsTest, MeasuresTheTimeFromAFirstWindowToItsPlacement) {
  std::optional<RunningApplication> launched;
  std::chrono::steady_clock::time_point noticed;
  Subscription launches = session->workspace().observeLaunches([&](const RunningApplication& a) {
    launched = a;
    noticed = std::chrono::steady_clock::now();
  });
  const auto spawned = std::chrono::steady_clock::now();
  Client logo({"xlogo", "-geometry", "200x200+100+100"});
  ASSERT_TRUE(waitUntil([&] { return launched.has_value(); }));
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Rect target{2100, 200, 500, 400};
  ASSERT_EQ(writeAndWait(windows[0], ax::kPosition, Point{target.x, target.y}), AXError::success);
  ASSERT_EQ(writeAndWait(windows[0], ax::kSize, Size{target.width, target.height}), AXError::success);
  ASSERT_TRUE(waitUntil([&] {
    auto f = frameOf(windows[0]);
    return f && std::abs(f->x - target.x) <= 1 && std::abs(f->y - target.y) <= 1 &&
           std::abs(f->width - target.width) <= 1 && std::abs(f->height - target.height) <= 1;
  }));
  const auto placed = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::cout << "first window noticed " << ms(noticed - spawned) << " ms after the start; placed "
            << ms(placed - noticed) << " ms after that\n";
  RecordProperty("window_to_placement_ms", std::to_string(ms(placed - noticed)));
}

}  // namespace
}  // namespace tarnhold::os::test
