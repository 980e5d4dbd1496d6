/*
 * Simulated Accessibility calls answered from the simulated world. Each call first records a
 * SimCall in the world, then answers from SimProcess and SimWindow state, where per-window read
 * errors, read overrides and refused writes take precedence over the modelled attributes. Both
 * write calls share the private write path; the asynchronous one may defer it on the world's
 * timeline, and its answer is always posted to the loop. Observers share an ObserverState with the
 * world that holds their registrations keyed by element and notification name, and destroying an
 * observer only marks that state no longer alive.
 */
#include "sim_parts.h"

namespace tarnhold::os {

namespace {
SimCall call(std::string api, const Element& e, std::string_view name, std::string detail = {}) {
  SimCall c;
  c.api = std::move(api);
  c.pid = e.pid;
  // Application elements are recorded with element 0 whatever their id field holds.
  c.element = e.isApplication ? 0 : e.id;
  c.application = e.isApplication;
  c.name = std::string(name);
  c.detail = std::move(detail);
  return c;
}
}  // namespace

AttributeResult SimAccessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
  world_.record(call("copyAttributeValue", element, attribute));
  // The world's gate is checked before any attribute; any failure comes back with an empty value.
  if (AXError gate = world_.gate(element); gate != AXError::success) return {gate, {}};
  SimProcess* p = world_.process(element.pid);
  if (element.isApplication) {
    if (attribute == ax::kWindows) {
      // A configured windowsError replaces the list; otherwise only windows the world reports as
      // listed are returned.
      if (p->windowsError) return {*p->windowsError, {}};
      std::vector<Element> windows;
      for (SimWindow* w : world_.windowsOf(element.pid)) {
        if (world_.isListed(*w)) windows.push_back(world_.elementOf(*w));
      }
      return {AXError::success, windows};
    }
    if (attribute == ax::kRole) return {AXError::success, std::string(ax::kApplicationRole)};
    if (attribute == ax::kTitle) {
      if (p->name) return {AXError::success, *p->name};
      // An application without a name has no title value.
      return {AXError::noValue, {}};
    }
    return {AXError::attributeUnsupported, {}};
  }
  SimWindow* w = world_.window(element.pid, element.id);
  if (w == nullptr) return {AXError::invalidElement, {}};
  // Read errors are checked before overrides, and both before the modelled attributes, so any
  // attribute can be made to fail or to return a fixed value.
  if (auto it = w->readErrors.find(attribute); it != w->readErrors.end()) return {it->second, {}};
  if (auto it = w->readOverrides.find(attribute); it != w->readOverrides.end()) return {AXError::success, it->second};
  // Position and size both come from this one frame.
  const Rect frame = world_.currentFrame(*w);
  if (attribute == ax::kRole) return {AXError::success, w->role};
  if (attribute == ax::kSubrole) return {AXError::success, w->subrole};
  if (attribute == ax::kTitle) return {AXError::success, w->title};
  if (attribute == ax::kMinimized) return {AXError::success, w->minimized};
  if (attribute == ax::kFullScreen) return {AXError::success, w->fullScreen};
  if (attribute == ax::kMaximized) return {AXError::success, w->maximized};
  if (attribute == ax::kPosition) return {AXError::success, frame.origin()};
  if (attribute == ax::kSize) return {AXError::success, frame.size()};
  if (attribute == ax::kSizeHints) {
    // While maximized or full screen, the hints set for that state win; otherwise the ordinary
    // hints, and with neither there is no value.
    if ((w->maximized || w->fullScreen) && w->sizeHintsWhileMaximized) {
      return {AXError::success, *w->sizeHintsWhileMaximized};
    }
    if (w->sizeHints) return {AXError::success, *w->sizeHints};
    return {AXError::noValue, {}};
  }
  return {AXError::attributeUnsupported, {}};
}

AXError SimAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AttributeValue& value) {
  // Recorded before writing, so refused and failed writes still appear in the record.
  world_.record(call("setAttributeValue", element, attribute, describe(value)));
  return write(element, attribute, value);
}

