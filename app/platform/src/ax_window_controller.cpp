#include "tarnhold/app/ax_window_controller.h"

#include "tarnhold/os/log.h"
#include "tarnhold/text.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace tarnhold::app {

namespace {

std::string keyPrefix(os::Pid pid) {
  return std::to_string(pid) + "-";
}

bool within(double value, double target, double tolerance) {
  return std::fabs(value - target) <= tolerance;
}

// A value truncated toward zero and written in decimal; never undefined, whatever the application reports.
std::string truncated(double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v) + 0.0);  // + 0.0 turns -0 into 0
  return buf;
}

}  // namespace

AXWindowController::AXWindowController(os::Accessibility& accessibility, os::WindowServer& windowServer,
                                       os::Workspace& workspace, os::Clock& clock, os::MainQueue& mainQueue,
                                       Spaces& spaces)
    : accessibility_(accessibility),
      windowServer_(windowServer),
      workspace_(workspace),
      clock_(clock),
      mainQueue_(mainQueue),
      spaces_(spaces) {
  terminations_ = workspace_.observeTerminations([this](const os::RunningApplication& app) {
    const std::string prefix = keyPrefix(app.processIdentifier);
    for (auto it = elements_.lower_bound(prefix); it != elements_.end() && it->first.starts_with(prefix);) {
      it = elements_.erase(it);
    }
    unfindable_.erase(app.processIdentifier);
    fullScreen_.erase(app.processIdentifier);
  });
}

// --- Reads

std::optional<std::vector<os::Element>> AXWindowController::attributeElements(const os::Element& element,
                                                                              std::string_view name) {
  return accessibility_.copyAttributeValue(element, name).elements();
}

std::optional<std::string> AXWindowController::attributeString(const os::Element& element, std::string_view name) {
  return accessibility_.copyAttributeValue(element, name).string();
}

std::optional<bool> AXWindowController::attributeBool(const os::Element& element, std::string_view name) {
  return accessibility_.copyAttributeValue(element, name).boolean();
}

std::optional<os::Point> AXWindowController::point(const os::Element& element, std::string_view name) {
  return accessibility_.copyAttributeValue(element, name).point();
}

std::optional<os::Size> AXWindowController::size(const os::Element& element, std::string_view name) {
  return accessibility_.copyAttributeValue(element, name).size();
}

std::vector<os::WindowNumber> AXWindowController::serverWindowNumbers(os::Pid pid) {
  std::vector<os::WindowNumber> out;
  const auto list = windowServer_.copyWindowInfo(os::WindowListOption::allWindows, 0);
  if (!list) return out;
  for (const os::WindowInfo& info : *list) {
    if (!info.number || !info.ownerPid || !info.layer) continue;
    if (*info.ownerPid == pid && *info.layer == 0) out.push_back(*info.number);
  }
  return out;
}

// --- Listing

std::vector<LiveWindow> AXWindowController::windowsForApp(const std::string& bundleID) {
  std::vector<LiveWindow> out;
  for (os::Pid process : pids(bundleID)) {
    std::vector<LiveWindow> windows = windowsForPid(process);
    out.insert(out.end(), std::make_move_iterator(windows.begin()), std::make_move_iterator(windows.end()));
  }
  return out;
}

