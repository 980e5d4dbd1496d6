#pragma once
// The keyboard-shortcut facility over the preferences and a key grabber: each shortcut is stored as compact
// JSON ({"carbonKeyCode":15,"carbonModifiers":256}) under kKeyPrefix + its name, and grabbed system-wide while
// its name has at least one key-release handler. Two names holding one combination share one grab.

#include "tarnhold/app/hotkey_facility.h"
#include "tarnhold/os/key_grabber.h"
#include "tarnhold/os/settings_store.h"

#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace tarnhold::app {

class SystemHotkeyFacility : public HotkeyFacility {
 public:
  static constexpr std::string_view kKeyPrefix = "KeyboardShortcuts/";

  // Both outlive the facility; the facility takes the grabber's onRelease.
  SystemHotkeyFacility(os::SettingsStore& store, os::KeyGrabber& grabber);
  ~SystemHotkeyFacility() override;
  SystemHotkeyFacility(const SystemHotkeyFacility&) = delete;
  SystemHotkeyFacility& operator=(const SystemHotkeyFacility&) = delete;

  void onKeyUp(const std::string& name, std::function<void()> handler) override;
  void removeHandlers(const std::string& name) override;
  void reset(const std::vector<std::string>& names) override;
  std::optional<Shortcut> shortcut(const std::string& name) const override;
  void ignoreForThisRun(const std::string& name) override;
  std::optional<Shortcut> ignoredShortcut(const std::string& name) const override;
  std::optional<std::string> setShortcut(const std::string& name, std::optional<Shortcut> shortcut) override;
  os::Subscription observeChanges(std::function<void(const std::string& name)> onChange) override;

  std::size_t handlerCount(const std::string& name) const;
  // The shortcut grabbed for the name right now; none while it has no handler or the system refused it.
  std::optional<Shortcut> registeredShortcut(const std::string& name) const;

  static std::string preferenceKey(const std::string& name) { return std::string(kKeyPrefix) + name; }
  static std::string encode(const Shortcut& shortcut);
  // None unless the text is a JSON object with integer members "carbonKeyCode" and "carbonModifiers" that
  // make a usable hotkey (isUsableHotkey).
  static std::optional<Shortcut> decode(std::string_view text);

 private:
  struct Observers;

  // Grabs the name's stored shortcut when it has a handler and is not grabbed yet; a refusal is logged.
  void registerName(const std::string& name);
  void unregisterName(const std::string& name);
  std::optional<std::string> hold(const Shortcut& shortcut);
  void letGo(const Shortcut& shortcut);
  void released(const Shortcut& shortcut);
  void announce(const std::string& name);

  os::SettingsStore& store_;
  os::KeyGrabber& grabber_;
  std::map<std::string, std::vector<std::function<void()>>> handlers_;
  std::map<std::string, Shortcut> registered_;
  // How many names hold each grabbed combination.
  std::map<Shortcut, int> holds_;
  std::set<std::string> ignored_;
  std::shared_ptr<Observers> observers_;
};

}  // namespace tarnhold::app
