/*
 * Tests RestoreSession, which matches one application's live windows to saved slots and places
 * them through a WindowControlling controller. It may then move a placed window to its saved
 * Desktop, and it reports each step as an Event ending with one Finished. A session lists the
 * windows and runs a pass on start, and runs a settle pass 0.3 s after the last windowsChanged.
 * When its watch period is above zero, a final pass ends the watch; a period of zero or less makes
 * start a single pass. FakeWindowController answers inside each call or waits until the test
 * releases the answer, and FakeScheduler runs scheduled blocks as the test advances its time.
 */
#include "tarnhold/restore_session.h"

#include "builders.h"
#include "fake_scheduler.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace tarnhold {
namespace {

using testing::display;
using testing::FakeScheduler;
using testing::slot;
using testing::window;
using Event = RestoreSession::Event;
using Events = std::vector<Event>;

// Every listing is checked against this bundle id.
const std::string kBundleID = "org.example.Mail";
// Two 1920 x 1080 displays side by side; D2 starts at x 1920.
const std::vector<DisplayInfo> kDisplays = {display("D1", 0, 0, 1920, 1080), display("D2", 1920, 0, 1920, 1080)};

// Answers from a script; a successful apply moves the window, like a real window system. Answers come inside
// the call, or, with `answerLater`, when the test releases them (a window manager that takes its time).
class FakeWindowController : public WindowControlling {
 public:
  // One recorded moveWindow call.
  struct Move {
    std::string windowID;
    std::int64_t desktop;
    std::string displayUUID;
    friend bool operator==(const Move&, const Move&) = default;
  };

  // What windowsForApp returns; apply rewrites these frames, so the next listing finds a placed
  // window in place.
  std::vector<LiveWindow> windows;
  std::set<std::string> failing;  // apply answers false for these
  // The single answer every moveWindow call gets.
  DesktopMoveResult moveResult = DesktopMoveResult::alreadyThere();
  int listings = 0;
  // Window ids in the order apply was called, including ones that fail.
  std::vector<std::string> applied;
  std::vector<Move> moves;
  std::function<void()> onListing;
  std::function<void()> onApply;  // a placement that takes time
  // When true, answers wait in unanswered until answerNext gives them.
  bool answerLater = false;
  // Answers not given yet, in the order asked; and how many operations were cancelled.
  std::vector<std::function<void()>> unanswered;
  int cancelled = 0;

  // Counts listings and runs onListing before returning the windows.
  std::vector<LiveWindow> windowsForApp(const std::string& bundleID) override {
    EXPECT_EQ(bundleID, kBundleID);
    ++listings;
    if (onListing) onListing();
    return windows;
  }

  // The id is recorded and onApply runs before any answer. The answer is false for ids in failing;
  // otherwise it copies the target's frame and minimized state onto each window with that id and
  // reports true.
  std::shared_ptr<ScheduledTask> apply(const PlacementTarget& target, const std::string& windowID,
                                       ApplyCompletion completion) override {
    applied.push_back(windowID);
    if (onApply) onApply();
    return answer([this, target, windowID, completion] {
      if (failing.contains(windowID)) return completion(false);
      for (LiveWindow& w : windows) {
        if (w.id != windowID) continue;
        w.x = target.x;
        w.y = target.y;
        w.width = target.width;
        w.height = target.height;
        w.minimized = target.minimized;
      }
      completion(true);
    });
  }

  // Records the move and answers with moveResult; the window's frame is left alone.
  std::shared_ptr<ScheduledTask> moveWindow(const std::string& windowID, std::int64_t desktop,
                                            const std::string& displayUUID, MoveCompletion completion) override {
    moves.push_back({windowID, desktop, displayUUID});
    return answer([this, completion] { completion(moveResult); });
  }

  // Gives the first answer not given yet; false when there is none.
  bool answerNext() {
    // Answers are given first in, first out.
    if (unanswered.empty()) return false;
    auto next = std::move(unanswered.front());
    unanswered.erase(unanswered.begin());
    next();
    return true;
  }

 private:
  // The task handed back for a waiting answer. done is set by whichever comes first, the answer or
  // cancel, so a cancel is counted once and only if the answer had not been given.
  struct Pending : ScheduledTask {
    FakeWindowController* owner = nullptr;
    bool done = false;
    void cancel() override {
      if (!std::exchange(done, true)) ++owner->cancelled;
    }
  };
  // Without answerLater the answer runs inside the call and the session receives a null task.
  std::shared_ptr<ScheduledTask> answer(std::function<void()> give) {
    if (!answerLater) {
      give();
      return nullptr;
    }
    auto pending = std::make_shared<Pending>();
    pending->owner = this;
    // The queued answer checks done too, so after a cancel it gives nothing.
    unanswered.push_back([pending, give] {
      if (!std::exchange(pending->done, true)) give();
    });
    return pending;
  }
};

// Leaves Desktop moves to the interface's default.
class PlacingOnlyController : public WindowControlling {
 public:
  std::vector<LiveWindow> windows;
  // Returns the windows whatever the bundle id.
  std::vector<LiveWindow> windowsForApp(const std::string&) override { return windows; }
  std::shared_ptr<ScheduledTask> apply(const PlacementTarget&, const std::string&,
                                       ApplyCompletion completion) override {
    // Every apply succeeds inside the call without moving any window.
    completion(true);
    return nullptr;
  }
};

// Tests compare events as RestoreSession::describe text.
std::vector<std::string> described(const Events& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(RestoreSession::describe(e));
  return out;
}

// A Placed event for the given window and slot index.
RestoreSession::Placed placed(std::string id, std::int64_t slot) {
  return {std::move(id), slot};
}
RestoreSession::Finished finished(std::string_view reason) {
  return {std::string(reason)};
}

class RestoreSessionTest : public ::testing::Test {
 protected:
  // Builds the session on the fixture's current controller and scheduler, with a 0.3 s settle
  // delay and a handler that appends to events; tests that swap either must do so first.
  std::shared_ptr<RestoreSession> makeSession(std::vector<WindowSlot> slots, double watchSeconds = 60,
                                              std::vector<DisplayInfo> displays = kDisplays, DisplayMap map = {}) {
    session = RestoreSession::make(kBundleID, std::move(slots), std::move(displays), std::move(map), controller,
                                   scheduler, watchSeconds, 0.3, [this](const Event& e) { events.push_back(e); });
    return session;
  }

