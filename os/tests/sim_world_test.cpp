#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarnhold::os {
namespace {

struct SimWorldTest : ::testing::Test {
  SimWorld world;
  Accessibility& ax = world.accessibility();
  AccessibilityObserver* observerPtr = nullptr;

  AXError observerAdd(const Element& e) { return observerPtr->addNotification(e, ax::kTitleChangedNotification); }

  Pid editor() {
    SimProcess p;
    p.bundleID = "org.example.Editor";
    p.name = "Editor";
    return world.addProcess(p);
  }
  SimWindow& window(Pid pid, const std::string& title, Rect frame = {100, 100, 800, 600}) {
    SimWindow w;
    w.title = title;
    w.frame = frame;
    return world.addWindow(pid, w);
  }
};

TEST_F(SimWorldTest, ReadsAnApplicationsWindowsAndTheirAttributes) {
  const Pid pid = editor();
  SimWindow& a = window(pid, "Notes");
  SimWindow& b = window(pid, "Draft", {10, 20, 300, 200});
  b.minimized = true;

  Element app = Element::application(pid);
  auto windows = ax.copyAttributeValue(app, ax::kWindows).elements();
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 2u);
  const Element& second = (*windows)[1];
  EXPECT_EQ(second, world.elementOf(b));
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kTitle).string(), "Draft");
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kRole).string(), "AXWindow");
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kSubrole).string(), "AXStandardWindow");
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kMinimized).boolean(), true);
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kFullScreen).boolean(), false);
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kPosition).point(), (Point{10, 20}));
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kSize).size(), (Size{300, 200}));
  // A position read as a size is no value of the asked type.
  EXPECT_FALSE(ax.copyAttributeValue(second, ax::kPosition).size());

  a.readErrors["AXTitle"] = AXError::noValue;
  EXPECT_EQ(ax.copyAttributeValue(world.elementOf(a), ax::kTitle).error, AXError::noValue);
  a.readOverrides["AXPosition"] = Size{1, 2};
  EXPECT_FALSE(ax.copyAttributeValue(world.elementOf(a), ax::kPosition).point());

  world.closeWindow(b);
  EXPECT_EQ(ax.copyAttributeValue(second, ax::kTitle).error, AXError::invalidElement);
  EXPECT_EQ(ax.copyAttributeValue(app, "AXNothing").error, AXError::attributeUnsupported);
}

TEST_F(SimWorldTest, RefusesEverythingWithoutTrustAndForEndedProcesses) {
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes");
  const Element e = world.elementOf(w);
  world.trusted = false;
  EXPECT_EQ(ax.copyAttributeValue(e, ax::kTitle).error, AXError::apiDisabled);
  EXPECT_EQ(ax.setAttributeValue(e, ax::kPosition, Point{0, 0}), AXError::apiDisabled);
  world.trusted = true;
  world.terminate(pid);
  EXPECT_EQ(ax.copyAttributeValue(Element::application(pid), ax::kWindows).error, AXError::cannotComplete);
  EXPECT_EQ(ax.copyAttributeValue(e, ax::kTitle).error, AXError::invalidElement);
  world.process(pid)->terminated = false;
  world.process(pid)->windowsError = AXError::failure;
  EXPECT_EQ(ax.copyAttributeValue(Element::application(pid), ax::kWindows).error, AXError::failure);
}

TEST_F(SimWorldTest, AnApplicationAnswersFromTheNthRequest) {
  const Pid pid = editor();
  world.process(pid)->unansweredRequests = 4;
  Element app = Element::application(pid);
  std::vector<AXError> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(ax.copyAttributeValue(app, ax::kWindows).error);
  EXPECT_EQ(answers, (std::vector<AXError>{AXError::cannotComplete, AXError::cannotComplete, AXError::cannotComplete,
                                           AXError::cannotComplete, AXError::success}));
  // Not answering takes no time unless the application hangs.
  EXPECT_EQ(world.clock().elapsed(), 0);
}