std::optional<os::Pid> AXWindowController::pid(os::Workspace& workspace, const std::string& bundleID) {
  const std::vector<os::Pid> all = pids(workspace, bundleID);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<os::Pid> AXWindowController::pids(os::Workspace& workspace, const std::string& bundleID) {
  std::vector<os::Pid> out;
  for (const os::RunningApplication& app : workspace.runningApplications()) {
    if (app.isTerminated || !app.bundleIdentifier) continue;
    if (text::equal(*app.bundleIdentifier, bundleID)) out.push_back(app.processIdentifier);
  }
  return out;
}

bool AXWindowController::isResponsive(os::Pid pid) {
  assert(mainQueue_.isMainThread());
  os::Element app = os::Element::application(pid);
  os::setMessagingTimeout(app, timeout);
  const os::AXError error = accessibility_.copyAttributeValue(app, os::ax::kWindows).error;
  return error == os::AXError::success || error == os::AXError::noValue;
}

std::vector<LiveWindow> AXWindowController::windowsForPid(os::Pid pid) {
  assert(mainQueue_.isMainThread());
  const os::Logger& log = os::Log::capture();

  // This listing replaces everything cached for the process.
  const std::string prefix = keyPrefix(pid);
  for (auto it = elements_.lower_bound(prefix); it != elements_.end() && it->first.starts_with(prefix);) {
    it = elements_.erase(it);
  }

  // The Accessibility window list (windows on the current Desktops, minimized ones included).
  os::Element app = os::Element::application(pid);
  os::setMessagingTimeout(app, timeout);
  fullScreen_.erase(pid);
  const std::optional<std::vector<os::Element>> axWindows = attributeElements(app, os::ax::kWindows);
  if (!axWindows) {
    log.info("pid %d: window list unreadable", pid);
    return {};
  }

  // Work list: each element with its window-server number, if it has one.
  struct Entry {
    os::Element element;
    std::optional<os::WindowNumber> number;
  };
  std::vector<Entry> work;
  std::set<os::WindowNumber> axNumbers;
  for (const os::Element& element : *axWindows) {
    const std::optional<os::WindowNumber> number = spaces_.windowNumber(element);
    work.push_back({element, number});
    if (number) axNumbers.insert(*number);
  }
  const std::size_t axCount = axWindows->size();

  // The process's windows as the window server knows them, on every Desktop.
  const std::vector<os::WindowNumber> serverNumbers = serverWindowNumbers(pid);
  const std::set<os::WindowNumber> serverSet(serverNumbers.begin(), serverNumbers.end());

  // Earlier misses stay cached only while the process's window set is the same.
  if (auto it = unfindable_.find(pid); it != unfindable_.end()) {
    if (serverSet.empty() || it->second.serverNumbers != serverSet) unfindable_.erase(it);
  }

  // Windows placed on a Desktop that the Accessibility list lacks are on other Desktops; those
  // missed before are not searched again.
  const std::map<os::WindowNumber, std::int64_t> desktopNumbers = spaces_.spaceIndices(serverNumbers);
  std::set<os::WindowNumber> candidates;
  for (const auto& [number, desktop] : desktopNumbers) {
    if (axNumbers.count(number) == 0) candidates.insert(number);
  }
  std::set<os::WindowNumber> cachedMisses;
  if (auto it = unfindable_.find(pid); it != unfindable_.end()) {
    for (os::WindowNumber n : candidates) {
      if (it->second.missing.count(n) != 0) cachedMisses.insert(n);
    }
  }
  std::set<os::WindowNumber> wanted;
  for (os::WindowNumber n : candidates) {
    if (cachedMisses.count(n) == 0) wanted.insert(n);
  }

  // Scan the other Desktops for the wanted windows; those not found are remembered as misses for this set of
  // windows, so the next listing does not pay for the scan again.
  if (!wanted.empty()) {
    std::set<os::WindowNumber> found;
    for (const os::Element& element : spaces_.windowElementsOnAllDesktops(pid, wanted, timeout)) {
      const std::optional<os::WindowNumber> number = spaces_.windowNumber(element);
      if (!number || wanted.count(*number) == 0) continue;
      found.insert(*number);
      work.push_back({element, number});
    }
    std::set<os::WindowNumber> misses = cachedMisses;
    for (os::WindowNumber n : wanted) {
      if (found.count(n) == 0) misses.insert(n);
    }
    if (!misses.empty()) {
      unfindable_[pid] = Unfindable{serverSet, std::move(misses)};
    } else {
      unfindable_.erase(pid);
    }
    if (spaces_.canScanOtherDesktops()) {
      log.debug(wanted.size() == 1 ? "pid %d: scanned for %ld window on other Desktops, found %ld"
                                   : "pid %d: scanned for %ld windows on other Desktops, found %ld",
                pid, wanted.size(), found.size());
    }
  }

  // When Accessibility lists nothing or misses windows, say what each list held.
  if (axCount == 0 || !candidates.empty()) {
    log.debug("pid %d: ax=%ld server=%ld onDesktops=%ld missing=%ld cachedUnfindable=%ld", pid, axCount,
              serverNumbers.size(), desktopNumbers.size(), candidates.size(), cachedMisses.size());
  }

  // The result, "AXWindows" entries first: standard windows with a position and a size, not full screen.
  std::vector<LiveWindow> result;
  std::set<os::WindowNumber> seen;
  std::size_t otherDesktopCount = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    Entry& entry = work[i];
    const bool otherDesktop = i >= axCount;
    // The first entry with a number decides for every later one with the same number.
    if (entry.number && !seen.insert(*entry.number).second) continue;
    os::Element& element = entry.element;
    os::setMessagingTimeout(element, timeout);

    const std::string role = attributeString(element, os::ax::kRole).value_or("");
    const std::string subrole = attributeString(element, os::ax::kSubrole).value_or("");
    if (role != os::ax::kWindowRole || subrole != os::ax::kStandardWindowSubrole) {
      if (otherDesktop) log.debug("pid %d: dropped other-Desktop window: role %s subrole %s", pid, role, subrole);
      continue;
    }
    if (attributeBool(element, os::ax::kFullScreen).value_or(false)) {
      if (otherDesktop) log.debug("pid %d: dropped other-Desktop window: full screen", pid);
      ++fullScreen_[pid];
      continue;
    }
    const std::optional<os::Point> position = point(element, os::ax::kPosition);
    const std::optional<os::Size> extent = size(element, os::ax::kSize);
    if (!position || !extent) {
      if (otherDesktop) log.debug("pid %d: dropped other-Desktop window: no position or size", pid);
      continue;
    }

    LiveWindow window;
    window.id = entry.number ? prefix + "w" + std::to_string(*entry.number) : prefix + std::to_string(element.hash());
    elements_[window.id] = element;
    if (otherDesktop) ++otherDesktopCount;
    window.title = attributeString(element, os::ax::kTitle).value_or("");
    window.minimized = attributeBool(element, os::ax::kMinimized).value_or(false);
    if (entry.number) {
      if (auto it = desktopNumbers.find(*entry.number); it != desktopNumbers.end()) window.spaceIndex = it->second;
    }
    window.x = position->x;
    window.y = position->y;
    window.width = extent->width;
    window.height = extent->height;
    window.sizeHints = accessibility_.copyAttributeValue(element, os::ax::kSizeHints).sizeHints();
    result.push_back(std::move(window));
  }

  // How many of them only the scan of other Desktops found.
  if (otherDesktopCount > 0) {
    log.debug(result.size() == 1 ? "listed %ld window for pid %d, %ld on other Desktops"
                                 : "listed %ld windows for pid %d, %ld on other Desktops",
              result.size(), pid, otherDesktopCount);
  }
  return result;
}