  // The events raised since the last call.
  std::vector<std::string> take() {
    // Clearing the list lets each check look only at what the last step raised.
    auto out = described(events);
    events.clear();
    return out;
  }

  std::shared_ptr<FakeWindowController> controller = std::make_shared<FakeWindowController>();
  std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
  std::shared_ptr<RestoreSession> session;
  Events events;
};

TEST_F(RestoreSessionTest, UntitledWindowsWaitUntilEveryOneHasAFreeUnnamedSlot) {
  struct Case {
    const char* name;
    int untitled;
    Events atStart;
    Events afterWindowEvent;
    Events atWatchEnd;
  };
  // Slot 0 is Inbox, and slots 1 and 2 are unnamed. One untitled window meets two free unnamed
  // slots and is placed at once; the empty slot 2 keeps the session watching until it expires. Two
  // windows fill every slot at start. Three outnumber the two free unnamed slots, so none is
  // placed until the watch ends; then u1 and u2 take slots 1 and 2 in order and u3 is left out.
  const Case cases[] = {
      {"one untitled window: placed at once",
       1,
       {placed("inbox", 0), placed("u1", 1)},
       {},
       {finished(RestoreSession::watchExpired)}},
      {"two untitled windows for two free slots: placed at once",
       2,
       {placed("inbox", 0), placed("u1", 1), placed("u2", 2), finished(RestoreSession::allSlotsFilled)},
       {},
       {}},
      {"three untitled windows for two free slots: they wait until the watch ends",
       3,
       {placed("inbox", 0)},
       {},
       {placed("u1", 1), placed("u2", 2), finished(RestoreSession::allSlotsFilled)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh controller and scheduler per case, so no block of the last case's session runs here.
    controller = std::make_shared<FakeWindowController>();
    scheduler = std::make_shared<FakeScheduler>();
    controller->windows = {window("inbox", "Inbox", 500, 500, 800, 600)};
    for (int i = 1; i <= c.untitled; ++i) {
      controller->windows.push_back(window("u" + std::to_string(i), "", 600, 600, 400, 300));
    }
    makeSession(
        {slot("Inbox", "D1", 0, 0, 800, 600), slot("", "D1", 100, 100, 400, 300), slot("", "D2", 100, 100, 400, 300)})
        ->start();
    EXPECT_EQ(take(), described(c.atStart));
    session->windowsChanged();
    // The settle pass runs 0.3 s after windowsChanged.
    scheduler->advance(0.3);
    EXPECT_EQ(take(), described(c.afterWindowEvent));
    // Reaches the watch end 60 s after start.
    scheduler->advance(60);
    EXPECT_EQ(take(), described(c.atWatchEnd));
  }
}

TEST_F(RestoreSessionTest, TitledWindowMayTakeAnUnnamedSlotBySize) {
  struct Case {
    const char* name;
    int untitled;
    Events atStart;
  };
  // Slot 2 is 1000 x 700. No slot has the title Compose, so its 410 x 300 window takes unnamed
  // slot 1 (400 x 300) rather than slot 2. That leaves one free unnamed slot: enough for one
  // untitled window, too few for two, which both wait.
  const Case cases[] = {
      {"leaves one free unnamed slot for one untitled window", 1, {placed("compose", 1), placed("u1", 2)}},
      {"one free unnamed slot is too few for two", 2, {placed("compose", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller = std::make_shared<FakeWindowController>();
    controller->windows = {window("compose", "Compose", 700, 700, 410, 300)};
    for (int i = 1; i <= c.untitled; ++i) {
      controller->windows.push_back(window("u" + std::to_string(i), "", 600, 600, 1000, 700));
    }
    makeSession(
        {slot("Inbox", "D1", 0, 0, 800, 600), slot("", "D1", 100, 100, 400, 300), slot("", "D1", 200, 200, 1000, 700)})
        ->start();
    EXPECT_EQ(take(), described(c.atStart));
    // The Inbox slot stays empty, so the session would watch; cancelling ends it, and take()
    // discards the Finished event.
    session->cancel();
    take();
  }
}

TEST_F(RestoreSessionTest, WindowInPlaceIsNotWrittenButStillGetsItsDesktop) {
  // Slot 0 sits at (100, 100) on D1, and the window is half a point off, within the tolerance, so
  // it is not written. Its Desktop 1 differs from the slot's 2, so the move is still asked for,
  // naming the slot's display.
  controller->windows = {window("w", "Inbox", 100.5, 99.5, 800, 600, 1)};
  controller->moveResult = DesktopMoveResult::moved();
  makeSession({slot("Inbox", "D1", 100, 100, 800, 600, 2)})->start();
  EXPECT_EQ(take(), described({RestoreSession::AlreadyInPlace{"w", 0}, RestoreSession::MovedToDesktop{"w", 0, 2},
                               finished(RestoreSession::allSlotsFilled)}));
  EXPECT_TRUE(controller->applied.empty());
  EXPECT_EQ(controller->moves, (std::vector<FakeWindowController::Move>{{"w", 2, "D1"}}));
}

TEST_F(RestoreSessionTest, WindowAtTheSizeItsHintsAllowIsInPlace) {
  // 800 x 600 is taken as 798 x 588.
  controller->windows = {testing::withTerminalHints(window("w", "term", 100, 100, 798, 588))};
  makeSession({slot("term", "D1", 100, 100, 800, 600)}, 0)->start();
  EXPECT_EQ(take(), described({RestoreSession::AlreadyInPlace{"w", 0}, finished(RestoreSession::allSlotsFilled)}));
  EXPECT_TRUE(controller->applied.empty());
}

TEST_F(RestoreSessionTest, TakenSlotsAreNeverFilledAndCountAsFilled) {
  // The window would take slot 0 by its title; that slot is taken, so it takes the free one by size.
  controller->windows = {window("w", "Inbox", 500, 500, 700, 500)};
  // The trailing SlotIndexSet marks slot 0 as taken.
  session = RestoreSession::make(
      kBundleID, {slot("Inbox", "D1", 0, 0, 800, 600), slot("Drafts", "D1", 900, 0, 700, 500)}, kDisplays, {},
      controller, scheduler, 60, 0.3, [this](const Event& e) { events.push_back(e); }, SlotIndexSet{0});
  session->start();
  // With slot 1 filled and slot 0 taken every slot counts as filled, though slot 0 never got a
  // window.
  EXPECT_EQ(take(), described({placed("w", 1), finished(RestoreSession::allSlotsFilled)}));

  // Every slot taken: nothing is placed, and the session is over at once.
  controller = std::make_shared<FakeWindowController>();
  controller->windows = {window("w", "Inbox", 500, 500, 700, 500)};
  session = RestoreSession::make(
      kBundleID, {slot("Inbox", "D1", 0, 0, 800, 600)}, kDisplays, {}, controller, scheduler, 60, 0.3,
      [this](const Event& e) { events.push_back(e); }, SlotIndexSet{0});
  session->start();
  EXPECT_EQ(take(), described({finished(RestoreSession::allSlotsFilled)}));
  EXPECT_TRUE(controller->applied.empty());
}

TEST_F(RestoreSessionTest, FailedApplyLeavesWindowAndSlotForTheNextPass) {
  // Notes has no window, so the session keeps watching after the failure.
  controller->windows = {window("w", "Inbox", 500, 500, 800, 600, 1)};
  controller->failing = {"w"};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600, 2), slot("Notes", "D1", 0, 0, 400, 300)})->start();
  EXPECT_EQ(take(), described({RestoreSession::Failed{"w", 0}}));
  EXPECT_TRUE(controller->moves.empty());  // no Desktop step for a window that was not placed
  EXPECT_TRUE(session->placedWindowIDs().empty());
  EXPECT_TRUE(session->usedSlotIndices().empty());

  controller->failing.clear();
  session->windowsChanged();
  scheduler->advance(0.3);
  // The retry places w. Its Desktop differs from slot 0's, but the default answer alreadyThere
  // raises no event.
  EXPECT_EQ(take(), described({placed("w", 0)}));
  EXPECT_EQ(session->placedWindowIDs(), WindowIDSet{"w"});
  EXPECT_EQ(session->usedSlotIndices(), SlotIndexSet{0});
  // Both passes called apply for w.
  EXPECT_EQ(controller->applied, (std::vector<std::string>{"w", "w"}));
}

TEST_F(RestoreSessionTest, ASlotThatCannotDescribeAWindowTakesNoWindow) {
  // The titled window would match the broken slot first; it goes to the sound one instead, and the session
  // finishes once that is filled.
  controller->windows = {window("w", "Inbox", 500, 500, 800, 600)};
  makeSession({slot("Inbox", "D1", 5000, 5000, -10, -17), slot("", "D1", 100, 100, 800, 600)})->start();
  // The broken slot never takes a window and counts toward filled, so filling slot 1 ends the
  // session. w lands at the slot's offsets from D1 at the origin.
  EXPECT_EQ(take(), described({placed("w", 1), finished(RestoreSession::allSlotsFilled)}));
  EXPECT_EQ(controller->windows[0].x, 100);
  EXPECT_EQ(controller->windows[0].width, 800);

  // Only broken slots: nothing is moved.
  controller->windows = {window("w", "Inbox", 500, 500, 800, 600)};
  controller->applied.clear();
  // A NaN offset is broken too, so the only slot needs nothing and the session ends at start.
  makeSession({slot("Inbox", "D1", std::numeric_limits<double>::quiet_NaN(), 0, 800, 600)})->start();
  EXPECT_EQ(take(), described({finished(RestoreSession::allSlotsFilled)}));
  EXPECT_TRUE(controller->applied.empty());
}

TEST_F(RestoreSessionTest, SinglePassDoesNotRetryAFailedApply) {
  controller->windows = {window("w", "Inbox", 500, 500, 800, 600)};
  controller->failing = {"w"};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600)}, 0)->start();
  EXPECT_EQ(take(), described({RestoreSession::Failed{"w", 0}, finished(RestoreSession::singlePass)}));
  // Nothing is left scheduled after a single pass.
  EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(RestoreSessionTest, DesktopStepOutcomes) {
  struct Case {
    const char* name;
    DesktopMoveResult result;
    LiveWindow window;
    Events desktopEvents;  // between placed and finished
  };
  // Every case asks to move w to Desktop 3 on D1; the events depend on the answer.
  // desktopMissing(2) passes its 2 on as available. failed and unsupported report OtherSpace with
  // saved 3 and the listed Desktop 1. They report nothing when that Desktop is unknown or already
  // 3, or when the window's centre (2900, 800) lay on D2.
  const Case cases[] = {
      {"moved",
       DesktopMoveResult::moved(),
       window("w", "Inbox", 500, 500, 800, 600, 1),
       {RestoreSession::MovedToDesktop{"w", 0, 3}}},
      {"already there", DesktopMoveResult::alreadyThere(), window("w", "Inbox", 500, 500, 800, 600, 1), {}},
      {"desktop missing carries its values",
       DesktopMoveResult::desktopMissing(2),
       window("w", "Inbox", 500, 500, 800, 600, 1),
       {RestoreSession::DesktopMissing{"w", 0, 3, "D1", 2}}},
      {"failed: reported as on another Desktop",
       DesktopMoveResult::failed(),
       window("w", "Inbox", 500, 500, 800, 600, 1),
       {RestoreSession::OtherSpace{"w", 0, 3, 1}}},
      {"unsupported: reported as on another Desktop",
       DesktopMoveResult::unsupported(),
       window("w", "Inbox", 500, 500, 800, 600, 1),
       {RestoreSession::OtherSpace{"w", 0, 3, 1}}},
      {"failed, Desktop unknown: nothing to report",
       DesktopMoveResult::failed(),
       window("w", "Inbox", 500, 500, 800, 600),
       {}},
      {"failed, already on the saved Desktop number",
       DesktopMoveResult::failed(),
       window("w", "Inbox", 500, 500, 800, 600, 3),
       {}},
      {"failed, window came from another display: its Desktop number says nothing",
       DesktopMoveResult::failed(),
       window("w", "Inbox", 2500, 500, 800, 600, 1),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller = std::make_shared<FakeWindowController>();
    controller->windows = {c.window};
    controller->moveResult = c.result;
    makeSession({slot("Inbox", "D1", 0, 0, 800, 600, 3)}, 0)->start();
    Events expected = {placed("w", 0)};
    expected.insert(expected.end(), c.desktopEvents.begin(), c.desktopEvents.end());
    expected.push_back(finished(RestoreSession::allSlotsFilled));
    EXPECT_EQ(take(), described(expected));
    // The move is asked for even when the window is already on Desktop 3 or its Desktop is
    // unknown.
    EXPECT_EQ(controller->moves, (std::vector<FakeWindowController::Move>{{"w", 3, "D1"}}));
  }
}

TEST_F(RestoreSessionTest, NoDesktopMoveWhenTheSavedDisplayWasMappedCompatibly) {
  const std::vector<DisplayInfo> now = {display("NEW", 0, 0, 1920, 1080)};
  controller->windows = {window("a", "Inbox", 500, 500, 800, 600, 1), window("b", "Notes", 0, 0, 300, 300, 2)};
  // Both slots were saved on OLD, which the map sends to NEW.
  makeSession({slot("Inbox", "OLD", 0, 0, 800, 600, 2), slot("Notes", "OLD", 10, 10, 300, 300, 2)}, 0, now,
              {{"OLD", "NEW"}})
      ->start();
  // No move is asked. a's Desktop 1 differs from the saved 2 and is reported as OtherSpace; b's
  // equals the saved one and raises nothing.
  EXPECT_EQ(take(), described({placed("a", 0), RestoreSession::OtherSpace{"a", 0, 2, 1}, placed("b", 1),
                               finished(RestoreSession::allSlotsFilled)}));
  EXPECT_TRUE(controller->moves.empty());
}

TEST_F(RestoreSessionTest, ControllerWithoutDesktopMovesStillPlacesAndReports) {
  auto placingOnly = std::make_shared<PlacingOnlyController>();
  std::optional<DesktopMoveResult> answer;
  // The interface's default moveWindow answers unsupported inside the call, as checked right
  // after.
  placingOnly->moveWindow("w", 2, "D1", [&answer](DesktopMoveResult r) { answer = r; });
  EXPECT_EQ(answer, DesktopMoveResult::unsupported());
  placingOnly->windows = {window("w", "Inbox", 500, 500, 800, 600, 1)};
  auto s = RestoreSession::make(kBundleID, {slot("Inbox", "D1", 0, 0, 800, 600, 2)}, kDisplays, {}, placingOnly,
                                scheduler, 0, 0.3, [this](const Event& e) { events.push_back(e); });
  s->start();
  // The unsupported answer ends like a failed move: OtherSpace with saved 2 and current 1.
  EXPECT_EQ(take(), described({placed("w", 0), RestoreSession::OtherSpace{"w", 0, 2, 1},
                               finished(RestoreSession::allSlotsFilled)}));
}

TEST_F(RestoreSessionTest, FinishReasons) {
  struct Case {
    const char* name;
    std::vector<WindowSlot> slots;
    double watch;
    Events atStart;
    Events atWatchEnd;
  };
  const auto inbox = slot("Inbox", "D1", 0, 0, 800, 600);
  const auto notes = slot("Notes", "D1", 0, 0, 400, 300);
  const auto blank = slot("", "D2", 0, 0, 600, 400);
  // The inbox window is titled, the other is not, and blank is the only unnamed slot. With no
  // slots the session ends at start either way. A single pass leaving notes empty ends singlePass,
  // and a watch of -1 acts like 0. With inbox and notes the untitled window has no free unnamed
  // slot and waits; at the watch end it is given Notes, a named slot.
  const Case cases[] = {
      {"no slots, watching", {}, 60, {finished(RestoreSession::allSlotsFilled)}, {}},
      {"no slots, single pass", {}, 0, {finished(RestoreSession::allSlotsFilled)}, {}},
      {"single pass fills every slot, untitled windows included",
       {inbox, blank},
       0,
       {placed("inbox", 0), placed("untitled", 1), finished(RestoreSession::allSlotsFilled)},
       {}},
      {"single pass leaves a slot empty",
       {inbox, blank, notes},
       0,
       {placed("inbox", 0), placed("untitled", 1), finished(RestoreSession::singlePass)},
       {}},
      {"the watch end matches untitled windows without the free-slot rule",
       {inbox, notes},
       60,
       {placed("inbox", 0)},
       {placed("untitled", 1), finished(RestoreSession::allSlotsFilled)}},
      {"a negative watch period is a single pass",
       {inbox, blank, notes, notes},
       -1,
       {placed("inbox", 0), placed("untitled", 1), finished(RestoreSession::singlePass)},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller = std::make_shared<FakeWindowController>();
    scheduler = std::make_shared<FakeScheduler>();
    controller->windows = {window("inbox", "Inbox", 900, 900, 800, 600), window("untitled", "", 5, 5, 600, 400)};
    makeSession(c.slots, c.watch)->start();
    EXPECT_EQ(take(), described(c.atStart));
    // Nothing happens before 60 s; the watch end falls at exactly 60.
    scheduler->advance(59.9);
    EXPECT_TRUE(take().empty());
    scheduler->advance(0.1);
    EXPECT_EQ(take(), described(c.atWatchEnd));
    EXPECT_TRUE(session->isFinished());
  }
}

TEST_F(RestoreSessionTest, WatchEndsWithWatchExpiredWhenSlotsStayEmpty) {
  controller->windows = {window("inbox", "Inbox", 900, 900, 800, 600)};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300)})->start();
  EXPECT_EQ(take(), described({placed("inbox", 0)}));
  scheduler->advance(60);
  EXPECT_EQ(take(), described({finished(RestoreSession::watchExpired)}));
  // One listing at start and one for the pass at the watch end.
  EXPECT_EQ(controller->listings, 2);
}

