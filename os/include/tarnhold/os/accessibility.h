#pragma once
// The Accessibility interface: reading and writing other applications' window attributes, observing
// their window events, and the process's permission (trust) to do so.

#include "tarnhold/os/ax_types.h"
#include "tarnhold/os/main_queue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnhold::os {

// Receives the Accessibility notifications of one process. Notifications are delivered on the main thread,
// and only while the observer is on the main loop. Destroying the observer ends its notifications.
class AccessibilityObserver {
 public:
  virtual ~AccessibilityObserver() = default;
  virtual AXError addNotification(const Element& element, std::string_view notification) = 0;
  virtual AXError removeNotification(const Element& element, std::string_view notification) = 0;
  // Adds the observer's event source to the main loop (delivery starts) or removes it (delivery stops).
  virtual void addToMainLoop() = 0;
  virtual void removeFromMainLoop() = 0;
};

// Called with the element the notification concerns (the new window for a window-created notification)
// and the notification's name.
using ObserverCallback = std::function<void(const Element& element, const std::string& notification)>;

struct ObserverResult {
  AXError error = AXError::failure;
  std::unique_ptr<AccessibilityObserver> observer;  // set when error is success
};

// The two private element calls, looked up by name at run time; each is present or absent on its own
// (an empty function is absent).
struct PrivateElementCalls {
  // The window-server number of a window element (_AXUIElementGetWindow).
  std::function<AXError(const Element& element, WindowNumber& number)> getWindow;
  // An element made from a 20-byte remote token naming a process and an element number
  // (_AXUIElementCreateWithRemoteToken); nullopt when the token names nothing that can be made.
  std::function<std::optional<Element>(std::span<const std::uint8_t> token)> createWithRemoteToken;
};

// The 20-byte remote token, little-endian: process id (32-bit signed), 0 (32-bit), the constant
// 0x636f636f (32-bit), the element number (64-bit unsigned).
using RemoteToken = std::array<std::uint8_t, 20>;
inline constexpr std::uint32_t kRemoteTokenMagic = 0x636f636f;
RemoteToken makeRemoteToken(Pid pid, std::uint64_t elementNumber);
struct RemoteTokenFields {
  Pid pid = 0;
  std::uint64_t elementNumber = 0;
};
// Nullopt unless the buffer is 20 bytes with a zero second word and the constant third word.
std::optional<RemoteTokenFields> parseRemoteToken(std::span<const std::uint8_t> token);

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Every request may block the calling thread until the application answers, at most for the element's
  // messaging timeout (the system default when it has none), and then fails with cannotComplete.
  virtual AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) = 0;
  // Sends the write and answers how sending it went; what the write changes may show only later.
  virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                    const AttributeValue& value) = 0;

  // The answer to a write that another process carries out in its own time (a window manager moving, resizing or
  // restoring a window): the write's error, success once its effect shows or the back end stopped waiting for it.
  using WriteAnswer = std::function<void(AXError error)>;
  // Sends the write and calls `answer` on the main thread on a later turn of the loop, never inside this call,
  // once the write has taken effect as far as the window system shows, has failed, or the back end stopped
  // waiting (each back end says how long it waits; a window manager that is busy is waited for longer than an
  // idle one). Nothing blocks meanwhile. Cancelling the returned item stops the wait: `answer` is then never
  // called. Main thread only.
  virtual std::shared_ptr<WorkItem> setAttributeValueAsync(const Element& element, std::string_view attribute,
                                                           const AttributeValue& value, WriteAnswer answer) = 0;

  // An observer for the process `pid`; `callback` runs on the main thread for each notification.
  virtual ObserverResult createObserver(Pid pid, ObserverCallback callback) = 0;

  // Whether this process may use Accessibility. The prompt variant also shows the back end's permission prompt,
  // where it has one, when the process is not trusted yet.
  virtual bool isProcessTrusted() = 0;
  virtual bool isProcessTrustedWithPrompt() = 0;
  // Whether the permission can be missing at all. Where it cannot (X11), there is nothing to ask the user for.
  virtual bool canBeUntrusted() = 0;

  virtual PrivateElementCalls lookUpPrivateElementCalls() = 0;
};

}  // namespace tarnhold::os
