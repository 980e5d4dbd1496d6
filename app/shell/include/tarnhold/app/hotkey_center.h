#pragma once
// Global hotkeys: "Restore All" and one per group. The keyboard-shortcut facility stores the shortcuts and
// registers them system-wide; the centre keeps one key-release handler per name and keeps the group handlers
// in step with the groups of the layouts file. Main thread only.

#include "tarnhold/app/hotkey_facility.h"
#include "tarnhold/layout_group.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnhold::app {

// Answers none to allow a pressed shortcut, or the reason it is refused.
using ShortcutValidator = std::function<std::optional<std::string>(const Shortcut&)>;

class HotkeyCenter {
 public:
  static constexpr const char* kRestoreAllName = "restoreAll";
  // "group-" + the group's UUID in upper case.
  static std::string groupName(const Uuid& id);

  HotkeyCenter(HotkeyFacility& facility, const os::MainQueue& mainQueue);
  HotkeyCenter(const HotkeyCenter&) = delete;
  HotkeyCenter& operator=(const HotkeyCenter&) = delete;

  std::function<void()> onRestoreAll;
  std::function<void(const Uuid&)> onRestoreGroup;
  const std::set<Uuid>& registeredGroupIDs() const { return registeredGroupIDs_; }

  // Adds the "Restore All" key-release handler; called once, after the callbacks are set.
  void registerRestoreAll();
  // Brings the group handlers in step with `groups`; the stored shortcut of a group that is gone is deleted.
  // One that "Restore All" or a group earlier in `groups` already has (only a hand-edited settings file holds
  // such) is ignored until Tarnhold quits, with a log line that names both, and stays stored.
  void sync(const std::vector<LayoutGroup>& groups);

  // A stored shortcut that this run ignores, and who has the same keys now: "Restore All", or one of the
  // groups given; neither once the keys were changed there.
  struct IgnoredShortcut {
    Shortcut keys;
    bool heldByRestoreAll = false;
    std::optional<LayoutGroup> heldByGroup;
  };
  // None unless the shortcut stored under the recorder row's name `own` is ignored for this run.
  std::optional<IgnoredShortcut> ignoredShortcut(const std::string& own, const std::vector<LayoutGroup>& groups) const;

  // The validator of a recorder row named `own`: refuses a shortcut that "Restore All" or one of `groups`
  // (other than `own`) already stores. The candidates are fixed now; the stored shortcuts are read at each
  // validation.
  ShortcutValidator rejectCombosTakenByOtherActions(const std::string& own,
                                                    const std::vector<LayoutGroup>& groups) const;

  HotkeyFacility& facility() { return facility_; }

 private:
  void ignoreRepeatedShortcuts(const std::vector<LayoutGroup>& groups);

  HotkeyFacility& facility_;
  const os::MainQueue& mainQueue_;
  std::set<Uuid> registeredGroupIDs_;
  // Handlers hold this weakly: nothing happens once the centre is gone.
  std::shared_ptr<HotkeyCenter*> self_ = std::make_shared<HotkeyCenter*>(this);
};

}  // namespace tarnhold::app