TEST_F(RestoreSessionTest, CancelTwiceGivesOneEventAndStopsEverything) {
  controller->windows = {window("inbox", "Inbox", 900, 900, 800, 600)};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300)})->start();
  // A settle pass is pending when cancel comes.
  session->windowsChanged();
  take();
  session->cancel();
  // A second cancel raises nothing more.
  session->cancel();
  EXPECT_EQ(take(), described({finished(RestoreSession::cancelled)}));
  EXPECT_EQ(scheduler->pending(), 0u);  // watch end and settle pass are cancelled

  // After cancellation, windowsChanged and start schedule nothing, list nothing and raise nothing.
  const auto scheduled = scheduler->scheduledCount();
  const int listings = controller->listings;
  session->windowsChanged();
  session->start();
  scheduler->advance(120);
  EXPECT_EQ(scheduler->scheduledCount(), scheduled);
  EXPECT_EQ(controller->listings, listings);
  EXPECT_TRUE(events.empty());
}

TEST_F(RestoreSessionTest, BurstOfWindowEventsGivesOnePassAfterTheLast) {
  controller->windows = {window("inbox", "Inbox", 900, 900, 800, 600)};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300)})->start();
  ASSERT_EQ(controller->listings, 1);
  // Events come at 0, 0.02, ..., 0.18, and each restarts the 0.3 s delay, so only the last one's
  // pass runs; the loop ends at 0.20.
  for (int i = 0; i < 10; ++i) {
    session->windowsChanged();
    scheduler->advance(0.02);
  }
  // The last event came at 0.18 s; its pass is due at 0.48 s.
  scheduler->advance(0.27);
  // At 0.47 the pass is still 0.01 s away.
  EXPECT_EQ(controller->listings, 1);
  scheduler->advance(0.02);
  // At 0.49 the single pass has run.
  EXPECT_EQ(controller->listings, 2);
  scheduler->advance(10);
  // No further pass comes before the watch end at 60.
  EXPECT_EQ(controller->listings, 2);
}