std::int64_t AXWindowController::fullScreenWindowCount(const std::vector<os::Pid>& processes) const {
  std::int64_t count = 0;
  for (os::Pid process : processes) {
    if (auto it = fullScreen_.find(process); it != fullScreen_.end()) count += it->second;
  }
  return count;
}

// --- Placing

// The steps of a placement, one after the other. Each write is sent with the Accessibility call that answers once
// the window manager carried it out, and each settle wait reads the window server from timers; between them the
// main loop serves everything else. Every continuation first checks that the placement was not cancelled, so a
// cancelled one never touches the controller again.
class AXWindowController::Placing : public ScheduledTask, public std::enable_shared_from_this<Placing> {
 public:
  Placing(AXWindowController& controller, os::Element element, const PlacementTarget& wanted, bool minimizeAfter,
          ApplyCompletion completion)
      : c_(controller),
        element_(std::move(element)),
        wanted_(wanted),
        minimizeAfter_(minimizeAfter),
        completion_(std::move(completion)) {}

  void cancel() override {
    if (std::exchange(ended_, true)) return;
    if (pending_) pending_->cancel();
  }

  void start() {
    number_ = c_.spaces_.windowNumber(element_);
    if (!number_) number_ = c_.onScreenWindowNumber(element_);

    // A maximized or full-screen window leaves that state before anything is measured: window managers keep its
    // frame until then, and decorate it otherwise, so the sizes its hints allow would be a step off. One write
    // takes it out of either or both (leaving maximized leaves full screen too; some window managers show a window
    // in both as full screen only), so the window manager is waited for once. A write that does not take still
    // leaves the placement to try.
    const bool maximized = c_.attributeBool(element_, os::ax::kMaximized).value_or(false);
    const bool fullScreen = c_.attributeBool(element_, os::ax::kFullScreen).value_or(false);
    if (!maximized && !fullScreen) return beginAttempts();
    write(os::ax::kMaximized, false, [maximized, fullScreen](Placing& self, os::AXError error) {
      if (error != os::AXError::success) {
        os::Log::restore().info("apply: window still %{public}s (error %d)",
                                !fullScreen ? "maximized"
                                : maximized ? "maximized or full screen"
                                            : "full screen",
                                static_cast<int>(error));
      }
      self.beginAttempts();
    });
  }