TEST_F(SimWorldTest, AHangingApplicationBlocksForTheMessagingTimeout) {
  const Pid pid = editor();
  world.process(pid)->unansweredRequests = INT_MAX;
  world.process(pid)->hangs = true;
  Element app = Element::application(pid);
  setMessagingTimeout(app, 1.0f);
  EXPECT_EQ(ax.copyAttributeValue(app, ax::kWindows).error, AXError::cannotComplete);
  EXPECT_DOUBLE_EQ(world.clock().elapsed(), 1.0);
  // A reference without its own timeout waits for the system's.
  EXPECT_EQ(ax.copyAttributeValue(Element::application(pid), ax::kWindows).error, AXError::cannotComplete);
  EXPECT_DOUBLE_EQ(world.clock().elapsed(), 7.0);
  EXPECT_EQ(world.process(pid)->unansweredRequests, INT_MAX);
}

TEST_F(SimWorldTest, WritesMoveWindowsAndTheCallLogShowsThem) {
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes");
  const Element e = world.elementOf(w);
  EXPECT_TRUE(world.writes().empty());
  EXPECT_EQ(ax.setAttributeValue(e, ax::kPosition, Point{40, 50}), AXError::success);
  EXPECT_EQ(ax.setAttributeValue(e, ax::kSize, Size{500, 400}), AXError::success);
  EXPECT_EQ(world.currentFrame(w), (Rect{40, 50, 500, 400}));
  EXPECT_EQ(ax.setAttributeValue(e, ax::kSize, Point{1, 1}), AXError::illegalArgument);
  EXPECT_EQ(ax.setAttributeValue(e, ax::kMinimized, true), AXError::success);
  EXPECT_TRUE(w.minimized);
  const auto writes = world.writes();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].name, "AXPosition");
  EXPECT_EQ(writes[0].detail, "(40,50)");
  EXPECT_EQ(writes[1].detail, "500x400");
  EXPECT_EQ(writes[3].detail, "true");

  w.refusedWrites["AXPosition"] = AXError::cannotComplete;
  EXPECT_EQ(ax.setAttributeValue(e, ax::kPosition, Point{0, 0}), AXError::cannotComplete);
  EXPECT_EQ(world.currentFrame(w).origin(), (Point{40, 50}));
}

TEST_F(SimWorldTest, LeavingMaximizedLeavesFullScreenTooAndLeavingFullScreenOnlyThat) {
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes");
  const Element e = world.elementOf(w);
  struct Case {
    std::string_view attribute;
    bool maximizedAfter;
  };
  for (const Case& c : {Case{ax::kMaximized, false}, Case{ax::kFullScreen, true}}) {
    SCOPED_TRACE(c.attribute);
    w.maximized = w.fullScreen = true;
    EXPECT_EQ(ax.setAttributeValue(e, c.attribute, true), AXError::illegalArgument);
    EXPECT_EQ(ax.setAttributeValue(e, c.attribute, false), AXError::success);
    EXPECT_FALSE(w.fullScreen);
    EXPECT_EQ(w.maximized, c.maximizedAfter);
  }
}

TEST_F(SimWorldTest, ALateSettlingWindowMovesSteadilyUntilItArrives) {
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes", {0, 0, 800, 600});
  w.settleSeconds = 0.9;
  ax.setAttributeValue(world.elementOf(w), ax::kPosition, Point{900, 0});
  std::vector<double> xs;
  for (int i = 0; i < 4; ++i) {
    xs.push_back(world.currentFrame(w).x);
    world.clock().sleepFor(0.3);
  }
  EXPECT_EQ(xs, (std::vector<double>{0, 300, 600, 900}));
  EXPECT_EQ(world.currentFrame(w).x, 900);
}

