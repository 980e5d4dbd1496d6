/*
 * Places one app's live windows into saved window slots over one or more passes, raising an event
 * for each outcome. A pass lists the app's windows, matches them to free slots, then for each
 * match either records the window as already in place or asks the controller to move it, and
 * afterwards may ask it to move the window to the slot's saved desktop. Controller answers may
 * come during the call or later; await() funnels both into the same continuation. A watching
 * session reruns after window changes settle and ends with a pass when its watch period expires.
 */
#include "tarnhold/restore_session.h"

#include "tarnhold/capture.h"
#include "tarnhold/placement.h"
#include "tarnhold/text.h"
#include "tarnhold/window_matcher.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tarnhold {

namespace {

// A window within one unit of its target on each coordinate counts as in place, and no move is
// requested.
constexpr double kInPlaceTolerance = 1.0;

// A slot is named when it has a title or a non-empty title pattern; before an untitled-including
// pass, untitled windows only fill unnamed slots.
bool isNamed(const WindowSlot& slot) {
  return !slot.title.empty() || (slot.titlePattern && !slot.titlePattern->empty());
}

// Wraps a value in double quotes, escaping quotes and backslashes: a"b becomes "a\"b".
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes the `name: value` fields of an event, separated by ", ".
class Fields {
 public:
  Fields& add(std::string_view name, std::string_view value) { return append(name, quoted(value)); }
  Fields& add(std::string_view name, std::int64_t value) { return append(name, std::to_string(value)); }
  // Wraps the collected fields in the case name, e.g. placed(windowID: "w1", slotIndex: 2).
  std::string in(std::string_view caseName) const { return std::string(caseName) + "(" + text_ + ")"; }

 private:
  Fields& append(std::string_view name, const std::string& value) {
    if (!text_.empty()) text_ += ", ";
    text_.append(name).append(": ").append(value);
    return *this;
  }
  std::string text_;
};

}  // namespace

bool operator==(const RestoreSession::Placed& a, const RestoreSession::Placed& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex;
}
bool operator==(const RestoreSession::AlreadyInPlace& a, const RestoreSession::AlreadyInPlace& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex;
}
bool operator==(const RestoreSession::Failed& a, const RestoreSession::Failed& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex;
}
bool operator==(const RestoreSession::OtherSpace& a, const RestoreSession::OtherSpace& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex && a.savedSpace == b.savedSpace &&
         a.currentSpace == b.currentSpace;
}
bool operator==(const RestoreSession::MovedToDesktop& a, const RestoreSession::MovedToDesktop& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex && a.desktop == b.desktop;
}
bool operator==(const RestoreSession::DesktopMissing& a, const RestoreSession::DesktopMissing& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex && a.desktop == b.desktop &&
         text::equal(a.displayUUID, b.displayUUID) && a.available == b.available;
}
bool operator==(const RestoreSession::Finished& a, const RestoreSession::Finished& b) {
  return text::equal(a.reason, b.reason);
}

// Every event except Finished starts with windowID and slotIndex, then adds its own fields in a
// fixed order.
std::string RestoreSession::describe(const Event& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Finished>) {
          return Fields().add("reason", e.reason).in("finished");
        } else {
          Fields f;
          f.add("windowID", e.windowID).add("slotIndex", e.slotIndex);
          if constexpr (std::is_same_v<E, Placed>) return f.in("placed");
          if constexpr (std::is_same_v<E, AlreadyInPlace>) return f.in("alreadyInPlace");
          if constexpr (std::is_same_v<E, Failed>) return f.in("failed");
          if constexpr (std::is_same_v<E, OtherSpace>) {
            return f.add("savedSpace", e.savedSpace).add("currentSpace", e.currentSpace).in("otherSpace");
          }
          if constexpr (std::is_same_v<E, MovedToDesktop>) return f.add("desktop", e.desktop).in("movedToDesktop");
          if constexpr (std::is_same_v<E, DesktopMissing>) {
            return f.add("desktop", e.desktop)
                .add("displayUUID", e.displayUUID)
                .add("available", e.available)
                .in("desktopMissing");
          }
        }
      },
      event);
}

