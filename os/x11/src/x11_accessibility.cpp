/*
 * Answers attribute reads and writes for X11 windows and for applications, and keeps the
 * registrations of observers. Reads enter at copyAttributeValue: an application element answers
 * its role, title and window list itself, while a window element maps the attribute to the server
 * reads it needs (needOf) and tries fromBatch before reading that one window. read sends every
 * request for all its windows before awaiting any reply, and answer turns the resulting
 * WindowReads into a value or an error. Listing an application's windows leaves a Listing; the
 * first read of a listed window soon after fills batch_ for every listed window, and
 * messagesSent() going up or age drops it. setAttributeValueAsync answers through the main queue
 * and can be cancelled through the returned WorkItem.
 */
#include "process_info.h"
#include "x11_parts.h"

#include <algorithm>
#include <chrono>

namespace tarnhold::os {

namespace {

// A messagingTimeout of zero or below means the element has none of its own, so the default
// applies; the deadline runs from this call.
Deadline deadlineFor(const Element& element) {
  return deadlineIn(element.messagingTimeout > 0 ? element.messagingTimeout : ax::kDefaultMessagingTimeout);
}

// Only a server error, such as a window that no longer exists, makes the element invalid; a
// timeout or a broken connection is reported as cannotComplete.
AXError failureOf(const X11Status& status) {
  return status.failure == X11Failure::serverError ? AXError::invalidElement : AXError::cannotComplete;
}

// Dock, desktop and menu windows fall through to AXUnknown.
std::string_view subroleOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::normal:
      return ax::kStandardWindowSubrole;
    case WindowKind::dialog:
      return ax::kDialogSubrole;
    case WindowKind::floating:
      return "AXFloatingWindow";
    case WindowKind::dock:
    case WindowKind::desktop:
    case WindowKind::menu:
      break;
  }
  return "AXUnknown";
}

// A window element's id holds its X window id.
xcb_window_t windowOf(const Element& element) {
  return static_cast<xcb_window_t>(element.id);
}

}  // namespace

namespace {

// The reads an attribute of a window needs.
enum ReadNeed : unsigned {
  // Bits that combine; kNeedEverything is 1|2|4|8|16 = 31, every read at once.
  kNeedKind = 1,
  kNeedTitle = 2,
  kNeedStates = 4,
  kNeedGeometry = 8,
  kNeedHints = 16,
  kNeedEverything = 31,
};

// The reads one attribute needs, as bits; 0 marks an attribute a window does not support, which
// copyAttributeValue answers with attributeUnsupported. Size hints also need the geometry, as
// answer combines both.
unsigned needOf(std::string_view attribute) {
  if (attribute == ax::kRole || attribute == ax::kSubrole) return kNeedKind;
  if (attribute == ax::kTitle) return kNeedTitle;
  if (attribute == ax::kMinimized || attribute == ax::kFullScreen || attribute == ax::kMaximized) return kNeedStates;
  if (attribute == ax::kPosition || attribute == ax::kSize) return kNeedGeometry;
  if (attribute == ax::kSizeHints) return kNeedHints | kNeedGeometry;
  return 0;
}

// A window's attributes read together in one batch are used for this long at most, and each attribute once:
// they are what a listing of the windows reads right after it, not a cache of the windows.
constexpr std::chrono::milliseconds kBatchLifetime{100};
// A listing's windows are read together when the first of them is read this soon after it.
constexpr std::chrono::milliseconds kListingLifetime{500};

}  // namespace

