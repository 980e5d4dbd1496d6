#pragma once
// The keyboard-shortcut facility: shortcuts stored per name in the preferences, registered system-wide while
// their name has a key-release handler. Main thread only.

#include "tarnhold/os/key_grabber.h"
#include "tarnhold/os/subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

// A key code and modifier mask in the stored convention (command 256, shift 512, option 2048, control 4096).
using Shortcut = os::KeyCombination;

// F1 to F20.
bool isFunctionKey(int carbonKeyCode);
// Whether a shortcut may be a global hotkey: only the four modifier bits, and Ctrl, Alt or Super among them
// unless the key is a function key. A plain key would be taken from every program. The recorder accepts only
// such shortcuts, and a stored one that is not is read as none.
bool isUsableHotkey(const Shortcut& shortcut);

class HotkeyFacility {
 public:
  virtual ~HotkeyFacility() = default;
  // Adds a handler called on the main thread when the name's shortcut is released.
  virtual void onKeyUp(const std::string& name, std::function<void()> handler) = 0;
  // Removes every handler of the name and unregisters its hotkey.
  virtual void removeHandlers(const std::string& name) = 0;
  // Deletes each name's stored shortcut and unregisters it.
  virtual void reset(const std::vector<std::string>& names) = 0;
  // None when nothing is stored, the stored value is disabled or cannot be decoded, or it is ignored.
  virtual std::optional<Shortcut> shortcut(const std::string& name) const = 0;
  // Until Tarnhold quits, the name's stored shortcut reads as none and is not grabbed, as a stored value that
  // cannot be decoded; what is stored stays. Setting or resetting the name's shortcut ends it.
  virtual void ignoreForThisRun(const std::string& name) = 0;
  // The stored shortcut of a name ignored for this run; none when the name is not ignored.
  virtual std::optional<Shortcut> ignoredShortcut(const std::string& name) const = 0;
  // Stores (or, with none, deletes) the name's shortcut, as the recorder does; registered at once when the
  // name has a handler. When the system refuses the combination (another program holds it) nothing changes
  // and the answer is the reason, a sentence for the user.
  virtual std::optional<std::string> setShortcut(const std::string& name, std::optional<Shortcut> shortcut) = 0;
  // Calls `onChange` with the name each time a stored shortcut is set, cleared or reset.
  virtual os::Subscription observeChanges(std::function<void(const std::string& name)> onChange) = 0;
};

}  // namespace tarnhold::app