std::shared_ptr<WorkItem> SimAccessibility::setAttributeValueAsync(const Element& element, std::string_view attribute,
                                                                   const AttributeValue& value, WriteAnswer answer) {
  // Recorded at request time, not when the write takes effect.
  world_.record(call("setAttributeValue", element, attribute, describe(value)));
  // The answer is a block on the loop like any other: cancelling it before it runs keeps it from running.
  struct Pending : WorkItem {
    bool cancelled = false;
    void cancel() override { cancelled = true; }
    bool isCancelled() const override { return cancelled; }
  };
  auto pending = std::make_shared<Pending>();
  // The attribute is copied into a string because the caller's string_view may not outlive the
  // deferred work; element and value are copied too.
  auto carryOut = [this, pending, element, attribute = std::string(attribute), value, answer = std::move(answer)] {
    // Cancellation is checked twice: before the write, so a request cancelled during the delay
    // changes nothing, and again before the answer.
    if (pending->cancelled) return;
    const AXError error = write(element, attribute, value);
    // Even when the write runs inline, the answer is posted, so it never runs inside the call to
    // setAttributeValueAsync.
    world_.loop().post([pending, error, answer] {
      if (!pending->cancelled) answer(error);
    });
  };
  // The window manager acts while the program goes on; the world's timeline runs it at its time.
  if (world_.windowManagerSeconds > 0) {
    // With a zero or negative delay the write takes effect before this returns, and only the
    // answer waits for the loop.
    world_.after(world_.windowManagerSeconds, std::move(carryOut));
  } else {
    carryOut();
  }
  return pending;
}