std::shared_ptr<RestoreSession> RestoreSession::make(std::string bundleID, std::vector<WindowSlot> slots,
                                                     std::vector<DisplayInfo> displays, DisplayMap displayMap,
                                                     std::shared_ptr<WindowControlling> controller,
                                                     std::shared_ptr<Scheduling> scheduler, double watchSeconds,
                                                     double settleSeconds, EventHandler onEvent,
                                                     SlotIndexSet takenSlots, SecondsNow now) {
  return std::make_shared<RestoreSession>(
      Token{}, std::move(bundleID), std::move(slots), std::move(displays), std::move(displayMap), std::move(controller),
      std::move(scheduler), watchSeconds, settleSeconds, std::move(onEvent), std::move(takenSlots), std::move(now));
}

RestoreSession::RestoreSession(Token, std::string bundleID, std::vector<WindowSlot> slots,
                               std::vector<DisplayInfo> displays, DisplayMap displayMap,
                               std::shared_ptr<WindowControlling> controller, std::shared_ptr<Scheduling> scheduler,
                               double watchSeconds, double settleSeconds, EventHandler onEvent, SlotIndexSet takenSlots,
                               SecondsNow now)
    : bundleID_(std::move(bundleID)),
      usedSlotIndices_(std::move(takenSlots)),
      slots_(std::move(slots)),
      displays_(std::move(displays)),
      displayMap_(std::move(displayMap)),
      controller_(std::move(controller)),
      scheduler_(std::move(scheduler)),
      watchSeconds_(watchSeconds),
      settleSeconds_(settleSeconds),
      onEvent_(std::move(onEvent)),
      now_(std::move(now)) {
  // A slot that cannot describe a window counts as filled from the start: no window is sent to it, and the
  // session finishes once the others are.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].describesWindow()) usedSlotIndices_.insert(static_cast<std::int64_t>(i));
  }
}

RestoreSession::~RestoreSession() {
  // An outstanding controller request is cancelled so its answer is not awaited once the session
  // is gone.
  if (inFlight_) inFlight_->cancel();
}

void RestoreSession::start() {
  // A watching session's first pass leaves untitled windows waiting; a single pass includes them.
  const auto self = shared_from_this();  // the owner may let go of us inside an event
  // A session that does not watch has one pass, which is also its last. A watching one's period begins when its
  // first pass is over (endPass).
  beginPass({!watches(), !watches()});
}

void RestoreSession::windowsChanged() {
  const auto self = shared_from_this();
  if (isFinished_) return;
  // Each change restarts the settle timer, so a burst yields one pass: with settleSeconds 0.5,
  // changes at 0 and 0.3 give a pass at 0.8.
  if (settleTimer_) settleTimer_->cancel();
  std::weak_ptr<RestoreSession> weak = self;
  settleTimer_ = scheduler_->schedule(settleSeconds_, [weak] {
    if (const auto session = weak.lock()) session->requestPass({false, false});
  });
}

void RestoreSession::cancel() {
  const auto self = shared_from_this();
  finish(cancelled);
}

void RestoreSession::finish(std::string_view reason) {
  // Finishing happens at most once; later calls, including from event handlers, do nothing.
  if (isFinished_) return;
  isFinished_ = true;
  // Timers and any outstanding controller request are cancelled and a queued pass dropped before
  // Finished is raised, and the callbacks check isFinished_.
  if (watchTimer_) watchTimer_->cancel();
  if (settleTimer_) settleTimer_->cancel();
  if (continuation_) continuation_->cancel();
  if (inFlight_) std::exchange(inFlight_, nullptr)->cancel();
  queuedPass_.reset();
  raise(Finished{std::string(reason)});
}

void RestoreSession::raise(const Event& event) {
  if (onEvent_) onEvent_(event);
}