TEST_F(SimWorldTest, ASnappingWindowGoesBackAfterEachWrite) {
  const Pid pid = editor();
  SimWindow& now = window(pid, "Now", {0, 0, 800, 600});
  now.snapsBackTo = Rect{0, 0, 800, 600};
  ax.setAttributeValue(world.elementOf(now), ax::kPosition, Point{500, 500});
  EXPECT_EQ(world.currentFrame(now), (Rect{0, 0, 800, 600}));

  SimWindow& later = window(pid, "Later", {0, 0, 800, 600});
  later.snapsBackTo = Rect{0, 0, 800, 600};
  later.snapBackSeconds = 0.1;
  ax.setAttributeValue(world.elementOf(later), ax::kPosition, Point{500, 500});
  EXPECT_EQ(world.currentFrame(later).origin(), (Point{500, 500}));
  world.clock().sleepFor(0.1);
  EXPECT_EQ(world.currentFrame(later).origin(), (Point{0, 0}));
}

TEST_F(SimWorldTest, AWindowKeptOnScreenTakesItsPositionOnlyAfterItsSize) {
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes", {0, 0, 1600, 900});
  w.constrain = keepInside({0, 0, 1920, 1080});
  const Element e = world.elementOf(w);
  ax.setAttributeValue(e, ax::kPosition, Point{1200, 100});
  ax.setAttributeValue(e, ax::kSize, Size{600, 400});
  EXPECT_EQ(world.currentFrame(w), (Rect{320, 100, 600, 400}));
  ax.setAttributeValue(e, ax::kPosition, Point{1200, 100});
  EXPECT_EQ(world.currentFrame(w), (Rect{1200, 100, 600, 400}));
}

TEST_F(SimWorldTest, LaunchedWindowsAppearLaterAndGetTheirTitlesLater) {
  SimApp app;
  app.bundleID = "org.example.Editor";
  app.name = "Editor";
  SimLaunchWindow lw;
  lw.window.frame = {0, 0, 400, 300};
  lw.appearAfter = 0.5;
  lw.laterTitle = "Report";
  lw.titleAfter = 1.0;
  app.windows.push_back(lw);
  world.installApp(app);

  std::vector<RunningApplication> launched;
  auto token = world.workspace().observeLaunches([&](const RunningApplication& a) { launched.push_back(a); });
  const Pid pid = world.launch("org.example.Editor");
  EXPECT_TRUE(launched.empty());  // delivered on the main queue, not inside the launch
  world.loop().runUntilIdle();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].processIdentifier, pid);
  EXPECT_EQ(launched[0].bundleIdentifier, "org.example.Editor");

  std::vector<std::string> events;
  auto observer = ax.createObserver(pid, [&](const Element& e, const std::string& name) {
    events.push_back(name + " " + ax.copyAttributeValue(e, ax::kTitle).string().value_or("?"));
    if (name == ax::kWindowCreatedNotification) {
      EXPECT_EQ(observerAdd(e), AXError::success);
    }
  });
  ASSERT_EQ(observer.error, AXError::success);
  observerPtr = observer.observer.get();
  EXPECT_EQ(observer.observer->addNotification(Element::application(pid), ax::kWindowCreatedNotification),
            AXError::success);
  EXPECT_EQ(observer.observer->addNotification(Element::application(pid), ax::kWindowCreatedNotification),
            AXError::notificationAlreadyRegistered);
  observer.observer->addToMainLoop();

  world.loop().runFor(0.5);
  EXPECT_EQ(events, std::vector<std::string>{"AXWindowCreated "});
  world.loop().runFor(1.0);
  EXPECT_EQ(events, (std::vector<std::string>{"AXWindowCreated ", "AXTitleChanged Report"}));

  // Off the main loop nothing is delivered; a destroyed observer receives nothing.
  SimWindow* w = world.windowTitled("Report");
  observer.observer->removeFromMainLoop();
  world.setTitle(*w, "Report 2");
  world.loop().runUntilIdle();
  EXPECT_EQ(events.size(), 2u);
  observer.observer->addToMainLoop();
  world.setTitle(*w, "Report 3");
  EXPECT_EQ(world.observerCounts().accessibility, 1u);
  EXPECT_EQ(world.observerCounts().registrations, 2u);
  observer.observer.reset();
  EXPECT_EQ(world.observerCounts().accessibility, 0u);
  world.loop().runUntilIdle();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(SimWorldTest, TheWindowListFollowsTheOptions) {
  SimDisplay d = world.displays()[0];
  d.desktops = 2;
  d.spaces.clear();
  d.current.reset();
  world.setDisplays({d});
  const auto desktops = world.desktopIDs(0);
  ASSERT_EQ(desktops.size(), 2u);

  const Pid pid = editor();
  SimWindow& here = window(pid, "Here");
  SimWindow& there = window(pid, "There");
  there.spaces = {desktops[1]};
  SimWindow& hidden = window(pid, "Hidden");
  hidden.minimized = true;
  SimWindow& bare = window(pid, "No number");
  bare.number = 0;

  auto numbers = [&](WindowListOption option, WindowNumber relativeTo = 0) {
    std::vector<WindowNumber> out;
    const auto list = world.windowServer().copyWindowInfo(option, relativeTo);
    for (const auto& info : *list) out.push_back(*info.number);
    return out;
  };
  EXPECT_EQ(numbers(WindowListOption::allWindows),
            (std::vector<WindowNumber>{*here.number, *there.number, *hidden.number}));
  EXPECT_EQ(numbers(WindowListOption::onScreenOnly), std::vector<WindowNumber>{*here.number});
  EXPECT_EQ(numbers(WindowListOption::singleWindow, *there.number), std::vector<WindowNumber>{*there.number});

  // The application's own list shows the current Desktop only (minimized windows included).
  auto listed = ax.copyAttributeValue(Element::application(pid), ax::kWindows).elements();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 3u);
  world.switchToDesktop(0, 2);
  EXPECT_EQ(numbers(WindowListOption::onScreenOnly), std::vector<WindowNumber>{*there.number});

  world.windowListAvailable = false;
  EXPECT_FALSE(world.windowServer().copyWindowInfo(WindowListOption::allWindows));
}