 private:
  enum class Step { position, size };

  static const std::vector<Step>& attempt(std::size_t index) {
    static const std::vector<Step> attempts[] = {
        {Step::position, Step::size},
        // Some applications take a position only once the size fits there.
        {Step::size, Step::position, Step::size},
    };
    return attempts[index];
  }
  static constexpr std::size_t kAttempts = 2;

  // Sends a write; `then` runs with its answer, unless the placement was cancelled meanwhile.
  template <class Then>
  void write(std::string_view attribute, const os::AttributeValue& value, Then then) {
    std::weak_ptr<Placing> weak = weak_from_this();
    pending_ = c_.accessibility_.setAttributeValueAsync(element_, attribute, value, [weak, then](os::AXError error) {
      const auto self = weak.lock();
      if (self && !self->ended_) then(*self, error);
    });
  }

  void beginAttempts() {
    // A window that only takes certain sizes (a terminal's whole character cells) is asked for the size its hints
    // allow, and has landed when it stands there: asking for more would only be refused and retried.
    target_ = wanted_;
    const Size allowed =
        wanted_.allowedSize(c_.accessibility_.copyAttributeValue(element_, os::ax::kSizeHints).sizeHints());
    target_.width = allowed.width;
    target_.height = allowed.height;
    runStep();
  }

  void runStep() {
    const Step step = attempt(attempt_)[step_];
    const os::AttributeValue value = step == Step::position
                                         ? os::AttributeValue(os::Point{target_.x, target_.y})
                                         : os::AttributeValue(os::Size{target_.width, target_.height});
    write(step == Step::position ? os::ax::kPosition : os::ax::kSize, value, [](Placing& self, os::AXError error) {
      if (error != os::AXError::success) return self.placed(false);
      if (!self.number_) return self.stepDone();
      // The window server's bounds, not Accessibility: cheap to read and answered without the application.
      self.settle(self.c_.clock_.now() + os::seconds(self.c_.settleTimeout), self.c_.currentBounds(*self.number_));
    });
  }

  // The settle wait: a reading every poll interval until two in a row agree, or the deadline passed.
  void settle(os::MonotonicTime deadline, std::optional<os::Rect> previous) {
    std::weak_ptr<Placing> weak = weak_from_this();
    pending_ = c_.mainQueue_.postAfter(c_.settlePollInterval, [weak, deadline, previous] {
      const auto self = weak.lock();
      if (!self || self->ended_) return;
      std::optional<os::Rect> current = self->c_.currentBounds(*self->number_);
      if (current == previous) return self->stepDone();
      if (self->c_.clock_.now() < deadline) return self->settle(deadline, std::move(current));
      os::Log::restore().info("window %u did not settle within %fs", *self->number_, self->c_.settleTimeout);
      self->stepDone();
    });
  }

  void stepDone() {
    if (++step_ < attempt(attempt_).size()) return runStep();
    if (c_.hasLanded(element_, target_)) return placed(true);
    os::Log::restore().info("apply attempt %ld landed at %{public}s, retrying", static_cast<long>(attempt_ + 1),
                            c_.frameDescription(element_));
    step_ = 0;
    if (++attempt_ < kAttempts) return runStep();
    placed(c_.hasLanded(element_, target_));
  }

