/*
 * Checks how AXWindowController lists a process's windows against a simulated world: which windows
 * qualify, how identifiers are formed and kept, and how the element cache and the per-process
 * unfindable entries are filled, replaced and dropped. Each test builds processes and windows
 * through the WindowWorld fixture, calls windowsForPid, windowsForApp, pid, pids or isResponsive,
 * and then inspects the returned LiveWindow values, the cache, the counted simulator calls and the
 * log. Later listings are compared with earlier ones, so the order of calls within a test matters.
 */
#include "../../../core/tests/builders.h"
#include "window_world.h"

#include <algorithm>
#include <climits>

namespace tarnhold::app {
namespace {

using os::LogLevel;

struct ListingTest : WindowWorld {
  // Collects the keys of the controller's element cache; callers compare the result with a sorted
  // vector, so the comparison relies on elements() yielding identifiers in sorted order.
  std::vector<std::string> cachedIDs() const {
    std::vector<std::string> out;
    for (const auto& [id, element] : controller->elements()) out.push_back(id);
    return out;
  }
};

TEST_F(ListingTest, ListsStandardWindowsAndReplacesOnlyThatProcesssCacheEntries) {
  // The other process is listed first so that its cache entry exists before this process is
  // listed, and the final check can show it survived.
  const os::Pid other = process("org.example.Other");
  os::SimWindow& otherWindow = window(other, "Elsewhere");
  const os::Pid pid = process();
  os::SimWindow& notes = window(pid, "Notes", {10, 20, 800, 600});
  os::SimWindow& draft = window(pid, "Draft", {30.5, 40, 500, 400});
  draft.minimized = true;
  // Find (a dialog), Movie (full screen) and Broken (size unreadable) are the windows expected to
  // be left out; Secret stays listed with an empty title because only its title read fails.
  window(pid, "Find").subrole = "AXDialog";
  window(pid, "Movie").fullScreen = true;
  os::SimWindow& secret = window(pid, "Secret", {5, 6, 300, 200});
  secret.readErrors["AXTitle"] = os::AXError::noValue;
  window(pid, "Broken").readErrors["AXSize"] = os::AXError::cannotComplete;

  // Each expected LiveWindow reads: identifier, title, x, y, width, height, minimized, Desktop
  // index 1, and no size hints.
  ASSERT_EQ(controller->windowsForPid(other).size(), 1u);
  const std::vector<LiveWindow> first = controller->windowsForPid(pid);
  EXPECT_EQ(first, (std::vector<LiveWindow>{{idOf(notes), "Notes", 10, 20, 800, 600, false, 1, std::nullopt},
                                            {idOf(draft), "Draft", 30.5, 40, 500, 400, true, 1, std::nullopt},
                                            {idOf(secret), "", 5, 6, 300, 200, false, 1, std::nullopt}}));
  // Windows of the current Desktops that do not qualify are left out without a word.
  EXPECT_TRUE(log->records().empty());

  // The second listing keeps the identifiers of the windows that still exist, and the cache holds only
  // its own windows (and the other process's, untouched).
  world.closeWindow(draft);
  // Draft is closed, so this listing should return Notes and Secret in their earlier order under
  // their earlier identifiers, while Draft's cache entry disappears.
  const std::vector<LiveWindow> second = controller->windowsForPid(pid);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].id, first[0].id);
  EXPECT_EQ(second[1].id, first[2].id);
  std::vector<std::string> expected{idOf(otherWindow), idOf(notes), idOf(secret)};
  // Sorted because cachedIDs comes back in the cache's own key order, not in the order the windows
  // were made.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cachedIDs(), expected);
}

