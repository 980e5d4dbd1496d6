/*
 * Watches application launches and terminations through the workspace and, per process, keeps one
 * Accessibility observer that reports window creation and title changes. start() registers the
 * workspace handlers, and observe(pid) adds an observer that lives in observers_ until the process
 * terminates or stopObserving is called. Every Accessibility event ends in handle(), which adds
 * title-change registration to new windows and passes the pid to onWindowsChanged.
 */
#include "tarnhold/app/app_watcher.h"

#include "tarnhold/os/log.h"

namespace tarnhold::app {

AppWatcher::AppWatcher(os::Workspace& workspace, os::Accessibility& accessibility)
    : workspace_(workspace), accessibility_(accessibility) {}

void AppWatcher::start() {
  // The registrations end with the watcher, and an ended registration receives nothing more, so the
  // handlers may refer to it directly.
  tokens_.push_back(workspace_.observeLaunches([this](const os::RunningApplication& app) {
    // Processes without the regular activation policy are never reported as launches.
    if (app.activationPolicy != os::ActivationPolicy::regular) return;
    // The callback is copied first, so an unset one is skipped and reassigning it during the call
    // cannot destroy the running function.
    if (auto callback = onLaunch) callback(app);
  }));
  tokens_.push_back(workspace_.observeTerminations([this](const os::RunningApplication& app) {
    // The observer is dropped for every terminated process, even one without a bundle identifier
    // that onTerminate never hears of.
    stopObserving(app.processIdentifier);
    if (!app.bundleIdentifier) return;
    if (auto callback = onTerminate) callback(*app.bundleIdentifier, app.processIdentifier);
  }));
}

void AppWatcher::observe(os::Pid pid) {
  // A repeated call keeps the existing observer and its registrations.
  if (observers_.count(pid) > 0) return;
  // The observer belongs to this watcher and delivers nothing once destroyed.
  os::ObserverResult made = accessibility_.createObserver(
      pid, [this](const os::Element& element, const std::string& notification) { handle(notification, element); });
  if (made.error != os::AXError::success || !made.observer) {
    os::Log::restore().error("AXObserverCreate failed for pid %d", pid);
    return;
  }
  os::AccessibilityObserver& observer = *made.observer;
  // The reference stays valid after the move, since the observer itself stays where it is on the
  // heap.
  observers_[pid] = std::move(made.observer);

  const os::Element application = os::Element::application(pid);
  registerNotification(observer, application, os::ax::kWindowCreatedNotification, pid);
  // Windows that exist already report their title changes too. A failed read is not worth a message: the
  // window-created registration above still reports new windows.
  const os::AttributeResult windows = accessibility_.copyAttributeValue(application, os::ax::kWindows);
  if (auto elements = windows.elements()) {
    for (const os::Element& window : *elements) {
      registerNotification(observer, window, os::ax::kTitleChangedNotification, pid);
    }
  }
  observer.addToMainLoop();
}

void AppWatcher::stopObserving(os::Pid pid) {
  auto it = observers_.find(pid);
  if (it == observers_.end()) return;
  std::unique_ptr<os::AccessibilityObserver> observer = std::move(it->second);
  observers_.erase(it);
  observer->removeFromMainLoop();
}

void AppWatcher::registerNotification(os::AccessibilityObserver& observer, const os::Element& element,
                                      std::string_view notification, os::Pid pid) {
  // A failure is only logged; the caller goes on with the other registrations.
  const os::AXError error = observer.addNotification(element, notification);
  if (error != os::AXError::success) {
    os::Log::restore().error("AXObserverAddNotification %{public}s failed for pid %d: %d", notification, pid,
                             os::code(error));
  }
}

void AppWatcher::handle(const std::string& notification, const os::Element& element) {
  const os::Pid pid = element.pid;
  if (notification == os::ax::kWindowCreatedNotification) {
    // A process no longer observed gets no registration, but the event is still forwarded below.
    if (auto it = observers_.find(pid); it != observers_.end()) {
      registerNotification(*it->second, element, os::ax::kTitleChangedNotification, pid);
    }
  }
  os::Log::restore().debug("ax event %{public}s pid %d", notification, pid);
  if (auto callback = onWindowsChanged) callback(pid);
}

}  // namespace tarnhold::app
