#pragma once

#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/synced_layouts.h"

#include <string>

namespace tarnhold::app {

// Hands the restore coordinator to sync: the coordinator keeps its state in public members (`file`,
// `machineID`, `store`), whose names its accessor-style interface cannot reuse, so this forwards to them.
class RestoreCoordinatorLayouts final : public SyncedLayouts {
 public:
  explicit RestoreCoordinatorLayouts(RestoreCoordinator& coordinator) : coordinator_(coordinator) {}

  const LayoutFile& file() const override;
  void setFile(LayoutFile file) override;
  const std::string& machineID() const override;
  void setMachineID(std::string machineID) override;
  LayoutStore& store() override;
  void persist(bool recordDeletions) override;
  void installMerged(LayoutFile merged) override;

 private:
  RestoreCoordinator& coordinator_;
};

}  // namespace tarnhold::app
