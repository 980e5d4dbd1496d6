#include "tarnhold/app/hotkey_center.h"

#include "tarnhold/os/log.h"
#include "tarnhold/text.h"

#include <cassert>
#include <map>
#include <utility>

namespace tarnhold::app {

std::string HotkeyCenter::groupName(const Uuid& id) {
  return "group-" + id.string();
}

HotkeyCenter::HotkeyCenter(HotkeyFacility& facility, const os::MainQueue& mainQueue)
    : facility_(facility), mainQueue_(mainQueue) {}

void HotkeyCenter::registerRestoreAll() {
  std::weak_ptr<HotkeyCenter*> weak = self_;
  facility_.onKeyUp(kRestoreAllName, [weak] {
    auto self = weak.lock();
    if (self && (*self)->onRestoreAll) (*self)->onRestoreAll();
  });
}

namespace {

std::string groupLabel(const std::string& name) {
  return "the group \u201C" + name + "\u201D";
}

}  // namespace

void HotkeyCenter::ignoreRepeatedShortcuts(const std::vector<LayoutGroup>& groups) {
  // Each combination held, and by whom.
  std::map<Shortcut, std::string> held;
  if (std::optional<Shortcut> restoreAll = facility_.shortcut(kRestoreAllName))
    held.emplace(*restoreAll, "Restore All");
  for (const LayoutGroup& g : groups) {
    const std::string name = groupName(g.id);
    const std::optional<Shortcut> stored = facility_.shortcut(name);
    if (!stored) continue;
    const std::string label = groupLabel(text::elidedMiddle(g.name));
    const auto [holder, first] = held.emplace(*stored, label);
    if (first) continue;
    // Ignored, not deleted: a hand-edited file fixed for the earlier holder keeps this group's keys.
    os::Log::restore().error("hotkey %{public}s of %{public}s ignored: %{public}s has the same keys", name, label,
                             holder->second);
    facility_.ignoreForThisRun(name);
  }
}

std::optional<HotkeyCenter::IgnoredShortcut> HotkeyCenter::ignoredShortcut(
    const std::string& own, const std::vector<LayoutGroup>& groups) const {
  const std::optional<Shortcut> keys = facility_.ignoredShortcut(own);
  if (!keys) return std::nullopt;
  IgnoredShortcut ignored;
  ignored.keys = *keys;
  if (facility_.shortcut(kRestoreAllName) == keys) {
    ignored.heldByRestoreAll = true;
    return ignored;
  }
  for (const LayoutGroup& g : groups) {
    const std::string name = groupName(g.id);
    if (name != own && facility_.shortcut(name) == keys) {
      ignored.heldByGroup = g;
      break;
    }
  }
  return ignored;
}

void HotkeyCenter::sync(const std::vector<LayoutGroup>& groups) {
  // Before any handler is added: one press must never restore several groups.
  ignoreRepeatedShortcuts(groups);
  std::set<Uuid> wanted;
  for (const LayoutGroup& g : groups) wanted.insert(g.id);

  for (const Uuid& id : registeredGroupIDs_) {
    if (wanted.count(id) > 0) continue;
    const std::string name = groupName(id);
    facility_.removeHandlers(name);
    facility_.reset({name});
  }
  std::weak_ptr<HotkeyCenter*> weak = self_;
  for (const Uuid& id : wanted) {
    if (registeredGroupIDs_.count(id) > 0) continue;
    facility_.onKeyUp(groupName(id), [weak, id] {
      auto self = weak.lock();
      if (self && (*self)->onRestoreGroup) (*self)->onRestoreGroup(id);
    });
  }
  registeredGroupIDs_ = std::move(wanted);
}

ShortcutValidator HotkeyCenter::rejectCombosTakenByOtherActions(const std::string& own,
                                                                const std::vector<LayoutGroup>& groups) const {
  std::vector<std::pair<std::string, std::string>> candidates;
  candidates.emplace_back(kRestoreAllName, "Restore All");
  for (const LayoutGroup& g : groups) candidates.emplace_back(groupName(g.id), groupLabel(g.name));
  std::erase_if(candidates, [&own](const auto& c) { return c.first == own; });

  HotkeyFacility* facility = &facility_;
  const os::MainQueue* queue = &mainQueue_;
  return [candidates = std::move(candidates), facility, queue](const Shortcut& pressed) -> std::optional<std::string> {
    assert(queue->isMainThread());
    (void)queue;
    for (const auto& [name, label] : candidates) {
      const std::optional<Shortcut> stored = facility->shortcut(name);
      if (stored && stored->carbonKeyCode == pressed.carbonKeyCode &&
          stored->carbonModifiers == pressed.carbonModifiers) {
        return "This shortcut is already used by " + label + ".";
      }
    }
    return std::nullopt;
  };
}

}  // namespace tarnhold::app
