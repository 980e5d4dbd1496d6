#pragma once
// The vocabulary of the Accessibility interface: elements, attribute values, error codes and the names of
// the attributes and notifications the program uses.

#include "tarnhold/os/geometry.h"
#include "tarnhold/size_hints.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnhold::os {

using Pid = std::int32_t;
// A window's number in the window server (an X window id under X11); 0 means none.
using WindowNumber = std::uint32_t;

// The Accessibility error codes every back end answers; callers log them as numbers and test a few of them.
enum class AXError : std::int32_t {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidElement = -25202,
  invalidObserver = -25203,
  cannotComplete = -25204,  // the application did not answer (a messaging timeout ends this way)
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notificationUnsupported = -25207,
  notImplemented = -25208,
  notificationAlreadyRegistered = -25209,
  notificationNotRegistered = -25210,
  apiDisabled = -25211,  // the process is not trusted for Accessibility
  noValue = -25212,
};

inline int code(AXError e) {
  return static_cast<int>(e);
}

// One user-interface element of one process: its application element or one of its windows (or another
// element reached by a remote token). A value: copies name the same element. Each copy carries its own
// messaging timeout, so one caller's patience never changes another's.
struct Element {
  Pid pid = 0;
  bool isApplication = false;
  std::uint64_t id = 0;  // stable for the element's life within its process; unused for the application
  // Seconds a request on this element may wait for the application's answer; 0 uses the system default.
  float messagingTimeout = 0;

  static Element application(Pid pid) { return Element{pid, true, 0, 0}; }

  // A hash that stays the same for the element as long as it exists (the window identifiers of windows
  // without a window number rest on it).
  std::uint64_t hash() const { return isApplication ? 0 : id; }

  friend bool operator==(const Element& a, const Element& b) {
    return a.pid == b.pid && a.isApplication == b.isApplication && (a.isApplication || a.id == b.id);
  }
};

// Sets the messaging timeout of this element reference (AXUIElementSetMessagingTimeout).
inline void setMessagingTimeout(Element& element, float seconds) {
  element.messagingTimeout = seconds;
}

// An attribute's value: Booleans, texts, positions and sizes (distinct value types, so a position is never
// read as a size), lists of elements, integers, the sizes a window can take. monostate stands for a value of a type the
// program does not read.
using AttributeValue =
    std::variant<std::monostate, bool, std::string, Point, Size, std::vector<Element>, std::int64_t, SizeHints>;

// The answer of an attribute read: the error code, and the value when the code is success.
struct AttributeResult {
  AXError error = AXError::failure;
  AttributeValue value;

  bool ok() const { return error == AXError::success; }
  // The value when the read succeeded and the value has the asked type; otherwise nullopt.
  std::optional<bool> boolean() const { return get<bool>(); }
  std::optional<std::string> string() const { return get<std::string>(); }
  std::optional<Point> point() const { return get<Point>(); }
  std::optional<Size> size() const { return get<Size>(); }
  std::optional<std::vector<Element>> elements() const { return get<std::vector<Element>>(); }
  std::optional<SizeHints> sizeHints() const { return get<SizeHints>(); }

 private:
  template <class T>
  std::optional<T> get() const {
    if (!ok()) return std::nullopt;
    if (const T* v = std::get_if<T>(&value)) return *v;
    return std::nullopt;
  }
};

namespace ax {

// Attributes.
inline constexpr std::string_view kWindows = "AXWindows";
inline constexpr std::string_view kRole = "AXRole";
inline constexpr std::string_view kSubrole = "AXSubrole";
inline constexpr std::string_view kTitle = "AXTitle";
inline constexpr std::string_view kMinimized = "AXMinimized";
inline constexpr std::string_view kFullScreen = "AXFullScreen";
// Whether a window is maximized (either way). Under X11 a window manager keeps a maximized window's frame, and
// draws it with other decorations, until it leaves that state; writing false makes it leave it.
inline constexpr std::string_view kMaximized = "AXMaximized";
inline constexpr std::string_view kPosition = "AXPosition";
inline constexpr std::string_view kSize = "AXSize";
// The sizes a window can take (a SizeHints in the terms of "AXSize"); -25212 for a window that declares none.
// Under X11 a window declares them in WM_NORMAL_HINTS; restores ask for sizes the window can take.
inline constexpr std::string_view kSizeHints = "AXSizeHints";

// Values of the role and subrole attributes.
inline constexpr std::string_view kApplicationRole = "AXApplication";
inline constexpr std::string_view kWindowRole = "AXWindow";
inline constexpr std::string_view kStandardWindowSubrole = "AXStandardWindow";
inline constexpr std::string_view kDialogSubrole = "AXDialog";

// Notifications.
inline constexpr std::string_view kWindowCreatedNotification = "AXWindowCreated";
inline constexpr std::string_view kTitleChangedNotification = "AXTitleChanged";

// The system's messaging timeout, used when an element has none of its own.
inline constexpr float kDefaultMessagingTimeout = 6.0f;

}  // namespace ax
}  // namespace tarnhold::os