TEST_F(RestoreSessionTest, ReleasedSessionLeavesItsPendingBlocksHarmless) {
  controller->windows = {window("inbox", "Inbox", 900, 900, 800, 600)};
  makeSession({slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300)})->start();
  session->windowsChanged();
  take();
  session.reset();  // watch end and settle pass still pending
  // The controller's count shows the session no longer holds it.
  EXPECT_EQ(controller.use_count(), 1);
  scheduler->advance(120);
  // The pending blocks find the session gone: no listing, no event, and no Finished when it is
  // released.
  EXPECT_EQ(controller->listings, 1);
  EXPECT_TRUE(events.empty());
}

// The controller answers on a later turn, as one waiting for a window manager does: the pass asks for one window
// at a time and goes on from each answer, with the events, the Desktop step and the finish of a pass whose answers
// came inside the calls.
TEST_F(RestoreSessionTest, APassGoesOnFromAnswersThatComeLater) {
  // a and c are on Desktop 1, b fails to apply, and c already stands at its Drafts slot, so for c
  // only the Desktop move is asked.
  const std::vector<LiveWindow> listed = {window("a", "Inbox", 900, 900, 800, 600, 1),
                                          window("b", "Notes", 900, 900, 400, 300, 1),
                                          window("c", "Drafts", 0, 0, 300, 200, 1)};
  const std::vector<WindowSlot> slots = {slot("Inbox", "D1", 0, 0, 800, 600, 2), slot("Notes", "D1", 0, 0, 400, 300),
                                         slot("Drafts", "D1", 0, 0, 300, 200, 2)};
  for (double watch : {0.0, 60.0}) {
    SCOPED_TRACE(watch);
    controller = std::make_shared<FakeWindowController>();
    controller->windows = listed;
    controller->failing = {"b"};
    controller->moveResult = DesktopMoveResult::moved();
    makeSession(slots, watch)->start();
    // The reference run: every answer comes inside its call.
    const std::vector<std::string> atOnce = take();

    controller = std::make_shared<FakeWindowController>();
    controller->windows = listed;
    controller->failing = {"b"};
    controller->moveResult = DesktopMoveResult::moved();
    controller->answerLater = true;
    makeSession(slots, watch)->start();
    // One question at a time: a's placement, then its Desktop move, then b's placement, then c's move (c stands
    // in place).
    std::vector<std::size_t> asked;
    // Events raised inside start, before any answer is given.
    std::vector<std::string> later = take();
    do {
      // Questions asked so far: applies plus moves.
      asked.push_back(controller->applied.size() + controller->moves.size());
      // At most one answer is outstanding, so the pass asks its next question only once the last
      // one is answered.
      EXPECT_LE(controller->unanswered.size(), 1u);
      const std::vector<std::string> more = take();
      later.insert(later.end(), more.begin(), more.end());
    } while (controller->answerNext());
    const std::vector<std::string> more = take();
    later.insert(later.end(), more.begin(), more.end());
    EXPECT_EQ(later, atOnce);
    // a's apply, a's move, b's apply and c's move, then no question after the last answer.
    EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2, 3, 4, 4}));
    EXPECT_EQ(session->isFinished(), watch == 0);
    // With watch 0, b's empty Notes slot ends the pass with singlePass; with watch 60 the session
    // keeps watching, and the last event is c's move to Desktop 2.
    EXPECT_EQ(later.back(), RestoreSession::describe(watch == 0 ? Event(finished(RestoreSession::singlePass))
                                                                : Event(RestoreSession::MovedToDesktop{"c", 2, 2})));
  }
}