// Sends, for every window, only the requests that `needs` asks for, and only then awaits the
// replies, all against the same deadline, so the server is waited on once for the whole list
// rather than once per window. For example, two windows with kNeedTitle|kNeedGeometry put four
// requests out before the first await. Each WindowReads keeps the needs and a status for every
// read, which answer uses to tell a missing value from a failed read.
std::vector<X11Accessibility::WindowReads> X11Accessibility::read(const std::vector<xcb_window_t>& windows,
                                                                  unsigned needs, Deadline deadline) {
  struct Asks {
    std::optional<xcb_get_window_attributes_cookie_t> exists;
    std::optional<X11Session::Impl::TitleAsk> title;
    std::optional<xcb_get_property_cookie_t> states;
    std::optional<X11Session::Impl::GeometryAsk> geometry;
    std::optional<xcb_get_property_cookie_t> hints;
  };
  // Every request first, then every answer: one exchange with the server for all of them.
  std::vector<Asks> asks;
  asks.reserve(windows.size());
  for (xcb_window_t w : windows) {
    Asks a;
    // The attributes request only proves the window exists; its kind comes from the client record
    // once that request has answered.
    if ((needs & kNeedKind) != 0) a.exists = xcb_get_window_attributes(impl_.x().xcb(), w);
    if ((needs & kNeedTitle) != 0) a.title = impl_.askTitle(w);
    if ((needs & kNeedStates) != 0) a.states = impl_.askStates(w);
    if ((needs & kNeedHints) != 0) a.hints = impl_.askNormalHints(w);
    if ((needs & kNeedGeometry) != 0) a.geometry = impl_.askGeometry(w);
    asks.push_back(a);
  }
  // Results stay in the order of `windows`, which fromBatch relies on to pair them by index.
  std::vector<WindowReads> out(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Asks& a = asks[i];
    WindowReads& r = out[i];
    r.needs = needs;
    // A failed attributes request leaves kind empty with kindStatus saying why; a missing record
    // leaves it empty with an ok status.
    if (a.exists && impl_.x().await<xcb_get_window_attributes_reply_t>(*a.exists, deadline, &r.kindStatus)) {
      if (const ClientRecord* record = impl_.readRecord(windows[i], deadline)) r.kind = record->kind;
    }
    if (a.title) r.title = impl_.takeTitle(*a.title, deadline, &r.titleStatus);
    if (a.states) r.states = impl_.takeStates(*a.states, deadline, &r.statesStatus);
    if (a.hints) r.hints = impl_.takeNormalHints(*a.hints, deadline, &r.hintsStatus);
    if (a.geometry) r.geometry = impl_.takeGeometry(*a.geometry, deadline, &r.geometryStatus);
  }
  return out;
}

AttributeResult X11Accessibility::answer(std::string_view attribute, const WindowReads& r) {
  if (attribute == ax::kRole || attribute == ax::kSubrole) {
    // An empty kind with an ok status means the window answered but has no client record, reported
    // as an invalid element.
    if (!r.kind) return {r.kindStatus.ok() ? AXError::invalidElement : failureOf(r.kindStatus), {}};
    if (attribute == ax::kRole) return {AXError::success, std::string(ax::kWindowRole)};
    return {AXError::success, std::string(subroleOf(*r.kind))};
  }
  if (attribute == ax::kTitle) {
    // A title that is simply absent, with no failure, is noValue rather than an error.
    if (!r.title) return {r.titleStatus.ok() ? AXError::noValue : failureOf(r.titleStatus), {}};
    return {AXError::success, *r.title};
  }
  if (attribute == ax::kMinimized || attribute == ax::kFullScreen) {
    if (!r.states) return {failureOf(r.statesStatus), {}};
    // Hidden means minimized here; WM_STATE is not read, as some window managers make every window on
    // another Desktop iconic.
    const xcb_atom_t wanted =
        attribute == ax::kMinimized ? impl_.x().ewmh()._NET_WM_STATE_HIDDEN : impl_.x().ewmh()._NET_WM_STATE_FULLSCREEN;
    // The value is a bool: whether the state list holds the wanted atom.
    return {AXError::success, std::find(r.states->begin(), r.states->end(), wanted) != r.states->end()};
  }
  if (attribute == ax::kMaximized) {
    if (!r.states) return {failureOf(r.statesStatus), {}};
    const xcb_ewmh_connection_t& e = impl_.x().ewmh();
    // Either direction counts, so a window maximized only vertically reads as maximized.
    return {AXError::success, std::any_of(r.states->begin(), r.states->end(), [&](xcb_atom_t a) {
              return a == e._NET_WM_STATE_MAXIMIZED_VERT || a == e._NET_WM_STATE_MAXIMIZED_HORZ;
            })};
  }
  if (attribute == ax::kPosition || attribute == ax::kSize) {
    if (!r.geometry) return {failureOf(r.geometryStatus), {}};
    if (attribute == ax::kPosition) return {AXError::success, r.geometry->frame.origin()};
    return {AXError::success, r.geometry->frame.size()};
  }
  if (attribute == ax::kSizeHints) {
    if (!r.hints) return {failureOf(r.hintsStatus), {}};
    // Hints are an optional inside an optional: an empty outer one is a failed read, an empty
    // inner one a window without normal hints, answered as noValue.
    if (!*r.hints) return {AXError::noValue, {}};
    if (!r.geometry) return {failureOf(r.geometryStatus), {}};
    // frameSizeHints combines the hints with the window's geometry, which is why size hints also
    // request the geometry.
    return {AXError::success, frameSizeHints(**r.hints, *r.geometry)};
  }
  return {AXError::attributeUnsupported, {}};
}