TEST_F(SimWorldTest, DesktopMovesAreConfirmedLateOrNever) {
  SimDisplay d = world.displays()[0];
  d.spaces = {ManagedSpace{0, 11}, ManagedSpace{4, 12}, ManagedSpace{0, 13}};
  d.current.reset();
  world.setDisplays({d});
  const Pid pid = editor();
  SimWindow& w = window(pid, "Notes");

  DesktopServer* server = world.windowServer().lookUpDesktopServer();
  ASSERT_NE(server, nullptr);
  const ConnectionID c = server->mainConnectionID();
  auto displays = server->copyManagedDisplaySpaces(c);
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ((*displays)[0].displayIdentifier, "SIM-DISPLAY-1");
  EXPECT_EQ((*displays)[0].spaces->size(), 3u);
  EXPECT_EQ(server->copySpacesForWindows(c, 7, {*w.number}), std::vector<SpaceID>{11});

  MoverLookup lookup = server->lookUpMover();
  ASSERT_NE(lookup.mover, nullptr);
  auto op = lookup.mover->createMoveOperation({*w.number}, 13);
  ASSERT_TRUE(op);
  world.moveTakesSeconds = 0.3;
  world.performAnswer = 5;
  EXPECT_EQ(lookup.mover->perform(*op), 5);
  EXPECT_EQ(server->copySpacesForWindows(c, 7, {*w.number}), std::vector<SpaceID>{11});
  world.clock().sleepFor(0.3);
  EXPECT_EQ(server->copySpacesForWindows(c, 7, {*w.number}), std::vector<SpaceID>{13});

  world.moveTakesSeconds.reset();
  auto back = lookup.mover->createMoveOperation({*w.number}, 11);
  lookup.mover->perform(*back);
  world.clock().sleepFor(60);
  EXPECT_EQ(server->copySpacesForWindows(c, 7, {*w.number}), std::vector<SpaceID>{13});
  EXPECT_EQ(world.countCalls("perform"), 2u);

  world.moveOperationFails = true;
  EXPECT_FALSE(lookup.mover->createMoveOperation({*w.number}, 11));
  world.moverUnavailable = MoverUnavailable::initializerSignatureChanged;
  EXPECT_EQ(server->lookUpMover().mover, nullptr);
  EXPECT_EQ(server->lookUpMover().unavailable, MoverUnavailable::initializerSignatureChanged);
  world.desktopServerAvailable = false;
  EXPECT_EQ(world.windowServer().lookUpDesktopServer(), nullptr);
}

