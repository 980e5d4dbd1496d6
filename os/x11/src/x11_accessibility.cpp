#include "process_info.h"
#include "x11_parts.h"

#include <algorithm>

namespace tarnhold::os {

namespace {

Deadline deadlineFor(const Element& element) {
  return deadlineIn(element.messagingTimeout > 0 ? element.messagingTimeout : ax::kDefaultMessagingTimeout);
}

AXError failureOf(const X11Status& status) {
  return status.failure == X11Failure::serverError ? AXError::invalidElement : AXError::cannotComplete;
}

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

xcb_window_t windowOf(const Element& element) {
  return static_cast<xcb_window_t>(element.id);
}

}  // namespace

AttributeResult X11Accessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
  const Deadline deadline = deadlineFor(element);
  if (element.isApplication) {
    if (attribute == ax::kRole) return {AXError::success, std::string(ax::kApplicationRole)};
    if (attribute == ax::kWindows) {
      // Every Desktop's windows of the process, front to back; minimized ones included.
      const auto list = impl_.clientList(true, deadline);
      if (!list) return {AXError::cannotComplete, {}};
      impl_.ensureRecords(*list, deadline);
      std::vector<Element> windows;
      for (xcb_window_t w : *list) {
        const ClientRecord* r = impl_.record(w);
        if (r != nullptr && r->pid == element.pid) windows.push_back(Element{element.pid, false, w, 0});
      }
      // A process that is gone answers nothing, as an application that cannot be reached.
      if (windows.empty() && !processAlive(element.pid)) return {AXError::cannotComplete, {}};
      return {AXError::success, windows};
    }
    if (attribute == ax::kTitle) {
      for (const RunningApplication& app : impl_.runningApplications(deadline)) {
        if (app.processIdentifier == element.pid && app.localizedName) return {AXError::success, *app.localizedName};
      }
      return {AXError::noValue, {}};
    }
    return {AXError::attributeUnsupported, {}};
  }

  const xcb_window_t w = windowOf(element);
  if (w == 0) return {AXError::invalidElement, {}};
  X11Status status;
  if (attribute == ax::kRole || attribute == ax::kSubrole) {
    const std::optional<WindowKind> kind = impl_.kind(w, deadline, &status);
    if (!kind) return {status.ok() ? AXError::invalidElement : failureOf(status), {}};
    if (attribute == ax::kRole) return {AXError::success, std::string(ax::kWindowRole)};
    return {AXError::success, std::string(subroleOf(*kind))};
  }
  if (attribute == ax::kTitle) {
    const std::optional<std::string> title = impl_.title(w, deadline, &status);
    if (!title) return {status.ok() ? AXError::noValue : failureOf(status), {}};
    return {AXError::success, *title};
  }
  if (attribute == ax::kMinimized || attribute == ax::kFullScreen) {
    const auto st = impl_.states(w, deadline, &status);
    if (!st) return {failureOf(status), {}};
    // Hidden means minimized here; WM_STATE is not read, as some window managers make every window on
    // another Desktop iconic.
    const xcb_atom_t wanted =
        attribute == ax::kMinimized ? impl_.x().ewmh()._NET_WM_STATE_HIDDEN : impl_.x().ewmh()._NET_WM_STATE_FULLSCREEN;
    return {AXError::success, std::find(st->begin(), st->end(), wanted) != st->end()};
  }
  if (attribute == ax::kPosition || attribute == ax::kSize) {
    const std::optional<WindowGeometry> g = impl_.geometry(w, deadline, &status);
    if (!g) return {failureOf(status), {}};
    if (attribute == ax::kPosition) return {AXError::success, g->frame.origin()};
    return {AXError::success, g->frame.size()};
  }
  if (attribute == ax::kSizeHints) {
    const std::optional<std::optional<ClientSizeHints>> hints = impl_.normalHints(w, deadline, &status);
    if (!hints) return {failureOf(status), {}};
    if (!*hints) return {AXError::noValue, {}};
    const std::optional<WindowGeometry> g = impl_.geometry(w, deadline, &status);
    if (!g) return {failureOf(status), {}};
    return {AXError::success, frameSizeHints(**hints, *g)};
  }
  return {AXError::attributeUnsupported, {}};
}

AXError X11Accessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AttributeValue& value) {
  if (element.isApplication) return AXError::attributeUnsupported;
  const xcb_window_t w = windowOf(element);
  if (w == 0) return AXError::invalidElement;
  const Deadline deadline = deadlineFor(element);
  if (attribute == ax::kPosition) {
    const Point* p = std::get_if<Point>(&value);
    if (p == nullptr) return AXError::illegalArgument;
    return impl_.moveResize(w, *p, std::nullopt, deadline);
  }
  if (attribute == ax::kSize) {
    const Size* s = std::get_if<Size>(&value);
    if (s == nullptr) return AXError::illegalArgument;
    return impl_.moveResize(w, std::nullopt, *s, deadline);
  }
  if (attribute == ax::kMinimized) {
    const bool* minimize = std::get_if<bool>(&value);
    if (minimize == nullptr) return AXError::illegalArgument;
    X11Status status;
    if (!impl_.windowExists(w, deadline, &status)) return failureOf(status);
    if (*minimize) {
      constexpr std::uint32_t kIconicState = 3;
      impl_.x().sendRootMessage(w, impl_.x().atoms().wmChangeState, kIconicState);
    } else {
      impl_.activate(w);
    }
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

ObserverResult X11Accessibility::createObserver(Pid pid, ObserverCallback callback) {
  if (pid <= 0 || !processAlive(pid)) return {AXError::illegalArgument, nullptr};
  return {AXError::success, std::make_unique<X11Observer>(impl_, impl_.addObserver(pid, std::move(callback)))};
}

PrivateElementCalls X11Accessibility::lookUpPrivateElementCalls() {
  PrivateElementCalls calls;
  // A window element's number is its X window id. There is no remote-token call: the client list already
  // holds the windows of every Desktop.
  calls.getWindow = [](const Element& e, WindowNumber& number) {
    if (e.isApplication || e.id == 0 || e.id > 0xFFFFFFFFu) return AXError::illegalArgument;
    number = static_cast<WindowNumber>(e.id);
    return AXError::success;
  };
  return calls;
}

AXError X11Observer::addNotification(const Element& element, std::string_view notification) {
  if (element.pid != state_->pid) return AXError::illegalArgument;
  if (notification != ax::kWindowCreatedNotification && notification != ax::kTitleChangedNotification) {
    return AXError::notificationUnsupported;
  }
  if (!processAlive(element.pid)) return AXError::invalidElement;
  const Deadline deadline = deadlineIn(ax::kDefaultMessagingTimeout);
  const std::uint64_t key = element.isApplication ? 0 : element.id;
  if (!element.isApplication) {
    X11Status status;
    if (!impl_.windowExists(windowOf(element), deadline, &status)) return failureOf(status);
  }
  impl_.catchUp();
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
  const std::uint64_t key = element.isApplication ? 0 : element.id;
  return state_->registrations.erase({key, std::string(notification)}) > 0 ? AXError::success
                                                                           : AXError::notificationNotRegistered;
}

}  // namespace tarnhold::os