TEST_F(RestoreSessionTest, WhatComesWhileAPlacementWaitsIsHandledWhenItsAnswerComes) {
  const auto inbox = window("inbox", "Inbox", 900, 900, 800, 600);
  const auto notes = window("notes", "Notes", 900, 900, 400, 300);
  const std::vector<WindowSlot> slots = {slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300),
                                         slot("Never", "D1", 0, 0, 100, 100)};
  controller->answerLater = true;
  controller->windows = {inbox};

  // A window event while the first placement waits: its pass runs after it. The watch period begins once the first
  // pass is over, and its end, due while a later placement waits, runs after that one too.
  makeSession(slots, 60)->start();
  controller->windows.push_back(notes);
  session->windowsChanged();
  scheduler->advance(1);
  // The settle pass was due at 0.3 but waits behind the placement: still one listing and no event.
  EXPECT_EQ(controller->listings, 1);
  EXPECT_TRUE(take().empty());
  controller->answerNext();
  EXPECT_EQ(take(), described({placed("inbox", 0)}));
  scheduler->advance(0);  // the pass asked for meanwhile, in a block of its own
  EXPECT_EQ(controller->listings, 2);
  // The second pass places notes, and that answer waits too.
  EXPECT_EQ(controller->applied, (std::vector<std::string>{"inbox", "notes"}));
  // Now at 61: the watch began when the first pass ended at 1, so its end is due, yet the
  // placement still waits.
  scheduler->advance(60);
  EXPECT_FALSE(session->isFinished());
  controller->answerNext();
  EXPECT_EQ(take(), described({placed("notes", 1)}));
  scheduler->advance(0);
  // The watch end runs in a block of its own after the answer, lists the windows a third time, and
  // finds Never empty.
  EXPECT_EQ(take(), described({finished(RestoreSession::watchExpired)}));
  EXPECT_EQ(controller->listings, 3);

  // Cancelled while a placement waits: the controller's work is cancelled, and its answer, should it still come,
  // changes nothing.
  controller = std::make_shared<FakeWindowController>();
  controller->answerLater = true;
  controller->windows = {inbox, notes};
  makeSession(slots, 0)->start();
  session->cancel();
  EXPECT_EQ(take(), described({finished(RestoreSession::cancelled)}));
  // The waiting apply task was cancelled once.
  EXPECT_EQ(controller->cancelled, 1);
  // The queued answer sees done and gives nothing, so no placement is recorded.
  controller->answerNext();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(controller->applied, std::vector<std::string>{"inbox"});
  EXPECT_TRUE(session->placedWindowIDs().empty());

  // Dropped while a placement waits: the same, and the answer finds the session gone.
  controller = std::make_shared<FakeWindowController>();
  controller->answerLater = true;
  controller->windows = {inbox, notes};
  makeSession(slots, 60)->start();
  // Copied before the drop, so the answer can still be called afterwards.
  auto answerAfterDrop = controller->unanswered.front();
  session.reset();
  // Releasing the session cancels its waiting apply.
  EXPECT_EQ(controller->cancelled, 1);
  answerAfterDrop();
  scheduler->advance(120);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(controller->applied, std::vector<std::string>{"inbox"});
}