TEST_F(ListingTest, AnEndedProcessLeavesNothingCached) {
  // Palette on Desktop 2 is a floating window that the scan never finds, so listing this process
  // leaves an unfindable entry for it.
  useDesktops(2);
  const os::Pid kept = process("org.example.Other");
  os::SimWindow& other = window(kept, "Elsewhere");
  const os::Pid pid = process();
  window(pid, "Notes");
  windowOnDesktop(pid, "Palette", 2).subrole = "AXFloatingWindow";  // never found: an unfindable entry
  controller->windowsForPid(kept);
  controller->windowsForPid(pid);
  // Two cached elements: the other process's Elsewhere and this process's Notes.
  ASSERT_EQ(controller->elements().size(), 2u);
  ASSERT_EQ(controller->unfindable().count(pid), 1u);

  world.terminate(pid);
  // Terminating only queues the cleanup; the loop must run before the cache entry and the
  // unfindable entry for the ended process are gone.
  world.loop().runUntilIdle();
  EXPECT_EQ(cachedIDs(), std::vector<std::string>{idOf(other)});
  EXPECT_EQ(controller->unfindable().count(pid), 0u);
}

TEST_F(ListingTest, TheFirstEntryWithAWindowNumberDecidesForLaterOnes) {
  const os::Pid pid = process();
  // Both windows share window number 500; the copy b differs from a only in its title.
  os::SimWindow a;
  a.title = "First";
  a.number = 500;
  os::SimWindow b = a;
  b.title = "Second";
  world.addWindow(pid, a);
  world.addWindow(pid, b);
  std::vector<LiveWindow> windows = controller->windowsForPid(pid);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].title, "First");

  // A first entry that does not qualify still takes the number: neither is listed.
  world.windowTitled("First")->subrole = "AXDialog";
  // After First becomes a dialog it no longer qualifies, yet it still claims number 500, so Second
  // is not listed in its place and the listing is empty.
  EXPECT_TRUE(controller->windowsForPid(pid).empty());
}

// One way of making a process's window list unreadable, applied to a world after a first
// successful listing.
struct UnreadableCase {
  const char* name;
  std::function<void(os::SimWorld&, os::Pid)> breakIt;
};

TEST_F(ListingTest, AnUnreadableWindowListGivesNoWindowsAndDropsTheProcesssIdentifiers) {
  const std::vector<UnreadableCase> cases = {
      {"refused", [](os::SimWorld& w, os::Pid pid) { w.process(pid)->windowsError = os::AXError::failure; }},
      {"no permission", [](os::SimWorld& w, os::Pid) { w.trusted = false; }},
      {"not answering", [](os::SimWorld& w, os::Pid pid) { w.process(pid)->unansweredRequests = 1; }},
  };
  // Each case runs in its own SimWorld with its own Spaces and controller, so a broken world or
  // dropped identifiers from one case cannot reach the next; only the fixture's log is shared and
  // is cleared first.
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    os::SimWorld fresh;
    Spaces freshSpaces(fresh.accessibility(), fresh.windowServer(), fresh.clock(), fresh.loop());
    AXWindowController ctl(fresh.accessibility(), fresh.windowServer(), fresh.workspace(), fresh.clock(), fresh.loop(),
                           freshSpaces);
    log->clear();
    os::SimProcess p;
    p.bundleID = "org.example.Editor";
    const os::Pid pid = fresh.addProcess(p);
    os::SimWindow w;
    w.title = "Notes";
    const std::string id = idOf(fresh.addWindow(pid, w));
    // The first listing succeeds and caches Notes, so the drop that follows is observable.
    ASSERT_EQ(ctl.windowsForPid(pid).size(), 1u);

    c.breakIt(fresh, pid);
    EXPECT_TRUE(ctl.windowsForPid(pid).empty());
    // Trust is restored before apply and moveWindow, so their failure ("no element for") can only
    // come from the identifier having been dropped, not from missing permission.
    fresh.trusted = true;
    EXPECT_FALSE(applied(ctl, fresh, PlacementTarget{0, 0, 400, 300, false}, id));
    EXPECT_EQ(moved(ctl, fresh, id, 1, kDisplay), DesktopMoveResult::failed());
    EXPECT_EQ(messages("capture"), std::vector<std::string>{"pid " + std::to_string(pid) + ": window list unreadable"});
    EXPECT_TRUE(logged("restore", LogLevel::error, "apply: no element for " + id));
    EXPECT_TRUE(logged("restore", LogLevel::error, "moveWindow: no element for " + id));
    // Neither failed call reached the window: no attribute was written.
    EXPECT_TRUE(fresh.writes().empty());
  }
}