std::vector<WindowMatch> RestoreSession::matchWindows(const std::vector<LiveWindow>& windows,
                                                      bool includeUntitled) const {
  // On a pass that includes untitled windows, all windows compete for the free slots in one match.
  if (includeUntitled) return WindowMatcher::match(windows, slots_, placedWindowIDs_, usedSlotIndices_);

  // While windows are still appearing, an untitled one cannot be told from the next; it only takes a free
  // unnamed slot when there are enough of those for every waiting untitled window.
  std::vector<LiveWindow> titled;
  std::vector<LiveWindow> waiting;
  for (const LiveWindow& w : windows) {
    // Titled windows always take part; untitled ones already placed are dropped, and the rest
    // wait.
    if (!w.title.empty()) {
      titled.push_back(w);
    } else if (!placedWindowIDs_.contains(w.id)) {
      waiting.push_back(w);
    }
  }
  auto matches = WindowMatcher::match(titled, slots_, placedWindowIDs_, usedSlotIndices_);

  // blocked holds each slot an untitled window may not take: used, just matched, or named.
  SlotIndexSet blocked = usedSlotIndices_;
  for (const WindowMatch& m : matches) blocked.insert(m.slotIndex);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (isNamed(slots_[i])) blocked.insert(static_cast<std::int64_t>(i));
  }
  const std::size_t free = slots_.size() - blocked.size();
  // Example: three free unnamed slots and two waiting windows match now; one free slot and two
  // waiting windows match none, leaving them for a pass that includes untitled windows.
  if (!waiting.empty() && free >= 1 && free >= waiting.size()) {
    auto more = WindowMatcher::match(waiting, slots_, placedWindowIDs_, blocked);
    matches.insert(matches.end(), more.begin(), more.end());
  }
  return matches;
}

void RestoreSession::requestPass(PassKind kind) {
  if (isFinished_) return;
  // With no pass running the request starts one at once; otherwise it is folded into a single
  // queued pass.
  if (!pass_) {
    beginPass(kind);
    return;
  }
  PassKind& queued = queuedPass_ ? *queuedPass_ : queuedPass_.emplace();
  // Queued requests combine by OR, so a queued final pass stays final even if a settle pass is
  // queued after it.
  queued.includeUntitled = queued.includeUntitled || kind.includeUntitled;
  queued.endsWatch = queued.endsWatch || kind.endsWatch;
}

void RestoreSession::beginPass(PassKind kind) {
  if (isFinished_) return;
  // A pass asked for earlier and not yet begun is this one.
  if (queuedPass_) {
    kind.includeUntitled = kind.includeUntitled || queuedPass_->includeUntitled;
    kind.endsWatch = kind.endsWatch || queuedPass_->endsWatch;
    queuedPass_.reset();
    // A scheduled start for the queued pass would run a pass already merged here, so it is
    // cancelled.
    if (continuation_) continuation_->cancel();
  }
  std::vector<LiveWindow> windows = controller_->windowsForApp(bundleID_);
  std::vector<WindowMatch> matches = matchWindows(windows, kind.includeUntitled);
  pass_ = Pass{kind, std::move(windows), std::move(matches), 0};
  continuePass();
}

void RestoreSession::continuePass() {
  // Only a watching session with a clock splits a pass into turns; otherwise all matches run in
  // one go.
  const bool divided = watches() && now_;
  const double began = divided ? now_() : 0;
  bool placedOne = false;
  while (!isFinished_ && pass_->next < pass_->matches.size()) {
    // At least one match is handled per turn, so the pass always advances; once
    // placingSecondsPerTurn has passed, the rest waits for a zero-delay task.
    if (divided && placedOne && now_() - began >= placingSecondsPerTurn) {
      std::weak_ptr<RestoreSession> weak = shared_from_this();
      continuation_ = scheduler_->schedule(0, [weak] {
        if (const auto session = weak.lock(); session && !session->isFinished_) session->continuePass();
      });
      return;
    }
    const WindowMatch match = pass_->matches[pass_->next++];
    placedOne = true;
    if (!place(match, pass_->windows)) return;  // the controller's answer goes on with the pass
  }
  if (!isFinished_) endPass();
}