// Passes of a watching session on a thread whose placements take time: each apply takes 0.15 s of the session's
// clock, a block scheduled from inside another falls due counting from when that one ends, and the scheduler
// records the longest block it ran.
class DividedPassTest : public RestoreSessionTest {
 protected:
  class TimedScheduler : public FakeScheduler {
   public:
    // Holds a reference to the fixture's clock, which only onApply advances.
    explicit TimedScheduler(const double& clock) : clock_(clock) {}
    std::shared_ptr<ScheduledTask> schedule(double delaySeconds, std::function<void()> block) override {
      // If a block is running, the clock time it has used so far is added to the delay. A block
      // that has spent 0.3 s and schedules with delay 0 makes the new block due 0.3 s after its
      // own start on the scheduler's time.
      const double late = running_ ? clock_ - began_ : 0;
      return FakeScheduler::schedule(delaySeconds + late, [this, block = std::move(block)] {
        running_ = true;
        began_ = clock_;
        block();
        running_ = false;
        // longest is measured on the fixture clock, so it counts only apply time.
        longest = std::max(longest, clock_ - began_);
      });
    }
    double longest = 0;

   private:
    const double& clock_;
    bool running_ = false;
    double began_ = 0;
  };

  static constexpr double kApplySeconds = 0.15;

  void SetUp() override {
    // Swaps in the timed scheduler before any session is made.
    scheduler = timed;
    controller->onApply = [this] { clock += kApplySeconds; };
    // Records how many events had been raised at each listing.
    controller->onListing = [this] { listedAfter.push_back(events.size()); };
    // Ten windows, none in place, each the window of the slot with its title.
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      // Window i is 300 + i wide at (1000, 800); slot Doc i has the same size at (10i, 10) on D1.
      // Every window therefore needs an apply, and each title matches exactly one slot.
      controller->windows.push_back(window("w" + n, "Doc " + n, 1000, 800, 300 + i, 200));
      slots.push_back(slot("Doc " + n, "D1", 10.0 * i, 10, 300 + i, 200));
    }
  }

  std::shared_ptr<RestoreSession> makeTimedSession() {
    session = RestoreSession::make(
        kBundleID, slots, kDisplays, {}, controller, scheduler, 60, 0.3,
        [this](const Event& e) { events.push_back(e); }, {}, [this] { return clock; });
    return session;
  }

  double clock = 0;
  std::vector<WindowSlot> slots;
  std::vector<std::size_t> listedAfter;  // the number of events raised before each listing of the windows
  std::shared_ptr<TimedScheduler> timed = std::make_shared<TimedScheduler>(clock);
};