TEST_F(ListingTest, AnApplicationThatDoesNotAnswerCostsOneMessagingTimeoutPerRequest) {
  const os::Pid pid = process();
  window(pid, "Notes");
  // The process hangs on every request; INT_MAX unanswered requests keep it from answering for the
  // whole first part of the test.
  world.process(pid)->hangs = true;
  world.process(pid)->unansweredRequests = INT_MAX;

  const double start = world.clock().elapsed();
  EXPECT_TRUE(controller->windowsForPid(pid).empty());
  // One request, one timeout: the listing costs exactly 1.0 simulated second.
  EXPECT_DOUBLE_EQ(world.clock().elapsed() - start, 1.0);
  EXPECT_FALSE(controller->isResponsive(pid));
  // isResponsive makes its own request and costs a second timeout, bringing the total to 2.0
  // seconds.
  EXPECT_DOUBLE_EQ(world.clock().elapsed() - start, 2.0);

  // With no unanswered requests left, the same process answers again and its window is listed.
  world.process(pid)->unansweredRequests = 0;
  EXPECT_TRUE(controller->isResponsive(pid));
  EXPECT_EQ(controller->windowsForPid(pid).size(), 1u);
}

TEST_F(ListingTest, ResponsiveMeansAWindowListOrNoValue) {
  struct Case {
    const char* name;
    std::optional<os::AXError> windowsError;
    bool trusted;
    bool expected;
  };
  // Only an answered window list or a noValue error counts as responsive; cannotComplete, failure
  // and missing trust do not.
  const std::vector<Case> cases = {
      {"answers", std::nullopt, true, true},
      {"no value", os::AXError::noValue, true, true},
      {"cannot complete", os::AXError::cannotComplete, true, false},
      {"failure", os::AXError::failure, true, false},
      {"not trusted", std::nullopt, false, false},
  };
  const os::Pid pid = process();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.process(pid)->windowsError = c.windowsError;
    world.trusted = c.trusted;
    EXPECT_EQ(controller->isResponsive(pid), c.expected);
  }
  // Trust is restored so that only the terminated process decides the last answer; no case writes
  // to the log.
  world.trusted = true;
  world.terminate(pid);
  EXPECT_FALSE(controller->isResponsive(pid));
  EXPECT_TRUE(log->records().empty());
}

TEST_F(ListingTest, AnApplicationsWindowsAreThoseOfEachOfItsRunningProcesses) {
  const os::Pid ended = process();
  // The ended process stays in the workspace list, so pid must skip it rather than find nothing;
  // the anonymous process has no bundle identifier.
  world.terminate(ended, /*staysListed=*/true);
  os::SimProcess anonymous;
  world.addProcess(anonymous);
  const os::Pid running = process();
  const os::Pid second = process();  // one application, a second process (a terminal's second window)
  os::SimWindow& w = window(running, "Notes");
  os::SimWindow& other = window(second, "Other");

  // Both the member and the static form of pid resolve to the first running process of the bundle,
  // not to the ended one listed before it.
  EXPECT_EQ(controller->pid("org.example.Editor"), running);
  EXPECT_EQ(AXWindowController::pid(world.workspace(), "org.example.Editor"), running);
  EXPECT_EQ(controller->pids("org.example.Editor"), (std::vector<os::Pid>{running, second}));
  EXPECT_EQ(controller->pid("org.example.Missing"), std::nullopt);
  // An empty bundle identifier matches nothing, not even the anonymous process without one.
  EXPECT_EQ(controller->pid(""), std::nullopt);

  // Process after process, each window under its own process's identifier.
  std::vector<std::string> ids;
  for (const LiveWindow& live : controller->windowsForApp("org.example.Editor")) ids.push_back(live.id);
  EXPECT_EQ(ids, (std::vector<std::string>{idOf(w), idOf(other)}));
  // Calls are cleared so the count below shows that an unknown bundle identifier leads to no
  // Accessibility reads at all.
  world.clearCalls();
  EXPECT_TRUE(controller->windowsForApp("org.example.Missing").empty());
  EXPECT_EQ(world.countCalls("copyAttributeValue"), 0u);
  EXPECT_EQ(controller->elements().count(idOf(w)), 1u);
  EXPECT_EQ(controller->elements().count(idOf(other)), 1u);
}