// Runs one controller request and hands its answer to then. Returns then's result when the answer
// came during start, or false when it is still outstanding; the later answer then calls then and
// resumes the pass if it returns true.
template <class Answer, class Start, class Then>
bool RestoreSession::await(Start start, Then then) {
  // The answer may come inside the call: it is then taken here, in order, not from inside the controller.
  struct Waiting {
    bool inCall = true;
    std::optional<Answer> answer;
  };
  const auto waiting = std::make_shared<Waiting>();
  // Each request gets a new number, so an answer to a superseded request is ignored.
  const std::uint64_t operation = ++operations_;
  std::weak_ptr<RestoreSession> weak = shared_from_this();
  std::shared_ptr<ScheduledTask> handle = start([waiting, weak, operation, then](Answer answer) {
    if (waiting->inCall) {
      waiting->answer = std::move(answer);
      return;
    }
    const auto session = weak.lock();
    // Dropped when the session is gone, finished, or has since started another request.
    if (!session || session->isFinished_ || session->operations_ != operation) return;
    session->inFlight_.reset();
    if (then(*session, std::move(answer)) && !session->isFinished_) session->continuePass();
  });
  waiting->inCall = false;
  if (!waiting->answer) {
    inFlight_ = std::move(handle);
    return false;
  }
  // An answer given during start is handled here, in order, and inFlight_ is never set for it.
  return then(*this, std::move(*waiting->answer));
}

// Returns true when the pass can go on at once, false while a controller answer is outstanding.
bool RestoreSession::place(const WindowMatch& match, const std::vector<LiveWindow>& windows) {
  const LiveWindow* window = nullptr;
  for (const LiveWindow& w : windows) {
    if (text::equal(w.id, match.windowID)) {
      window = &w;
      break;
    }
  }
  // A match whose window is missing from the pass's list, or whose slot yields no target, is
  // skipped; window and slot stay free.
  if (window == nullptr) return true;
  const WindowSlot& slot = slots_[static_cast<std::size_t>(match.slotIndex)];
  const auto target = Placement::target(slot, displays_, displayMap_);
  if (!target) return true;

  // Already within tolerance: recorded as placed without a move request.
  if (target->isSatisfied(*window, kInPlaceTolerance)) {
    placedWindowIDs_.insert(window->id);
    usedSlotIndices_.insert(match.slotIndex);
    raise(AlreadyInPlace{window->id, match.slotIndex});
    if (isFinished_) return true;  // an event handler cancelled us
    return moveToSavedDesktop(match, *window);
  }
  // The window is copied into the answer handler, so the handler does not point into the pass's
  // window list.
  return await<bool>(
      [&](WindowControlling::ApplyCompletion done) { return controller_->apply(*target, window->id, std::move(done)); },
      [match, listed = *window](RestoreSession& session, bool placed) {
        return session.applied(match, listed, placed);
      });
}

bool RestoreSession::applied(const WindowMatch& match, const LiveWindow& window, bool placed) {
  if (!placed) {
    // Window and slot stay free, so a later pass tries again.
    raise(Failed{window.id, match.slotIndex});
    return true;
  }
  placedWindowIDs_.insert(window.id);
  usedSlotIndices_.insert(match.slotIndex);
  raise(Placed{window.id, match.slotIndex});
  if (isFinished_) return true;  // an event handler cancelled us
  return moveToSavedDesktop(match, window);
}