TEST_F(DividedPassTest, APassPlacesAShareAtATimeWithTheEventsOfAnUndividedOne) {
  // The same windows and slots without a clock: one pass, all inside start().
  makeSession(slots)->start();
  const std::vector<std::string> whole = take();
  // Ten placements and the finish.
  ASSERT_EQ(whole.size(), 11u);
  EXPECT_EQ(whole.back(), RestoreSession::describe(finished(RestoreSession::allSlotsFilled)));

  // The first session moved the windows; this puts them out of place again.
  for (auto& w : controller->windows) w.x = 1000;
  makeTimedSession()->start();
  // Placements go on until the turn's share is used up: 0.15 s, then 0.30 s.
  EXPECT_EQ(take(), std::vector<std::string>(whole.begin(), whole.begin() + 2));
  scheduler->advance(10);
  // Later blocks raise the remaining events in the same order.
  EXPECT_EQ(take(), std::vector<std::string>(whole.begin() + 2, whole.end()));
  EXPECT_TRUE(session->isFinished());
  // A turn may overrun its share by at most one apply.
  EXPECT_LE(timed->longest, RestoreSession::placingSecondsPerTurn + kApplySeconds);
}

TEST_F(DividedPassTest, PassesAskedForWhileOneIsPlacingRunOnceAfterIt) {
  slots.push_back(slot("Never", "D1", 0, 0, 100, 100));  // keeps the session watching
  // A window event before the first pass is through, and another in the middle of its placements.
  controller->onApply = [this] {
    clock += kApplySeconds;
    // The sixth apply falls in a later share of the first pass.
    if (controller->applied.size() == 6) session->windowsChanged();
  };
  makeTimedSession()->start();
  // Called after start returned, while only the first share has been placed.
  session->windowsChanged();
  scheduler->advance(10);
  EXPECT_EQ(controller->applied.size(), 10u);
  // Both requests lead to one more pass, listed after all ten placements; it finds every window in
  // place and applies nothing.
  EXPECT_EQ(listedAfter, (std::vector<std::size_t>{0, 10}));
  EXPECT_FALSE(session->isFinished());
}

TEST_F(DividedPassTest, TheWatchEndDueWhileAPassPlacesRunsAfterItAndEndsTheWatch) {
  slots.push_back(slot("Never", "D1", 0, 0, 100, 100));
  // Untitled until shortly before the watch ends: every slot is named, so they wait.
  std::vector<LiveWindow> titled = controller->windows;
  // Every slot has a title, so untitled windows have no free unnamed slot and wait.
  for (auto& w : controller->windows) w.title.clear();
  makeTimedSession()->start();
  scheduler->advance(59.5);
  EXPECT_TRUE(events.empty());
  controller->windows = titled;
  // Its settle pass is due at 59.8.
  session->windowsChanged();
  scheduler->advance(0.5);  // the settle pass began at 59.8 and is placing at 60
  // The watch end due at 60 waits behind the placing pass.
  EXPECT_FALSE(session->isFinished());
  scheduler->advance(10);
  // Listings at start, at the settle pass before any placement, and at the watch end after all
  // ten.
  EXPECT_EQ(listedAfter, (std::vector<std::size_t>{0, 0, 10}));
  // Ten placements, then watchExpired because Never stays empty.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(RestoreSession::describe(events.back()), RestoreSession::describe(finished(RestoreSession::watchExpired)));
  EXPECT_LE(timed->longest, RestoreSession::placingSecondsPerTurn + kApplySeconds);
}

TEST_F(DividedPassTest, CancellingStopsAPassBetweenItsShares) {
  makeTimedSession()->start();
  // The first share placed two windows before start returned.
  EXPECT_EQ(controller->applied.size(), 2u);
  session->cancel();
  EXPECT_EQ(take().back(), RestoreSession::describe(finished(RestoreSession::cancelled)));
  scheduler->advance(120);
  // No further apply after cancelling.
  EXPECT_EQ(controller->applied.size(), 2u);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(scheduler->pending(), 0u);
}