// Answers from the batch when it can; nullopt sends the caller to the server. Entries made before
// the latest write or older than kBatchLifetime are dropped first. A window with no entry that
// belongs to a listing still fresh (no write since, within kListingLifetime) makes the whole
// listing be read here and consumes the listing. Each attribute is served once per entry: asking
// it a second time drops the entry. For example, with windows A and B listed at 0 ms, B's title at
// 200 ms reads both, A's position at 250 ms comes from the batch, and A's position again at 260 ms
// goes to the server.
std::optional<AttributeResult> X11Accessibility::fromBatch(xcb_window_t window, std::string_view attribute,
                                                           Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  // Stale once we have written anything (a move, a state, a Desktop) or after its short lifetime.
  const std::uint64_t writes = impl_.x().messagesSent();
  std::erase_if(batch_, [&](const auto& entry) {
    return entry.second.writes != writes || now - entry.second.at > kBatchLifetime;
  });
  auto it = batch_.find(window);
  if (it == batch_.end() && listing_ && listing_->writes == writes && now - listing_->at <= kListingLifetime &&
      std::find(listing_->windows.begin(), listing_->windows.end(), window) != listing_->windows.end()) {
    // The first read of a listed window reads every listed window's attributes at once.
    std::vector<xcb_window_t> windows = std::move(listing_->windows);
    // The listing is used up: after this, a window missing from the batch is read alone.
    listing_.reset();
    std::vector<WindowReads> reads = read(windows, kNeedEverything, deadline);
    for (std::size_t i = 0; i < windows.size(); ++i) {
      // Each entry starts with no attribute served and is stamped with this time and write count.
      batch_.insert_or_assign(windows[i], Batched{std::move(reads[i]), {}, now, writes});
    }
    it = batch_.find(window);
  }
  if (it == batch_.end()) return std::nullopt;
  // Read again: from the server, as everything after it.
  if (!it->second.served.insert(std::string(attribute)).second) {
    batch_.erase(it);
    return std::nullopt;
  }
  return answer(attribute, it->second.reads);
}

// Application elements answer role, windows and title without reading a window; any other
// application attribute is unsupported. For a window element, an id of 0 is invalid and an
// attribute needOf does not know is unsupported; then the batch is tried, then a read of this
// window with only the bits the attribute needs.
AttributeResult X11Accessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
  const Deadline deadline = deadlineFor(element);
  if (element.isApplication) {
    if (attribute == ax::kRole) return {AXError::success, std::string(ax::kApplicationRole)};
    if (attribute == ax::kWindows) {
      // Every Desktop's windows of the process, front to back; minimized ones included.
      const auto list = impl_.clientList(true, deadline);
      if (!list) return {AXError::cannotComplete, {}};
      // The records supply each window's pid; a window without one is left out of the list.
      impl_.ensureRecords(*list, deadline);
      std::vector<Element> windows;
      std::vector<xcb_window_t> numbers;
      for (xcb_window_t w : *list) {
        const ClientRecord* r = impl_.record(w);
        if (r != nullptr && r->pid == element.pid) {
          windows.push_back(Element{element.pid, false, w, 0});
          numbers.push_back(w);
        }
      }
      // A process that is gone answers nothing, as an application that cannot be reached.
      if (windows.empty() && !impl_.alive(element.pid)) return {AXError::cannotComplete, {}};
      // Reads of these windows' attributes usually follow: the first of them reads them all at once.
      batch_.clear();
      // The listing keeps the write count and the time, so fromBatch uses it only until a write or
      // until kListingLifetime has passed.
      listing_ = Listing{std::move(numbers), std::chrono::steady_clock::now(), impl_.x().messagesSent()};
      return {AXError::success, windows};
    }
    if (attribute == ax::kTitle) {
      // The title is the running application's localized name; a process that is not listed, or
      // has no name, answers noValue.
      for (const RunningApplication& app : impl_.runningApplications(deadline)) {
        if (app.processIdentifier == element.pid && app.localizedName) return {AXError::success, *app.localizedName};
      }
      return {AXError::noValue, {}};
    }
    return {AXError::attributeUnsupported, {}};
  }

  const xcb_window_t w = windowOf(element);
  if (w == 0) return {AXError::invalidElement, {}};
  const unsigned need = needOf(attribute);
  if (need == 0) return {AXError::attributeUnsupported, {}};
  // This may read every listed window, not only this one.
  if (std::optional<AttributeResult> batched = fromBatch(w, attribute, deadline)) return *batched;
  // One window was read, so front() is its result.
  return answer(attribute, read({w}, need, deadline).front());
}