void RestoreSession::endPass() {
  const PassKind kind = pass_->kind;
  pass_.reset();
  // The count includes slots taken from the start and slots that describe no window.
  if (usedSlotIndices_.size() == slots_.size()) {
    finish(allSlotsFilled);
  } else if (kind.endsWatch) {
    // A watching session ends on the pass its watch timer asked for; a non-watching one ends after
    // its single pass.
    finish(watches() ? watchExpired : singlePass);
  } else {
    // Created once, after the first pass; its pass includes untitled windows and ends the watch.
    if (!watchTimer_) {
      // The first pass is over: the watch period begins.
      std::weak_ptr<RestoreSession> weak = shared_from_this();
      watchTimer_ = scheduler_->schedule(watchSeconds_, [weak] {
        if (const auto session = weak.lock()) session->requestPass({true, true});
      });
    }
    if (!queuedPass_) return;
    // In a block of its own, as the pass that ends here may have used this one's time.
    std::weak_ptr<RestoreSession> weak = shared_from_this();
    continuation_ = scheduler_->schedule(0, [weak] {
      const auto session = weak.lock();
      if (!session || session->isFinished_ || !session->queuedPass_) return;
      const PassKind next = *session->queuedPass_;
      session->queuedPass_.reset();
      session->beginPass(next);
    });
  }
}

// Returns true unless the controller's desktop-move answer is still outstanding.
bool RestoreSession::moveToSavedDesktop(const WindowMatch& match, const LiveWindow& window) {
  const WindowSlot& slot = slots_[static_cast<std::size_t>(match.slotIndex)];
  // Desktop numbers count per display, so only the very display the slot was saved on will do.
  const bool savedDisplayPresent = std::any_of(
      displays_.begin(), displays_.end(), [&](const DisplayInfo& d) { return text::equal(d.uuid, slot.displayUUID); });
  // With no saved desktop, or with the saved display not connected, no move is tried and only a
  // desktop mismatch is reported.
  if (!slot.spaceIndex || !savedDisplayPresent) {
    reportOtherSpaceIfNeeded(match, window);
    return true;
  }
  // The then step always returns true, so the pass goes on whatever the move result.
  return await<DesktopMoveResult>(
      [&](WindowControlling::MoveCompletion done) {
        return controller_->moveWindow(window.id, *slot.spaceIndex, slot.displayUUID, std::move(done));
      },
      [match, window](RestoreSession& session, DesktopMoveResult result) {
        session.movedToDesktop(match, window, result);
        return true;
      });
}

void RestoreSession::movedToDesktop(const WindowMatch& match, const LiveWindow& window, DesktopMoveResult result) {
  const WindowSlot& slot = slots_[static_cast<std::size_t>(match.slotIndex)];
  switch (result.kind) {
    case DesktopMoveResult::Kind::moved:
      raise(MovedToDesktop{window.id, match.slotIndex, *slot.spaceIndex});
      return;
    case DesktopMoveResult::Kind::alreadyThere:
      return;
    case DesktopMoveResult::Kind::desktopMissing:
      raise(DesktopMissing{window.id, match.slotIndex, *slot.spaceIndex, slot.displayUUID, result.available});
      return;
    // A failed or unsupported move falls through to the desktop-mismatch check.
    case DesktopMoveResult::Kind::failed:
    case DesktopMoveResult::Kind::unsupported:
      break;
  }
  reportOtherSpaceIfNeeded(match, window);
}

// `window` is the frame listed at the start of the pass, before any placement.
void RestoreSession::reportOtherSpaceIfNeeded(const WindowMatch& match, const LiveWindow& window) {
  const WindowSlot& slot = slots_[static_cast<std::size_t>(match.slotIndex)];
  // Nothing is reported unless both desktops are known and differ.
  if (!slot.spaceIndex || !window.spaceIndex || *slot.spaceIndex == *window.spaceIndex) return;
  // The slot's display may be its own, a mapped one or the first connected, while the window's
  // comes from Capture::display.
  const auto slotDisplay = Placement::display(slot, displays_, displayMap_);
  if (!slotDisplay) return;
  // Desktop numbers of two displays cannot be compared.
  if (!text::equal(Capture::display(window, displays_).uuid, slotDisplay->uuid)) return;
  raise(OtherSpace{window.id, match.slotIndex, *slot.spaceIndex, *window.spaceIndex});
}

}  // namespace tarnhold
