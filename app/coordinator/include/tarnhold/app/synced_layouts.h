#pragma once

#include "tarnhold/layout_file.h"
#include "tarnhold/layout_store.h"

#include <string>

namespace tarnhold::app {

// What sync needs of the restore coordinator, the one owner of the layouts file in memory. Sync reads the
// file, stamps and persists it when it starts, and makes a merged file (saved through the same store) the
// file in memory. Everything is called on the main thread.
class SyncedLayouts {
 public:
  virtual ~SyncedLayouts() = default;

  // The layouts file in memory.
  virtual const LayoutFile& file() const = 0;
  // Replaces the layouts file in memory; nothing is saved, reconciled or announced.
  virtual void setFile(LayoutFile file) = 0;
  // This machine's identifier, which persisting stamps on what it reconciles.
  virtual const std::string& machineID() const = 0;
  // Makes `machineID` the identifier later persists stamp with: sync settles which identifier this home
  // goes by once it has seen the sync folder.
  virtual void setMachineID(std::string machineID) = 0;
  // The store of the layouts file; sync saves merged files through it.
  virtual LayoutStore& store() = 0;
  // Reconciles the file against the copy last persisted, saves it and, when the save succeeds, moves the
  // last persisted copy forward and calls the persist callback. Never throws.
  virtual void persist(bool recordDeletions) = 0;
  // Makes `merged`, already saved through store(), both the file in memory and the copy last persisted.
  // Nothing is reconciled (a merge records no deletions), and neither the persist callback nor any change
  // announcement fires: the merge is not a local edit.
  virtual void installMerged(LayoutFile merged) = 0;
};

}  // namespace tarnhold::app