// Position and size need a Point or a Size; maximized and full screen accept only false, so asking
// a window into those states is an illegal argument. Any other attribute goes to writeMinimized,
// which refuses all but minimized.
AXError X11Accessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AttributeValue& value) {
  if (element.isApplication) return AXError::attributeUnsupported;
  const xcb_window_t w = windowOf(element);
  if (w == 0) return AXError::invalidElement;
  const Deadline deadline = deadlineFor(element);
  if (attribute == ax::kPosition || attribute == ax::kSize) {
    const std::optional<FrameWrite> frame = frameWrite(attribute, value);
    if (!frame) return AXError::illegalArgument;
    return impl_.sendMoveResize(w, frame->position, frame->size, deadline);
  }
  if (attribute == ax::kMaximized || attribute == ax::kFullScreen) {
    const bool* on = std::get_if<bool>(&value);
    if (on == nullptr || *on) return AXError::illegalArgument;
    X11Status status;
    // The flag says which state to leave: true for maximized, false for full screen.
    if (!impl_.sendLeaveStates(w, attribute == ax::kMaximized, deadline, &status)) return failureOf(status);
    return AXError::success;
  }
  return writeMinimized(w, attribute, value, deadline);
}

// Returns the Write at once; its cancel also cancels the inner wait. give posts the answer to the
// main queue, where it is dropped if the Write was cancelled by the time the task runs. The queue
// is captured by reference and must still exist when a wait calls give.
std::shared_ptr<WorkItem> X11Accessibility::setAttributeValueAsync(const Element& element, std::string_view attribute,
                                                                   const AttributeValue& value, WriteAnswer answer) {
  // The answer always comes on a later turn of the loop, also when it is known at once.
  struct Write : WorkItem {
    void cancel() override {
      // exchange makes a second cancel do nothing.
      if (std::exchange(cancelled, true)) return;
      if (wait) wait->cancel();
    }
    bool isCancelled() const override { return cancelled; }
    bool cancelled = false;
    std::shared_ptr<WorkItem> wait;
  };
  auto write = std::make_shared<Write>();
  MainQueue& queue = impl_.queue();
  auto give = [write, &queue, answer = std::move(answer)](AXError error) {
    queue.post([write, answer, error] {
      // A cancel before this task runs keeps the answer from being called, even when the error was
      // known at once.
      if (!write->cancelled) answer(error);
    });
  };
  // Application elements get a window of 0 and so reach the last branch, where setAttributeValue
  // answers attributeUnsupported.
  const xcb_window_t w = element.isApplication ? 0 : windowOf(element);
  const Deadline deadline = deadlineFor(element);
  if (w != 0 && (attribute == ax::kPosition || attribute == ax::kSize)) {
    const std::optional<FrameWrite> frame = frameWrite(attribute, value);
    if (!frame) {
      give(AXError::illegalArgument);
    } else {
      // Keeping the wait lets cancel reach it; moveResize calls give with the outcome.
      write->wait = impl_.moveResize(w, frame->position, frame->size, deadline, give);
    }
  } else if (w != 0 && (attribute == ax::kMaximized || attribute == ax::kFullScreen)) {
    // Only leaving the state: a window is put into it by its user.
    const bool* on = std::get_if<bool>(&value);
    if (on == nullptr || *on) {
      give(AXError::illegalArgument);
    } else {
      // Leaving maximized leaves full screen too: one write gives the window its own frame back.
      write->wait = impl_.leaveStates(w, attribute == ax::kMaximized, deadline,
                                      [give](const X11Session::Impl::LeftStates& left, const X11Status& status) {
                                        // Without a geometry in the result, the status decides the
                                        // error; with one, a set `stayed` answers cannotComplete.
                                        if (!left.geometry) return give(failureOf(status));
                                        give(left.stayed ? AXError::cannotComplete : AXError::success);
                                      });
    }
  } else {
    // Nothing to wait for.
    give(setAttributeValue(element, attribute, value));
  }
  return write;
}

// Only one side of the frame is set, the other left empty. Any attribute other than position is
// taken as size, as callers pass only those two.
std::optional<X11Accessibility::FrameWrite> X11Accessibility::frameWrite(std::string_view attribute,
                                                                         const AttributeValue& value) {
  if (attribute == ax::kPosition) {
    const Point* p = std::get_if<Point>(&value);
    if (p == nullptr) return std::nullopt;
    return FrameWrite{*p, std::nullopt};
  }
  const Size* s = std::get_if<Size>(&value);
  if (s == nullptr) return std::nullopt;
  return FrameWrite{std::nullopt, *s};
}