TEST_F(SimWorldTest, RemoteTokensReachWindowsOnOtherDesktops) {
  SimDisplay d = world.displays()[0];
  d.desktops = 2;
  d.spaces.clear();
  d.current.reset();
  world.setDisplays({d});
  const Pid pid = editor();
  SimWindow& away = window(pid, "Away");
  away.spaces = {world.desktopIDs(0)[1]};

  EXPECT_TRUE(ax.copyAttributeValue(Element::application(pid), ax::kWindows).elements()->empty());
  PrivateElementCalls calls = ax.lookUpPrivateElementCalls();
  ASSERT_TRUE(calls.getWindow);
  ASSERT_TRUE(calls.createWithRemoteToken);
  const RemoteToken token = makeRemoteToken(pid, away.element);
  auto element = calls.createWithRemoteToken(token);
  ASSERT_TRUE(element);
  EXPECT_EQ(ax.copyAttributeValue(*element, ax::kSubrole).string(), "AXStandardWindow");
  WindowNumber number = 0;
  EXPECT_EQ(calls.getWindow(*element, number), AXError::success);
  EXPECT_EQ(number, away.number);
  EXPECT_EQ(ax.copyAttributeValue(*calls.createWithRemoteToken(makeRemoteToken(pid, 999)), ax::kSubrole).error,
            AXError::invalidElement);

  away.number = 0;
  EXPECT_NE(calls.getWindow(*element, number), AXError::success);
  world.getWindowAvailable = false;
  world.remoteTokenAvailable = false;
  calls = ax.lookUpPrivateElementCalls();
  EXPECT_FALSE(calls.getWindow);
  EXPECT_FALSE(calls.createWithRemoteToken);
}

