/*
 * Gives access to a restore coordinator's layouts state. Each accessor returns a member of
 * `coordinator_` and each mutator forwards to it, so callers never reach the coordinator directly.
 */
#include "tarnhold/app/restore_coordinator_layouts.h"

#include <utility>

namespace tarnhold::app {

const LayoutFile& RestoreCoordinatorLayouts::file() const {
  return coordinator_.file;
}

void RestoreCoordinatorLayouts::setFile(LayoutFile file) {
  coordinator_.file = std::move(file);
}

const std::string& RestoreCoordinatorLayouts::machineID() const {
  return coordinator_.machineID;
}

// Goes through changeMachineID instead of assigning the field the way setFile does.
void RestoreCoordinatorLayouts::setMachineID(std::string machineID) {
  coordinator_.changeMachineID(std::move(machineID));
}

LayoutStore& RestoreCoordinatorLayouts::store() {
  return *coordinator_.store;
}

void RestoreCoordinatorLayouts::persist(bool recordDeletions) {
  coordinator_.persist(recordDeletions);
}

void RestoreCoordinatorLayouts::installMerged(LayoutFile merged) {
  coordinator_.installMerged(std::move(merged));
}

}  // namespace tarnhold::app