AXError SimAccessibility::write(const Element& element, std::string_view attribute, const AttributeValue& value) {
  if (AXError gate = world_.gate(element); gate != AXError::success) return gate;
  // Application elements accept no writes.
  if (element.isApplication) return AXError::attributeUnsupported;
  SimWindow* w = world_.window(element.pid, element.id);
  if (w == nullptr) return AXError::invalidElement;
  // Refused writes are checked before the value's type, so a refused attribute returns its error
  // even for a wrongly typed value.
  if (auto it = w->refusedWrites.find(attribute); it != w->refusedWrites.end()) return it->second;
  if (attribute == ax::kPosition) {
    const Point* p = std::get_if<Point>(&value);
    if (p == nullptr) return AXError::illegalArgument;
    // Moving or resizing clears maximized and full screen and keeps the other half of the current
    // frame: a window at (0, 0, 800, 600) given position (100, 50) requests (100, 50, 800, 600).
    w->maximized = w->fullScreen = false;
    Rect requested = world_.currentFrame(*w);
    requested.x = p->x;
    requested.y = p->y;
    world_.applyFrame(*w, requested);
    return AXError::success;
  }
  if (attribute == ax::kSize) {
    const Size* s = std::get_if<Size>(&value);
    if (s == nullptr) return AXError::illegalArgument;
    w->maximized = w->fullScreen = false;
    Rect requested = world_.currentFrame(*w);
    requested.width = s->width;
    requested.height = s->height;
    world_.applyFrame(*w, requested);
    return AXError::success;
  }
  if (attribute == ax::kMinimized) {
    const bool* b = std::get_if<bool>(&value);
    if (b == nullptr) return AXError::illegalArgument;
    w->minimized = *b;
    return AXError::success;
  }
  if (attribute == ax::kMaximized || attribute == ax::kFullScreen) {
    // Only leaving the state, as under X11; leaving maximized leaves full screen too.
    const bool* b = std::get_if<bool>(&value);
    // A true value or a non-bool value is an illegal argument; leaving full screen keeps maximized
    // as it was.
    if (b == nullptr || *b) return AXError::illegalArgument;
    w->fullScreen = false;
    if (attribute == ax::kMaximized) w->maximized = false;
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

ObserverResult SimAccessibility::createObserver(Pid pid, ObserverCallback callback) {
  world_.record(call("createObserver", Element::application(pid), {}));
  SimProcess* p = world_.process(pid);
  // A missing or terminated process is checked before any configured observerError.
  if (p == nullptr || p->terminated) return {AXError::illegalArgument, nullptr};
  if (p->observerError) return {*p->observerError, nullptr};
  auto state = std::make_shared<SimWorld::ObserverState>();
  state->pid = pid;
  state->callback = std::move(callback);
  // The world keeps its own shared pointer to the state, so the state outlives the SimObserver.
  world_.axObservers_.push_back(state);
  return {AXError::success, std::make_unique<SimObserver>(world_, state)};
}

bool SimAccessibility::isProcessTrusted() {
  world_.record(SimCall{0, "isProcessTrusted", 0, 0, false, {}, {}});
  return world_.trusted;
}

bool SimAccessibility::isProcessTrustedWithPrompt() {
  world_.record(SimCall{0, "isProcessTrustedWithPrompt", 0, 0, false, {}, {}});
  // A prompt shows only while the process is not trusted.
  if (!world_.trusted) ++world_.trustPromptsShown_;
  return world_.trusted;
}

bool SimAccessibility::canBeUntrusted() {
  // Answers from the world's switch without recording a call.
  return world_.trustCanBeMissing;
}

// Each private call is filled in only when its world switch is on and stays empty otherwise. The
// lambdas capture the world, not this object.
PrivateElementCalls SimAccessibility::lookUpPrivateElementCalls() {
  PrivateElementCalls calls;
  SimWorld* world = &world_;
  if (world_.getWindowAvailable) {
    calls.getWindow = [world](const Element& e, WindowNumber& number) {
      world->record(call("getWindow", e, {}));
      SimWindow* w = e.isApplication ? nullptr : world->window(e.pid, e.id);
      if (w == nullptr) return AXError::invalidElement;
      // A window without a number, or with number 0, fails and sets number to 0.
      number = w->number.value_or(0);
      return number != 0 ? AXError::success : AXError::failure;
    };
  }
  if (world_.remoteTokenAvailable) {
    calls.createWithRemoteToken = [world](std::span<const std::uint8_t> token) -> std::optional<Element> {
      // An unparsable token returns nothing and records no call.
      auto fields = parseRemoteToken(token);
      if (!fields) return std::nullopt;
      // The result is always a non-application element built from the token's pid and element
      // number.
      Element e{fields->pid, false, fields->elementNumber, 0};
      world->record(call("createWithRemoteToken", e, {}));
      SimProcess* p = world->process(fields->pid);
      // Only the process is checked; the element need not name an existing window.
      if (p == nullptr || p->terminated) return std::nullopt;
      return e;
    };
  }
  return calls;
}

SimObserver::~SimObserver() {
  // The state stays in the world's observer list; only the alive flag changes.
  state_->alive = false;
}

AXError SimObserver::addNotification(const Element& element, std::string_view notification) {
  world_.record(call("addNotification", element, notification));
  // Checks run in order: trust, pid match, process present and running, window exists, configured
  // registrationError, then duplicates.
  if (!world_.trusted) return AXError::apiDisabled;
  SimProcess* p = world_.process(element.pid);
  if (element.pid != state_->pid) return AXError::illegalArgument;
  if (p == nullptr || p->terminated) return AXError::invalidElement;
  if (!element.isApplication && world_.window(element.pid, element.id) == nullptr) return AXError::invalidElement;
  if (p->registrationError) return *p->registrationError;
  // For an application element the key's id is 0, so all application elements of one pid share a
  // key.
  auto key = std::make_pair(SimWorld::ObserverState::key(element), std::string(notification));
  // A duplicate leaves the set unchanged.
  if (!state_->registrations.insert(key).second) return AXError::notificationAlreadyRegistered;
  return AXError::success;
}

AXError SimObserver::removeNotification(const Element& element, std::string_view notification) {
  world_.record(call("removeNotification", element, notification));
  auto key = std::make_pair(SimWorld::ObserverState::key(element), std::string(notification));
  // Removal checks only the registration, so it succeeds even when untrusted or after the process
  // is gone.
  return state_->registrations.erase(key) > 0 ? AXError::success : AXError::notificationNotRegistered;
}

void SimObserver::addToMainLoop() {
  // Only the shared flag changes.
  state_->onMainLoop = true;
}
void SimObserver::removeFromMainLoop() {
  state_->onMainLoop = false;
}

}  // namespace tarnhold::os