  void placed(bool landed) {
    if (!minimizeAfter_) return end(landed);
    // Minimized whatever the placement gave, so the window at least ends in the asked state.
    const bool minimizedNow =
        c_.accessibility_.setAttributeValue(element_, os::ax::kMinimized, true) == os::AXError::success;
    end(landed && minimizedNow);
  }

  void end(bool answer) {
    ended_ = true;
    pending_.reset();
    const ApplyCompletion completion = std::move(completion_);
    completion(answer);
  }

  AXWindowController& c_;
  const os::Element element_;
  const PlacementTarget wanted_;
  const bool minimizeAfter_;
  ApplyCompletion completion_;
  PlacementTarget target_;
  std::optional<os::WindowNumber> number_;
  std::size_t attempt_ = 0;
  std::size_t step_ = 0;
  std::shared_ptr<os::WorkItem> pending_;  // the write or the settle reading under way
  bool ended_ = false;
};

// A Desktop move waiting for the Desktop services' confirmation.
class AXWindowController::MoveOperation : public ScheduledTask {
 public:
  void cancel() override {
    if (std::exchange(cancelled, true)) return;
    if (pending) pending->cancel();
  }
  std::shared_ptr<os::WorkItem> pending;
  bool cancelled = false;
};

AXWindowController::~AXWindowController() {
  for (const auto& weak : operations_) {
    if (const auto operation = weak.lock()) operation->cancel();
  }
}

std::shared_ptr<ScheduledTask> AXWindowController::track(std::shared_ptr<ScheduledTask> operation) {
  std::erase_if(operations_, [](const auto& weak) { return weak.expired(); });
  operations_.push_back(operation);
  return operation;
}

std::shared_ptr<ScheduledTask> AXWindowController::apply(const PlacementTarget& target, const std::string& windowID,
                                                         ApplyCompletion completion) {
  assert(mainQueue_.isMainThread());
  auto answer = [&completion](bool placed) -> std::shared_ptr<ScheduledTask> {
    completion(placed);
    return nullptr;
  };
  auto it = elements_.find(windowID);
  if (it == elements_.end()) {
    os::Log::restore().error("apply: no element for %{public}s", windowID);
    return answer(false);
  }
  const os::Element element = it->second;
  const bool minimized = attributeBool(element, os::ax::kMinimized).value_or(false);
  if (minimized) {
    // A minimized target leaves the window as it is, frame included.
    if (target.minimized) return answer(true);
    if (accessibility_.setAttributeValue(element, os::ax::kMinimized, false) != os::AXError::success) {
      return answer(false);
    }
  }
  auto placing =
      std::make_shared<Placing>(*this, element, target, !minimized && target.minimized, std::move(completion));
  track(placing);
  placing->start();
  return placing;
}

bool AXWindowController::hasLanded(const os::Element& element, const PlacementTarget& target) {
  const std::optional<os::Point> position = point(element, os::ax::kPosition);
  const std::optional<os::Size> extent = size(element, os::ax::kSize);
  if (!position || !extent) return false;
  return within(position->x, target.x, kLandingTolerance) && within(position->y, target.y, kLandingTolerance) &&
         within(extent->width, target.width, kLandingTolerance) &&
         within(extent->height, target.height, kLandingTolerance);
}

std::vector<std::pair<os::WindowNumber, os::Rect>> AXWindowController::onScreenWindows(os::Pid pid) {
  std::vector<std::pair<os::WindowNumber, os::Rect>> out;
  const auto list = windowServer_.copyWindowInfo(os::WindowListOption::onScreenOnly, 0);
  if (!list) return out;
  for (const os::WindowInfo& info : *list) {
    if (!info.number || !info.ownerPid || !info.layer || !info.bounds) continue;
    if (*info.ownerPid == pid && *info.layer == 0) out.emplace_back(*info.number, *info.bounds);
  }
  return out;
}