// The owner lets go of the session from inside its finished event; the session must live until the call or
// scheduled block that raised it returns. AddressSanitizer turns any use after that into a failure.
TEST(RestoreSessionLifetime, OwnerMayDropTheSessionInsideItsOwnEvent) {
  struct Case {
    const char* name;
    double watch;
    std::vector<LiveWindow> windows;
    bool cancelOnFirstPlacement;
    std::function<void(std::shared_ptr<RestoreSession>&, FakeWindowController&, FakeScheduler&)> drive;
    Events expected;
  };
  const auto inbox = window("inbox", "Inbox", 900, 900, 800, 600);
  const auto notes = window("notes", "Notes", 900, 900, 400, 300);
  // Start alone is the drive for cases whose session ends inside start.
  const auto start = [](std::shared_ptr<RestoreSession>& s, FakeWindowController&, FakeScheduler&) { s->start(); };
  // In each case the handler resets owner.session on Finished, so the drive's reference goes null
  // while the session is still inside the call or block that raised the event.
  const Case cases[] = {
      {"single pass, finished inside start",
       0,
       {inbox},
       false,
       start,
       {placed("inbox", 0), finished(RestoreSession::singlePass)}},
      {"every slot filled inside start",
       60,
       {inbox, notes},
       false,
       start,
       {placed("inbox", 0), placed("notes", 1), finished(RestoreSession::allSlotsFilled)}},
      {"cancelled by the owner",
       60,
       {inbox},
       false,
       [](std::shared_ptr<RestoreSession>& s, FakeWindowController&, FakeScheduler&) {
         s->start();
         s->cancel();
       },
       {placed("inbox", 0), finished(RestoreSession::cancelled)}},
      {"watch end inside a scheduled block",
       60,
       {inbox},
       false,
       [](std::shared_ptr<RestoreSession>& s, FakeWindowController&, FakeScheduler& sched) {
         s->start();
         sched.advance(60);
       },
       {placed("inbox", 0), finished(RestoreSession::watchExpired)}},
      {"settle pass fills the last slot",
       60,
       {inbox},
       false,
       [&notes](std::shared_ptr<RestoreSession>& s, FakeWindowController& c, FakeScheduler& sched) {
         s->start();
         c.windows.push_back(notes);
         s->windowsChanged();
         sched.advance(0.3);
       },
       {placed("inbox", 0), placed("notes", 1), finished(RestoreSession::allSlotsFilled)}},
      {"handler cancels on the first placement; the rest of the pass is skipped",
       60,
       {inbox, notes},
       true,
       start,
       {placed("inbox", 0), finished(RestoreSession::cancelled)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = std::make_shared<FakeWindowController>();
    auto scheduler = std::make_shared<FakeScheduler>();
    controller->windows = c.windows;
    // The session is reached only through owner, the way an owner holding its session would.
    struct Owner {
      std::shared_ptr<RestoreSession> session;
      Events events;
    } owner;
    const bool cancelOnPlacement = c.cancelOnFirstPlacement;
    owner.session = RestoreSession::make(
        kBundleID, {slot("Inbox", "D1", 0, 0, 800, 600), slot("Notes", "D1", 0, 0, 400, 300)}, kDisplays, {},
        controller, scheduler, c.watch, 0.3, [&owner, cancelOnPlacement](const Event& e) {
          owner.events.push_back(e);
          // Cancelling from the Placed handler stops the pass before notes is applied.
          if (cancelOnPlacement && std::holds_alternative<RestoreSession::Placed>(e)) owner.session->cancel();
          // Drops the last outside reference from inside the event.
          if (std::holds_alternative<RestoreSession::Finished>(e)) owner.session.reset();
        });

    // Called through the owner's own pointer, which the finished event resets.
    c.drive(owner.session, *controller, *scheduler);

    EXPECT_EQ(described(owner.events), described(c.expected));
    EXPECT_FALSE(owner.session);
    EXPECT_EQ(controller.use_count(), 1);  // the session, which held it, is gone
    scheduler->advance(120);               // pending blocks find the session gone
    if (c.cancelOnFirstPlacement) {
      // Only inbox was applied.
      EXPECT_EQ(controller->applied, std::vector<std::string>{"inbox"});
    }
  }
}

TEST(RestoreSessionEvent, TextForm) {
  struct Case {
    Event event;
    const char* text;
  };
  // Each case prints as its name followed by label: value pairs. Strings are double-quoted, with a
  // quote or backslash escaped by a backslash, and a negative slot index prints as it is.
  const Case cases[] = {
      {RestoreSession::Placed{"812-w3", 0}, R"(placed(windowID: "812-w3", slotIndex: 0))"},
      {RestoreSession::AlreadyInPlace{"812-w3", 2}, R"(alreadyInPlace(windowID: "812-w3", slotIndex: 2))"},
      {RestoreSession::Failed{"1-7f3a", 1}, R"(failed(windowID: "1-7f3a", slotIndex: 1))"},
      {RestoreSession::OtherSpace{"9-w1", 0, 3, 1},
       R"(otherSpace(windowID: "9-w1", slotIndex: 0, savedSpace: 3, currentSpace: 1))"},
      {RestoreSession::MovedToDesktop{"9-w1", 4, 2}, R"(movedToDesktop(windowID: "9-w1", slotIndex: 4, desktop: 2))"},
      {RestoreSession::DesktopMissing{"9-w1", 0, 3, "display-2", 2},
       R"(desktopMissing(windowID: "9-w1", slotIndex: 0, desktop: 3, displayUUID: "display-2", available: 2))"},
      {RestoreSession::Finished{"single pass"}, R"(finished(reason: "single pass"))"},
      {RestoreSession::Placed{R"(a"b\c)", -1}, R"(placed(windowID: "a\"b\\c", slotIndex: -1))"},
  };
  for (const auto& c : cases) EXPECT_EQ(RestoreSession::describe(c.event), c.text);
}

TEST(RestoreSessionEvent, EqualityComparesCaseAndPayload) {
  const Event cafe = RestoreSession::Placed{"Caf\u00e9", 1};
  const Event decomposed = RestoreSession::Placed{"Cafe\u0301", 1};
  const Event inPlace = RestoreSession::AlreadyInPlace{"Caf\u00e9", 1};
  const Event missing2 = RestoreSession::DesktopMissing{"w", 0, 3, "D", 2};
  const Event missing1 = RestoreSession::DesktopMissing{"w", 0, 3, "D", 1};
  // Precomposed and decomposed forms of the same text compare equal as window ids.
  EXPECT_TRUE(cafe == decomposed);
  // The same payload in another case is unequal, as is the same case with a different available
  // count.
  EXPECT_FALSE(cafe == inPlace);
  EXPECT_FALSE(missing2 == missing1);
}

TEST(DesktopMoveResult, EqualOnlyInTheSameCase) {
  EXPECT_EQ(DesktopMoveResult::moved(), DesktopMoveResult::moved());
  EXPECT_NE(DesktopMoveResult::moved(), DesktopMoveResult::alreadyThere());
  EXPECT_NE(DesktopMoveResult::failed(), DesktopMoveResult::unsupported());
  EXPECT_EQ(DesktopMoveResult::desktopMissing(2), DesktopMoveResult::desktopMissing(2));
  EXPECT_NE(DesktopMoveResult::desktopMissing(2), DesktopMoveResult::desktopMissing(3));
  // desktopMissing compares its count, and it never equals another case.
  EXPECT_NE(DesktopMoveResult::desktopMissing(0), DesktopMoveResult::failed());
}

}  // namespace
}  // namespace tarnhold
