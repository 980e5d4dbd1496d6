#include "tarnhold/app/hotkey_center.h"

namespace tarnhold::app {

std::string HotkeyCenter::groupName(const Uuid& id) {
  return "group-" + id.string();
}

HotkeyCenter::HotkeyCenter(HotkeyFacility& facility) : facility_(facility) {}

void HotkeyCenter::registerRestoreAll() {
  std::weak_ptr<HotkeyCenter*> weak = self_;
  facility_.onKeyUp(kRestoreAllName, [weak] {
    auto self = weak.lock();
    if (self && (*self)->onRestoreAll) (*self)->onRestoreAll();
  });
}

void HotkeyCenter::sync(const std::vector<LayoutGroup>& groups) {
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

}  // namespace tarnhold::app
