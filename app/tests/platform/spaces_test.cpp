#include "window_world.h"

namespace tarnhold::app {
namespace {

using os::LogLevel;

struct SpacesTest : WindowWorld {
  os::SimDisplay display(const std::string& uuid, os::Rect frame, std::vector<os::ManagedSpace> entries) {
    os::SimDisplay d;
    d.uuid = uuid;
    d.name = uuid;
    d.frame = frame;
    d.spaces = std::move(entries);
    return d;
  }
  os::SimWindow& windowOn(os::Pid pid, std::vector<os::SpaceID> ids) {
    os::SimWindow w;
    w.spaces = std::move(ids);
    return world.addWindow(pid, w);
  }
  os::SimWindow& numbered(os::Pid pid, os::WindowNumber number, std::string subrole = "AXStandardWindow") {
    os::SimWindow w;
    w.number = number;
    w.subrole = std::move(subrole);
    return world.addWindow(pid, w);
  }
  std::vector<std::uint64_t> elementNumbers(const std::vector<os::Element>& elements) {
    std::vector<std::uint64_t> out;
    for (const auto& e : elements) out.push_back(e.id);
    return out;
  }
  std::string notConfirmed(os::WindowNumber n, os::SpaceID id, std::int64_t answer = 0) {
    return "window " + std::to_string(n) + " not on Desktop id " + std::to_string(id) +
           " after 1.000000s (perform returned " + std::to_string(answer) + ")";
  }
  static constexpr const char* kStopped =
      "desktop moves stopped for this session after 2 timeouts; showing the Desktops notice instead";
};

TEST_F(SpacesTest, NumbersEachDisplaysOrdinaryDesktopsAndPlacesOnlyWindowsOnExactlyOne) {
  world.setDisplays({display("LEFT", {0, 0, 1920, 1080}, {{0, 11}, {4, 12}, {0, 13}}),
                     display("RIGHT", {1920, 0, 1920, 1080}, {{0, 21}, {0, 22}})});
  const os::Pid pid = process();
  const os::WindowNumber first = *windowOn(pid, {11}).number;
  const os::WindowNumber fullScreenSpace = *windowOn(pid, {12}).number;
  const os::WindowNumber second = *windowOn(pid, {13}).number;
  const os::WindowNumber both = *windowOn(pid, {11, 13}).number;
  const os::WindowNumber right1 = *windowOn(pid, {21}).number;
  const os::WindowNumber right2 = *windowOn(pid, {22}).number;

  const auto indices = spaces.spaceIndices({first, fullScreenSpace, second, both, right1, right2, 9999});
  EXPECT_EQ(indices, (std::map<os::WindowNumber, std::int64_t>{{first, 1}, {second, 2}, {right1, 1}, {right2, 2}}));
  for (const auto& c : world.callsTo("copySpacesForWindows")) EXPECT_EQ(c.detail, "mask 7");

  world.clearCalls();
  EXPECT_TRUE(spaces.spaceIndices({}).empty());
  EXPECT_TRUE(world.calls().empty());

  // Desktop 2 of the left display is its third entry.
  EXPECT_EQ(moved(spaces, world, first, 2, "LEFT"), DesktopMoveResult::moved());
  EXPECT_EQ(world.callsTo("perform").at(0).detail, "space 13");
  EXPECT_EQ(world.windowByNumber(first)->spaces, std::vector<os::SpaceID>{13});
}

TEST_F(SpacesTest, MoveAnswersPerDesktopNumberAndDisplay) {
  struct Case {
    const char* name;
    std::int64_t desktop;
    std::string display;
    DesktopMoveResult expected;
    std::size_t performs;
  };
  const std::vector<Case> cases = {
      {"to the other Desktop", 2, kDisplay, DesktopMoveResult::moved(), 1},
      {"already there", 1, kDisplay, DesktopMoveResult::alreadyThere(), 0},
      {"a Desktop the display lacks", 3, kDisplay, DesktopMoveResult::desktopMissing(2), 0},
      {"Desktop 0", 0, kDisplay, DesktopMoveResult::failed(), 0},
      {"a negative Desktop", -1, kDisplay, DesktopMoveResult::failed(), 0},
      // With a single display, that display's Desktops are meant whatever its name.
      {"another name, one display", 2, "RENAMED", DesktopMoveResult::moved(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useDesktops(2);
    const os::Pid pid = process();
    const os::WindowNumber n = *window(pid, "Notes").number;
    world.clearCalls();
    EXPECT_EQ(moved(spaces, world, n, c.desktop, c.display), c.expected);
    EXPECT_EQ(world.countCalls("perform"), c.performs);
    EXPECT_EQ(spaces.consecutiveMoveTimeouts(), 0);
  }
  EXPECT_TRUE(log->records().empty());
}

TEST_F(SpacesTest, AnUnknownDisplayAmongSeveralOrNoDisplaysAtAllFails) {
  world.setDisplays(
      {display("LEFT", {0, 0, 1920, 1080}, {{0, 11}}), display("RIGHT", {1920, 0, 1920, 1080}, {{0, 21}})});
  const os::Pid pid = process();
  const os::WindowNumber n = *windowOn(pid, {11}).number;
  EXPECT_EQ(moved(spaces, world, n, 1, "RIGHT"), DesktopMoveResult::moved());
  EXPECT_EQ(moved(spaces, world, n, 1, "GONE"), DesktopMoveResult::failed());
  world.setDisplays({});
  EXPECT_EQ(moved(spaces, world, n, 1, "LEFT"), DesktopMoveResult::failed());
  EXPECT_EQ(messages("restore"),
            (std::vector<std::string>{"no Desktop list for display GONE", "no Desktop list for display LEFT"}));
  EXPECT_EQ(world.countCalls("perform"), 1u);
}

TEST_F(SpacesTest, AMoveCountsOnlyOnceTheWindowServerShowsItWithinOneSecond) {
  struct Case {
    std::optional<double> takes;
    DesktopMoveResult expected;
    double waited;  // virtual seconds spent confirming
  };
  const std::vector<Case> cases = {
      {0.0, DesktopMoveResult::moved(), 0.0},  {0.05, DesktopMoveResult::moved(), 0.05},
      {1.0, DesktopMoveResult::moved(), 1.0},  // seen by the last check at the deadline
      {1.2, DesktopMoveResult::failed(), 1.0}, {std::nullopt, DesktopMoveResult::failed(), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takes.value_or(-1));
    os::SimWorld fresh;
    Spaces s(fresh.accessibility(), fresh.windowServer(), fresh.clock(), fresh.loop());
    os::SimDisplay d = fresh.displays().front();
    d.desktops = 2;
    d.spaces.clear();
    d.current.reset();
    fresh.setDisplays({d});
    fresh.moveTakesSeconds = c.takes;
    os::SimProcess p;
    const os::Pid pid = fresh.addProcess(p);
    os::SimWindow w;
    const os::WindowNumber n = *fresh.addWindow(pid, w).number;
    const double start = fresh.clock().elapsed();
    EXPECT_EQ(moved(s, fresh, n, 2, kDisplay), c.expected);
    EXPECT_NEAR(fresh.clock().elapsed() - start, c.waited, 0.0100001);
  }
}

TEST_F(SpacesTest, TwoUnconfirmedMovesInARowSwitchMovesOffForGood) {
  useDesktops(2);
  world.performAnswer = -3;
  const os::Pid pid = process();
  const os::WindowNumber n = *window(pid, "Notes").number;
  const os::SpaceID second = desktopID(2);

  // Unconfirmed, confirmed, unconfirmed: the confirmed move set the count back.
  world.moveTakesSeconds.reset();
  EXPECT_EQ(moved(spaces, world, n, 2, kDisplay), DesktopMoveResult::failed());
  world.moveTakesSeconds = 0.05;
  EXPECT_EQ(moved(spaces, world, n, 2, kDisplay), DesktopMoveResult::moved());
  world.moveTakesSeconds.reset();
  EXPECT_EQ(moved(spaces, world, n, 1, kDisplay), DesktopMoveResult::failed());
  EXPECT_EQ(spaces.consecutiveMoveTimeouts(), 1);
  EXPECT_FALSE(spaces.movesDisabled());

  // Moves that need nothing, or fail before they start, count neither way.
  EXPECT_EQ(moved(spaces, world, n, 2, kDisplay), DesktopMoveResult::alreadyThere());
  world.moveOperationFails = true;
  EXPECT_EQ(moved(spaces, world, n, 1, kDisplay), DesktopMoveResult::failed());
  world.moveOperationFails = false;
  EXPECT_EQ(spaces.consecutiveMoveTimeouts(), 1);

  // The second unconfirmed move in a row switches moving off.
  EXPECT_EQ(moved(spaces, world, n, 1, kDisplay), DesktopMoveResult::failed());
  EXPECT_TRUE(spaces.movesDisabled());
  EXPECT_EQ(messages("restore"),
            (std::vector<std::string>{notConfirmed(n, second, -3), notConfirmed(n, desktopID(1), -3),
                                      "could not create Desktop move operation for window " + std::to_string(n),
                                      notConfirmed(n, desktopID(1), -3), kStopped}));
  for (const auto& r : log->records()) EXPECT_EQ(r.level, LogLevel::info);

  // From now on every move is unsupported at once, even one that would work.
  world.moveTakesSeconds = 0;
  world.clearCalls();
  const double before = world.clock().elapsed();
  EXPECT_EQ(moved(spaces, world, n, 1, kDisplay), DesktopMoveResult::unsupported());
  EXPECT_TRUE(world.calls().empty());
  EXPECT_EQ(world.clock().elapsed(), before);
  EXPECT_EQ(log->records().size(), 5u);
}

TEST_F(SpacesTest, AMissingMoverIsLoggedOnceWithItsReason) {
  struct Case {
    os::MoverUnavailable reason;
    std::string line;
  };
  const std::vector<Case> cases = {
      {os::MoverUnavailable::performFunctionMissing, "Desktop move call not found; moving between Desktops disabled"},
      {os::MoverUnavailable::moveClassMissing, "Desktop mover unavailable; moving between Desktops disabled"},
      {os::MoverUnavailable::initializerSignatureChanged,
       "Desktop mover changed its interface; moving between Desktops disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log->clear();
    os::SimWorld fresh;
    fresh.moverUnavailable = c.reason;
    Spaces s(fresh.accessibility(), fresh.windowServer(), fresh.clock(), fresh.loop());
    os::SimProcess p;
    os::SimWindow w;
    const os::WindowNumber n = *fresh.addWindow(fresh.addProcess(p), w).number;
    EXPECT_EQ(moved(s, fresh, n, 1, kDisplay), DesktopMoveResult::unsupported());
    EXPECT_EQ(moved(s, fresh, n, 1, kDisplay), DesktopMoveResult::unsupported());
    EXPECT_EQ(log->messages("restore"), std::vector<std::string>{c.line});
    // Desktop numbers do not need the mover.
    EXPECT_EQ(s.spaceIndices({n}).at(n), 1);
  }
}

TEST_F(SpacesTest, WithoutTheDesktopCallsOnlyTheWindowNumberRemains) {
  world.desktopServerAvailable = false;
  useDesktops(2);
  const os::Pid pid = process();
  os::SimWindow& w = window(pid, "Notes");
  EXPECT_EQ(spaces.windowNumber(world.elementOf(w)), *w.number);
  EXPECT_TRUE(spaces.spaceIndices({*w.number}).empty());
  EXPECT_TRUE(spaces.windowElementsOnAllDesktops(pid, std::nullopt, 1.0f).empty());
  EXPECT_EQ(moved(spaces, world, *w.number, 2, kDisplay), DesktopMoveResult::unsupported());
  EXPECT_EQ(messages("capture"), std::vector<std::string>{"Desktop calls unavailable; Desktop info disabled"});
  EXPECT_TRUE(messages("restore").empty());
}

TEST_F(SpacesTest, AMissingDesktopServerIsLookedUpAgainAtMostOnceASecondAndKeptOnceFound) {
  world.desktopServerAvailable = false;
  useDesktops(2);
  const os::Pid pid = process();
  const os::WindowNumber n = *window(pid, "Notes").number;
  EXPECT_TRUE(spaces.spaceIndices({n}).empty());
  EXPECT_EQ(world.desktopServerLookups(), 1);

  // The window manager starts after the program: within the second nothing is looked up, after it the
  // server is found.
  world.desktopServerAvailable = true;
  world.loop().runFor(0.5);
  EXPECT_TRUE(spaces.spaceIndices({n}).empty());
  EXPECT_EQ(moved(spaces, world, n, 2, kDisplay), DesktopMoveResult::unsupported());
  EXPECT_EQ(world.desktopServerLookups(), 1);
  world.loop().runFor(0.5);
  EXPECT_EQ(spaces.spaceIndices({n}), (std::map<os::WindowNumber, std::int64_t>{{n, 1}}));
  EXPECT_EQ(world.desktopServerLookups(), 2);

  // Found: kept for good, also while the window manager restarts.
  world.desktopServerAvailable = false;
  world.loop().runFor(5);
  EXPECT_EQ(moved(spaces, world, n, 2, kDisplay), DesktopMoveResult::moved());
  EXPECT_EQ(spaces.spaceIndices({n}), (std::map<os::WindowNumber, std::int64_t>{{n, 2}}));
  EXPECT_EQ(world.desktopServerLookups(), 2);
  EXPECT_EQ(messages("capture"), (std::vector<std::string>{"Desktop calls unavailable; Desktop info disabled",
                                                           "Desktop calls found; Desktop info enabled"}));
}

TEST_F(SpacesTest, EachPrivateElementCallSwitchesOffOnlyWhatNeedsIt) {
  const os::Pid pid = process();
  os::SimWindow& w = window(pid, "Notes");
  world.remoteTokenAvailable = false;
  EXPECT_EQ(spaces.windowNumber(world.elementOf(w)), *w.number);
  EXPECT_TRUE(spaces.windowElementsOnAllDesktops(pid, std::nullopt, 1.0f).empty());
  EXPECT_EQ(spaces.spaceIndices({*w.number}).at(*w.number), 1);
  EXPECT_EQ(messages("capture"),
            std::vector<std::string>{"private Accessibility window calls unavailable; other Desktops not scanned"});

  os::SimWorld fresh;
  fresh.getWindowAvailable = false;
  Spaces s(fresh.accessibility(), fresh.windowServer(), fresh.clock(), fresh.loop());
  os::SimProcess p;
  os::SimWindow plain;
  const os::Pid other = fresh.addProcess(p);
  EXPECT_EQ(s.windowNumber(fresh.elementOf(fresh.addWindow(other, plain))), std::nullopt);
  EXPECT_TRUE(s.windowElementsOnAllDesktops(other, std::nullopt, 1.0f).empty());
}

TEST_F(SpacesTest, TheScanCollectsStandardWindowsUntilTheApplicationStopsAnswering) {
  const os::Pid pid = process();
  for (int i = 1; i <= 8; ++i) numbered(pid, 0, i == 3 ? "AXDialog" : "AXStandardWindow");
  world.windowsOf(pid)[6]->readErrors["AXSubrole"] = os::AXError::cannotComplete;  // element 7

  const auto found = spaces.windowElementsOnAllDesktops(pid, std::nullopt, 1.0f);
  EXPECT_EQ(elementNumbers(found), (std::vector<std::uint64_t>{1, 2, 4, 5, 6}));
  for (const auto& e : found) EXPECT_EQ(e.messagingTimeout, 1.0f);
  EXPECT_EQ(messages("capture"), std::vector<std::string>{"remote window scan for pid " + std::to_string(pid) +
                                                          " stopped: app did not answer at element 7"});
}

TEST_F(SpacesTest, TheScanStopsOnceEveryWantedWindowWasSeen) {
  const os::Pid pid = process();
  numbered(pid, 5);
  numbered(pid, 10);
  numbered(pid, 7);
  numbered(pid, 11);
  numbered(pid, 12);

  EXPECT_EQ(elementNumbers(spaces.windowElementsOnAllDesktops(pid, std::set<os::WindowNumber>{10, 11}, 1.0f)),
            (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 5u);  // element numbers 0 to 4

  // An empty set: the first standard window with a number ends it.
  world.clearCalls();
  EXPECT_EQ(elementNumbers(spaces.windowElementsOnAllDesktops(pid, std::set<os::WindowNumber>{}, 1.0f)),
            std::vector<std::uint64_t>{1});
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 2u);

  // No set: every element number is tried.
  world.clearCalls();
  EXPECT_EQ(spaces.windowElementsOnAllDesktops(pid, std::nullopt, 1.0f).size(), 5u);
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 1000u);
  EXPECT_TRUE(log->records().empty());
}

TEST_F(SpacesTest, TheScanStopsAtItsTimeLimitAndWaitsForEachElementAtMostItsTimeout) {
  const os::Pid pid = process();
  numbered(pid, 5);
  world.process(pid)->requestSeconds = 0.1;
  EXPECT_EQ(spaces.windowElementsOnAllDesktops(pid, std::nullopt, 1.0f).size(), 1u);
  EXPECT_EQ(messages("capture"), std::vector<std::string>{"remote window scan for pid " + std::to_string(pid) +
                                                          " stopped: time limit of 0.500000s reached at element 5"});

  // An application that does not answer holds each request for the timeout given.
  log->clear();
  world.process(pid)->requestSeconds = 0;
  world.process(pid)->hangs = true;
  world.process(pid)->unansweredRequests = 1;
  const double start = world.clock().elapsed();
  EXPECT_TRUE(spaces.windowElementsOnAllDesktops(pid, std::nullopt, 0.25f).empty());
  EXPECT_DOUBLE_EQ(world.clock().elapsed() - start, 0.25);
  EXPECT_EQ(messages("capture"), std::vector<std::string>{"remote window scan for pid " + std::to_string(pid) +
                                                          " stopped: app did not answer at element 0"});
}

}  // namespace
}  // namespace tarnhold::app