TEST_F(ListingTest, AWindowsSizeHintsAreListedWithIt) {
  const os::Pid pid = process();
  // Terminal carries the shared terminal hints; Notes carries none, so its entry must have no
  // hints rather than a default.
  const SizeHints cells = testing::terminalHints();
  window(pid, "Terminal").sizeHints = cells;
  window(pid, "Notes");
  const std::vector<LiveWindow> windows = controller->windowsForPid(pid);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].sizeHints, cells);
  EXPECT_EQ(windows[1].sizeHints, std::nullopt);
}

TEST_F(ListingTest, WindowsWithoutANumberAreKnownByTheirElement) {
  useDesktops(2);
  // With the window-number call unavailable no element reports a number, so identifiers take the
  // "pid-element" form.
  world.getWindowAvailable = false;
  const os::Pid pid = process();
  os::SimWindow& notes = window(pid, "Notes");
  os::SimWindow& hidden = windowOnDesktop(pid, "Hidden", 2);

  const std::string expectedID = std::to_string(pid) + "-" + std::to_string(notes.element);
  // Listing twice shows that the element-form identifier stays the same from one listing to the
  // next.
  for (int listing = 0; listing < 2; ++listing) {
    const std::vector<LiveWindow> windows = controller->windowsForPid(pid);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].id, expectedID);
    EXPECT_EQ(windows[0].spaceIndex, std::nullopt);
  }
  // No element has a number, so every window the window server places on a Desktop looks missing; without
  // the private calls nothing is scanned (and the log says no scan ran), and the misses stay cached while the
  // window set stays the same.
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 0u);
  EXPECT_EQ(controller->unfindable().at(pid).missing, (std::set<os::WindowNumber>{*notes.number, *hidden.number}));
  const std::string p = "pid " + std::to_string(pid) + ": ";
  EXPECT_EQ(messages("capture"),
            (std::vector<std::string>{"private Accessibility window calls unavailable; other Desktops not scanned",
                                      p + "ax=1 server=2 onDesktops=2 missing=2 cachedUnfindable=0",
                                      p + "ax=1 server=2 onDesktops=2 missing=2 cachedUnfindable=2"}));
}

TEST_F(ListingTest, AWindowWithoutAServerNumberTakesTheElementFormBesideNumberedOnes) {
  // A window number of 0 counts as no number.
  const os::Pid pid = process();
  os::SimWindow& numbered = window(pid, "Numbered");
  os::SimWindow plain;
  plain.title = "Plain";
  plain.number = 0;
  os::SimWindow& unnumbered = world.addWindow(pid, plain);
  const std::vector<LiveWindow> windows = controller->windowsForPid(pid);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].id, idOf(numbered));
  // The numbered window gets Desktop index 1; the unnumbered one cannot be matched to a Desktop
  // and has none.
  EXPECT_EQ(windows[0].spaceIndex, 1);
  EXPECT_EQ(windows[1].id, std::to_string(pid) + "-" + std::to_string(unnumbered.element));
  EXPECT_EQ(windows[1].spaceIndex, std::nullopt);
}

