#pragma once
// The keyboard-shortcut facility with the key grabs in memory: shortcuts stored in a settings store as in the
// program (its own in-memory one unless given another), nothing grabbed system-wide. Tests press keys with
// release() and say which combinations other programs hold through keys().takenByOthers.

#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/os/memory_key_grabber.h"
#include "tarnhold/os/memory_settings_store.h"

namespace tarnhold::app {

namespace detail {
// Built before the facility that refers to them.
struct MemoryHotkeyParts {
  os::MemorySettingsStore ownStore;
  os::MemoryKeyGrabber grabber;
};
}  // namespace detail

class MemoryHotkeyFacility : private detail::MemoryHotkeyParts, public SystemHotkeyFacility {
 public:
  MemoryHotkeyFacility() : SystemHotkeyFacility(ownStore, grabber) {}
  explicit MemoryHotkeyFacility(os::SettingsStore& store) : SystemHotkeyFacility(store, grabber) {}

  os::MemoryKeyGrabber& keys() { return grabber; }

  // The user presses and releases the name's stored shortcut: the handlers of every name holding it run when
  // it is registered.
  void release(const std::string& name) {
    if (std::optional<Shortcut> s = shortcut(name)) grabber.release(*s);
  }
};

}  // namespace tarnhold::app