TEST_F(SimWorldTest, WorkspaceLaunchesTerminatesAndOpens) {
  SimApp app;
  app.bundleID = "org.example.Viewer";
  app.name = "Viewer";
  app.launchSeconds = 0.4;
  world.installApp(app);
  SimApp broken;
  broken.bundleID = "org.example.Broken";
  broken.launchError = "The application is damaged.";
  world.installApp(broken);
  Workspace& ws = world.workspace();

  EXPECT_EQ(ws.urlForApplication("org.example.Viewer"), "/usr/share/applications/org.example.Viewer.desktop");
  EXPECT_FALSE(ws.urlForApplication("org.example.Missing"));

  std::vector<std::string> log;
  auto launches =
      ws.observeLaunches([&](const RunningApplication& a) { log.push_back("launch " + *a.bundleIdentifier); });
  auto terminations =
      ws.observeTerminations([&](const RunningApplication& a) { log.push_back("end " + *a.bundleIdentifier); });
  std::optional<RunningApplication> started;
  ws.openApplication(*ws.urlForApplication("org.example.Viewer"),
                     [&](std::optional<RunningApplication> a, std::optional<std::string> error) {
                       EXPECT_FALSE(error);
                       started = a;
                     });
  std::optional<std::string> failure;
  ws.openApplication(*ws.urlForApplication("org.example.Broken"),
                     [&](std::optional<RunningApplication>, std::optional<std::string> error) { failure = error; });
  world.loop().runFor(0.39);
  EXPECT_FALSE(started);
  EXPECT_EQ(failure, "The application is damaged.");
  world.loop().runFor(0.01);
  ASSERT_TRUE(started);
  EXPECT_EQ(log, std::vector<std::string>{"launch org.example.Viewer"});
  EXPECT_EQ(ws.runningApplicationWithProcessIdentifier(started->processIdentifier), started);

  world.terminate(started->processIdentifier, /*staysListed=*/true);
  auto listed = ws.runningApplicationWithProcessIdentifier(started->processIdentifier);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->isTerminated);
  world.loop().runUntilIdle();
  EXPECT_EQ(log.back(), "end org.example.Viewer");

  // An ended subscription receives nothing, not even what was already queued.
  EXPECT_EQ(world.observerCounts().launch, 1u);
  const Pid again = world.launch("org.example.Viewer");
  launches.cancel();
  EXPECT_EQ(world.observerCounts().launch, 0u);
  EXPECT_EQ(world.observerCounts().termination, 1u);
  world.loop().runUntilIdle();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_NE(again, started->processIdentifier);

  // Forgetting ended processes keeps those still listed and the running ones.
  world.terminate(again);
  world.forgetTerminated();
  EXPECT_EQ(world.process(again), nullptr);
  EXPECT_TRUE(ws.runningApplicationWithProcessIdentifier(started->processIdentifier));

  world.openAnswer = [](const std::string& a) { return a.rfind("https:", 0) == 0; };
  EXPECT_TRUE(ws.openURL("https://tarnhold.example/"));
  EXPECT_FALSE(ws.openFile("/home/tester/a.txt", "text/plain"));
  EXPECT_EQ(ws.openFile("/home/tester/a.txt", "text/plain").failure, world.openRefusal);
  EXPECT_EQ(world.callsTo("openURL").at(0).name, "https://tarnhold.example/");
  EXPECT_EQ(world.callsTo("openFile").at(0).name, "/home/tester/a.txt");
  EXPECT_EQ(world.callsTo("openFile").at(0).detail, "text/plain");
  // Nothing without a scheme or an absolute path reaches the opener.
  world.openAnswer = nullptr;
  EXPECT_FALSE(ws.openURL("tarnhold.example"));
  EXPECT_FALSE(ws.openURL("--help"));
  EXPECT_FALSE(ws.openFile("notes.txt", "text/plain"));
  EXPECT_FALSE(ws.openFile("-rf", "text/plain"));
  EXPECT_EQ(ws.openURL("tarnhold.example").failure, kNoSchemeRefusal);
  EXPECT_EQ(ws.openFile("notes.txt", "text/plain").failure, kNotAbsoluteRefusal);
  EXPECT_TRUE(ws.openFile("/home/tester/-rf", "text/plain"));
  EXPECT_TRUE(ws.openFile("/home/tester/-rf", "text/plain").failure.empty());
}

TEST_F(SimWorldTest, ScreensSpeakThePlatformsBottomLeftCoordinates) {
  SimDisplay first;
  first.number = 1;
  first.uuid = "A";
  first.name = "Built-in";
  first.builtIn = true;
  first.frame = {0, 0, 1920, 1080};
  SimDisplay above;
  above.number = 5;
  above.name = "Above";
  above.frame = {0, -1440, 2560, 1440};
  int changes = 0;
  auto token = world.screens().observeScreenParameters([&] { ++changes; });
  world.changeDisplays({first, above});
  EXPECT_EQ(changes, 0);
  world.loop().runUntilIdle();
  EXPECT_EQ(changes, 1);

  auto screens = world.screens().screens().value();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(screens[1].frame, (Rect{0, 1080, 2560, 1440}));
  world.failingScreenReads = 1;
  EXPECT_FALSE(world.screens().screens());
  EXPECT_EQ(world.screens().screens(), screens);
  EXPECT_EQ(world.screens().displayUUID(1), "A");
  EXPECT_FALSE(world.screens().displayUUID(5));
  EXPECT_TRUE(world.screens().isBuiltIn(1));
  EXPECT_FALSE(world.screens().isBuiltIn(5));
}

TEST_F(SimWorldTest, TrustPromptShowsOnlyWhileNotTrusted) {
  EXPECT_TRUE(ax.isProcessTrustedWithPrompt());
  EXPECT_EQ(world.trustPromptsShown(), 0);
  world.trusted = false;
  EXPECT_FALSE(ax.isProcessTrusted());
  EXPECT_FALSE(ax.isProcessTrustedWithPrompt());
  EXPECT_EQ(world.trustPromptsShown(), 1);
}

}  // namespace
}  // namespace tarnhold::os