AXError X11Accessibility::writeMinimized(xcb_window_t w, std::string_view attribute, const AttributeValue& value,
                                         Deadline deadline) {
  // Minimizing sends WM_CHANGE_STATE to the root window; unminimizing activates the window.
  // Existence is checked first, so a window that is gone fails instead of succeeding. Success
  // means the request was sent, not that the window manager acted on it.
  if (attribute != ax::kMinimized) return AXError::attributeUnsupported;
  const bool* minimize = std::get_if<bool>(&value);
  if (minimize == nullptr) return AXError::illegalArgument;
  X11Status status;
  if (!impl_.windowExists(w, deadline, &status)) return failureOf(status);
  if (*minimize) {
    // IconicState as the ICCCM defines it.
    constexpr std::uint32_t kIconicState = 3;
    impl_.x().sendRootMessage(w, impl_.x().atoms().wmChangeState, kIconicState);
  } else {
    impl_.activate(w);
  }
  return AXError::success;
}

ObserverResult X11Accessibility::createObserver(Pid pid, ObserverCallback callback) {
  // Only a living process with a positive pid gets an observer.
  if (pid <= 0 || !impl_.alive(pid)) return {AXError::illegalArgument, nullptr};
  return {AXError::success, std::make_unique<X11Observer>(impl_, impl_.addObserver(pid, std::move(callback)))};
}

PrivateElementCalls X11Accessibility::lookUpPrivateElementCalls() {
  PrivateElementCalls calls;
  // A window element's number is its X window id. There is no remote-token call: the client list already
  // holds the windows of every Desktop.
  calls.getWindow = [](const Element& e, WindowNumber& number) {
    // Rejects application elements and any id outside 1 to 0xFFFFFFFF, the range of an X window
    // id.
    if (e.isApplication || e.id == 0 || e.id > 0xFFFFFFFFu) return AXError::illegalArgument;
    number = static_cast<WindowNumber>(e.id);
    return AXError::success;
  };
  return calls;
}

X11Observer::~X11Observer() {
  // Not alive already: the session ended first.
  if (!state_->alive) return;
  state_->alive = false;
  impl_.observerEnded();
}

// Only window-created and title-changed notifications are supported, and only for elements of the
// observer's own process. Key 0 stands for the application itself.
AXError X11Observer::addNotification(const Element& element, std::string_view notification) {
  if (element.pid != state_->pid) return AXError::illegalArgument;
  if (notification != ax::kWindowCreatedNotification && notification != ax::kTitleChangedNotification) {
    return AXError::notificationUnsupported;
  }
  if (!impl_.alive(element.pid)) return AXError::invalidElement;
  const Deadline deadline = deadlineIn(ax::kDefaultMessagingTimeout);
  const std::uint64_t key = element.isApplication ? 0 : element.id;
  // The window's existence is asked before the catching up, which waits for its answer too.
  std::optional<xcb_get_window_attributes_cookie_t> exists;
  if (!element.isApplication) exists = xcb_get_window_attributes(impl_.x().xcb(), windowOf(element));
  impl_.catchUp();
  if (exists) {
    X11Status status;
    // A window that is gone fails here, before anything is registered.
    if (!impl_.x().await<xcb_get_window_attributes_reply_t>(*exists, deadline, &status)) return failureOf(status);
  }
  // A repeated pair of key and notification answers notificationAlreadyRegistered without watching
  // again.
  if (!state_->registrations.emplace(key, std::string(notification)).second) {
    return AXError::notificationAlreadyRegistered;
  }
  if (notification == ax::kTitleChangedNotification) {
    if (!element.isApplication) {
      impl_.watchProperties(windowOf(element));
    } else if (auto list = impl_.clientList(false, deadline)) {
      impl_.ensureRecords(*list, deadline);
      for (xcb_window_t w : *list) {
        if (const ClientRecord* r = impl_.record(w); r != nullptr && r->pid == element.pid) impl_.watchProperties(w);
      }
    }
  }
  return AXError::success;
}

AXError X11Observer::removeNotification(const Element& element, std::string_view notification) {
  // Only the registration is erased; no watch is undone here.
  const std::uint64_t key = element.isApplication ? 0 : element.id;
  return state_->registrations.erase({key, std::string(notification)}) > 0 ? AXError::success
                                                                           : AXError::notificationNotRegistered;
}

}  // namespace tarnhold::os