TEST_F(ListingTest, WindowsOnOtherDesktopsAreFoundByTheScanAndMissesAreNotSearchedAgain) {
  useDesktops(2);
  const os::Pid pid = process();
  const std::string p = "pid " + std::to_string(pid) + ": ";
  os::SimWindow& notes = window(pid, "Notes");
  os::SimWindow& palette = windowOnDesktop(pid, "Palette", 2);
  // Notes is on the current Desktop and found in the Accessibility list; Palette is on Desktop 2
  // and must be looked for by the scan.
  palette.subrole = "AXFloatingWindow";  // the scan takes standard windows only: never found

  EXPECT_EQ(controller->windowsForPid(pid).size(), 1u);
  // A scan that finds nothing makes 1000 remote-token calls here; compare the count when the scan
  // finds what it wants.
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 1000u);
  EXPECT_EQ(messages("capture"),
            (std::vector<std::string>{p + "scanned for 1 window on other Desktops, found 0",
                                      p + "ax=1 server=2 onDesktops=2 missing=1 cachedUnfindable=0"}));
  // The entry pairs the window numbers it was taken against ({Notes, Palette}) with the ones that
  // stayed missing ({Palette}).
  EXPECT_EQ(controller->unfindable().at(pid),
            (AXWindowController::Unfindable{{*notes.number, *palette.number}, {*palette.number}}));

  // The same window set: the miss is remembered and nothing is scanned.
  log->clear();
  world.clearCalls();
  EXPECT_EQ(controller->windowsForPid(pid).size(), 1u);
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 0u);
  EXPECT_EQ(messages("capture"),
            std::vector<std::string>{p + "ax=1 server=2 onDesktops=2 missing=1 cachedUnfindable=1"});

  // A new window changes the set: everything wanted is searched again.
  os::SimWindow& draft = windowOnDesktop(pid, "Draft", 2, {50, 60, 700, 500});
  log->clear();
  const std::vector<LiveWindow> windows = controller->windowsForPid(pid);
  // Draft comes from the scan with Desktop index 2 and its own frame, listed after Notes.
  EXPECT_EQ(windows, (std::vector<LiveWindow>{{idOf(notes), "Notes", 100, 100, 800, 600, false, 1, std::nullopt},
                                              {idOf(draft), "Draft", 50, 60, 700, 500, false, 2, std::nullopt}}));
  EXPECT_EQ(messages("capture"),
            (std::vector<std::string>{p + "scanned for 2 windows on other Desktops, found 1",
                                      p + "ax=1 server=3 onDesktops=3 missing=2 cachedUnfindable=0",
                                      "listed 2 windows for pid " + std::to_string(pid) + ", 1 on other Desktops"}));
  // All listing lines are debug-level, including the summary of windows on other Desktops.
  for (const auto& r : log->records()) EXPECT_EQ(r.level, LogLevel::debug);
  // Only Palette is still missing, and Draft's element is now cached under its number-based
  // identifier.
  EXPECT_EQ(controller->unfindable().at(pid).missing, std::set<os::WindowNumber>{*palette.number});
  EXPECT_EQ(controller->elements().count(idOf(draft)), 1u);

  // Once the scan finds everything it wants, the entry goes.
  world.closeWindow(palette);
  world.clearCalls();
  EXPECT_EQ(controller->windowsForPid(pid).size(), 2u);
  EXPECT_EQ(controller->unfindable().count(pid), 0u);
  // The scan stopped at the element it wanted.
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), draft.element + 1);
}

