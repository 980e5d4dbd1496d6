#pragma once
// Global hotkeys: "Restore All" and one per group. The keyboard-shortcut facility stores the shortcuts and
// registers them system-wide; the centre keeps one key-release handler per name and keeps the group handlers
// in step with the groups of the layouts file. Main thread only.

#include "tarnhold/layout_group.h"
#include "tarnhold/uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnhold::app {

// A key code and modifier mask in the stored convention (command 256, shift 512, option 2048, control 4096).
struct Shortcut {
  int carbonKeyCode = 0;
  int carbonModifiers = 0;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// What the program needs of the keyboard-shortcut facility. Shortcuts are stored per name in the
// preferences; a name with at least one handler and a stored shortcut is registered system-wide.
class HotkeyFacility {
 public:
  virtual ~HotkeyFacility() = default;
  // Adds a handler called on the main thread when the name's shortcut is released.
  virtual void onKeyUp(const std::string& name, std::function<void()> handler) = 0;
  // Removes every handler of the name and unregisters its hotkey.
  virtual void removeHandlers(const std::string& name) = 0;
  // Deletes each name's stored shortcut and unregisters it.
  virtual void reset(const std::vector<std::string>& names) = 0;
  // None when nothing is stored, the stored value is disabled or cannot be decoded.
  virtual std::optional<Shortcut> shortcut(const std::string& name) const = 0;
  // Stores (or, with none, deletes) the name's shortcut, as the recorder does; registered at once when the
  // name has a handler.
  virtual void setShortcut(const std::string& name, std::optional<Shortcut> shortcut) = 0;
};

class HotkeyCenter {
 public:
  static constexpr const char* kRestoreAllName = "restoreAll";
  // "group-" + the group's UUID in upper case.
  static std::string groupName(const Uuid& id);

  explicit HotkeyCenter(HotkeyFacility& facility);
  HotkeyCenter(const HotkeyCenter&) = delete;
  HotkeyCenter& operator=(const HotkeyCenter&) = delete;

  std::function<void()> onRestoreAll;
  std::function<void(const Uuid&)> onRestoreGroup;
  const std::set<Uuid>& registeredGroupIDs() const { return registeredGroupIDs_; }

  // Adds the "Restore All" key-release handler; called once, after the callbacks are set.
  void registerRestoreAll();
  // Brings the group handlers in step with `groups`; the stored shortcut of a group that is gone is deleted.
  void sync(const std::vector<LayoutGroup>& groups);

  HotkeyFacility& facility() { return facility_; }

 private:
  HotkeyFacility& facility_;
  std::set<Uuid> registeredGroupIDs_;
  // Handlers hold this weakly: nothing happens once the centre is gone.
  std::shared_ptr<HotkeyCenter*> self_ = std::make_shared<HotkeyCenter*>(this);
};

}  // namespace tarnhold::app