std::optional<os::WindowNumber> AXWindowController::onScreenWindowNumber(const os::Element& element) {
  const std::optional<os::Point> position = point(element, os::ax::kPosition);
  const std::optional<os::Size> extent = size(element, os::ax::kSize);
  if (!position || !extent) return std::nullopt;
  for (const auto& [number, bounds] : onScreenWindows(element.pid)) {
    if (within(bounds.x, position->x, kLandingTolerance) && within(bounds.y, position->y, kLandingTolerance) &&
        within(bounds.width, extent->width, kLandingTolerance) &&
        within(bounds.height, extent->height, kLandingTolerance)) {
      return number;
    }
  }
  return std::nullopt;
}

std::optional<os::Rect> AXWindowController::currentBounds(os::WindowNumber number) {
  const auto list = windowServer_.copyWindowInfo(os::WindowListOption::singleWindow, number);
  if (!list || list->empty()) return std::nullopt;
  return list->front().bounds;
}

std::string AXWindowController::frameDescription(const os::Element& element) {
  const os::Point position = point(element, os::ax::kPosition).value_or(os::Point{});
  const os::Size extent = size(element, os::ax::kSize).value_or(os::Size{});
  return "(" + truncated(position.x) + "," + truncated(position.y) + ") " + truncated(extent.width) + "x" +
         truncated(extent.height);
}

// --- Desktop moves

std::shared_ptr<ScheduledTask> AXWindowController::moveWindow(const std::string& windowID, std::int64_t desktop,
                                                              const std::string& displayUUID,
                                                              MoveCompletion completion) {
  assert(mainQueue_.isMainThread());
  const os::Logger& log = os::Log::restore();
  auto answer = [&completion](DesktopMoveResult result) -> std::shared_ptr<ScheduledTask> {
    completion(result);
    return nullptr;
  };
  auto it = elements_.find(windowID);
  if (it == elements_.end()) {
    log.error("moveWindow: no element for %{public}s", windowID);
    return answer(DesktopMoveResult::failed());
  }
  const os::Element element = it->second;
  // A minimized window is not moved between Desktops.
  if (attributeBool(element, os::ax::kMinimized).value_or(false)) return answer(DesktopMoveResult::alreadyThere());
  const std::optional<os::WindowNumber> number = spaces_.windowNumber(element);
  if (!number) {
    log.info("moveWindow: no window number for %{public}s", windowID);
    return answer(DesktopMoveResult::failed());
  }

  auto operation = std::make_shared<MoveOperation>();
  std::weak_ptr<MoveOperation> weak = operation;
  const os::WindowNumber n = *number;
  operation->pending = spaces_.moveWindow(
      n, desktop, displayUUID,
      [this, weak, n, desktop, displayUUID, completion = std::move(completion)](DesktopMoveResult result) {
        // Gone or cancelled: the caller no longer waits (and the controller may be gone).
        const auto op = weak.lock();
        if (!op || op->cancelled) return;
        const os::Logger& restoreLog = os::Log::restore();
        switch (result.kind) {
          case DesktopMoveResult::Kind::moved:
            restoreLog.info("moved window %u to Desktop %ld on %{public}s", n, desktop, displayUUID);
            break;
          case DesktopMoveResult::Kind::alreadyThere:
            break;
          case DesktopMoveResult::Kind::desktopMissing:
            restoreLog.info("window %u: Desktop %ld missing on %{public}s (it has %ld)", n, desktop, displayUUID,
                            result.available);
            break;
          case DesktopMoveResult::Kind::failed:
            restoreLog.info("could not move window %u to Desktop %ld on %{public}s", n, desktop, displayUUID);
            break;
          case DesktopMoveResult::Kind::unsupported:
            // After repeated timeouts the system may well support moves: this session stopped trying.
            if (spaces_.movesDisabled()) {
              restoreLog.info("moving window %u between Desktops stopped for this session", n);
            } else {
              restoreLog.info("moving window %u between Desktops unsupported on this system", n);
            }
            break;
        }
        completion(result);
      });
  if (!operation->pending) return nullptr;  // answered inside the call
  return track(operation);
}

}  // namespace tarnhold::app