TEST_F(ListingTest, OtherDesktopWindowsThatDoNotQualifyAreDroppedWithAReason) {
  useDesktops(2);
  const os::Pid pid = process();
  const std::string p = "pid " + std::to_string(pid) + ": ";
  window(pid, "Notes");
  windowOnDesktop(pid, "Group", 2).role = "AXGroup";
  windowOnDesktop(pid, "Movie", 2).fullScreen = true;
  windowOnDesktop(pid, "Broken", 2).readErrors["AXPosition"] = os::AXError::cannotComplete;
  // Of the four windows on Desktop 2 the scan finds all four, but only Draft qualifies; the others
  // are each logged with their reason.
  windowOnDesktop(pid, "Draft", 2);

  const std::vector<LiveWindow> windows = controller->windowsForPid(pid);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].title, "Draft");
  EXPECT_EQ(messages("capture"),
            (std::vector<std::string>{p + "scanned for 4 windows on other Desktops, found 4",
                                      p + "ax=1 server=5 onDesktops=5 missing=4 cachedUnfindable=0",
                                      p + "dropped other-Desktop window: role AXGroup subrole AXStandardWindow",
                                      p + "dropped other-Desktop window: full screen",
                                      p + "dropped other-Desktop window: no position or size",
                                      "listed 2 windows for pid " + std::to_string(pid) + ", 1 on other Desktops"}));
  // Role and subrole are texts of the default privacy: a shared log hides them.
  EXPECT_EQ(log->records()[2].redactedMessage(), p + "dropped other-Desktop window: role <private> subrole <private>");
}

// Without the remote-token call (as under X11, whose Accessibility list holds every Desktop's windows), nothing is
// said while no window is missing from the list; once one is, the log says once that no scan ran.
TEST_F(ListingTest, WithoutTheRemoteTokenCallTheLogSpeaksOnlyOfAScanThatWasWanted) {
  // Notes alone is found by the Accessibility list, so no window is missing and nothing is logged
  // over two listings.
  useDesktops(2);
  world.remoteTokenAvailable = false;
  const os::Pid pid = process();
  window(pid, "Notes");
  for (int listing = 0; listing < 2; ++listing) ASSERT_EQ(controller->windowsForPid(pid).size(), 1u);
  EXPECT_EQ(messages("capture"), std::vector<std::string>{});

  windowOnDesktop(pid, "Hidden", 2);
  // Hidden is now missing; the "not scanned" line appears once over both listings, while each
  // listing logs its own counts and the second one shows the miss cached.
  for (int listing = 0; listing < 2; ++listing) ASSERT_EQ(controller->windowsForPid(pid).size(), 1u);
  const std::string p = "pid " + std::to_string(pid) + ": ";
  EXPECT_EQ(messages("capture"),
            (std::vector<std::string>{"private Accessibility window calls unavailable; other Desktops not scanned",
                                      p + "ax=1 server=2 onDesktops=2 missing=1 cachedUnfindable=0",
                                      p + "ax=1 server=2 onDesktops=2 missing=1 cachedUnfindable=1"}));
}

TEST_F(ListingTest, WithoutTheDesktopCallsWindowsHaveNoDesktopNumberAndNothingIsScanned) {
  useDesktops(2);
  // Without the Desktop calls, windows get no Desktop index and no unfindable entry is made;
  // Hidden is simply not listed.
  world.desktopServerAvailable = false;
  const os::Pid pid = process();
  os::SimWindow& notes = window(pid, "Notes");
  windowOnDesktop(pid, "Hidden", 2);
  for (int listing = 0; listing < 2; ++listing) {
    EXPECT_EQ(controller->windowsForPid(pid),
              (std::vector<LiveWindow>{{idOf(notes), "Notes", 100, 100, 800, 600, false, std::nullopt, std::nullopt}}));
  }
  EXPECT_EQ(world.countCalls("createWithRemoteToken"), 0u);
  EXPECT_TRUE(controller->unfindable().empty());
  // The "Desktop info disabled" line is logged once, although the process is listed twice.
  EXPECT_EQ(messages("capture"), std::vector<std::string>{"Desktop calls unavailable; Desktop info disabled"});
}

}  // namespace
}  // namespace tarnhold::app
