#pragma once
// Merges the peers' sync documents into this machine's layouts file. For every application layout (setup
// and bundle identifier) and every group (UUID) the latest saved copy wins, this machine's copy wins a
// tie, a newer tombstone deletes the winner, and only this machine's own tombstones stay, each for at most
// tombstoneLifetime. Pure: no clock, no files, no failure.

#include "tarnhold/date.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/merge_changes.h"
#include "tarnhold/sync_document.h"

#include <vector>

namespace tarnhold {

struct SyncMerge {
  SyncMerge() = delete;

  // Seconds a tombstone stays in the merged file after its deletion time (90 days).
  static constexpr double tombstoneLifetime = 7776000.0;

  struct Result {
    LayoutFile file;
    MergeChanges changes;
  };

  // `remotes` are the peers' documents in the caller's order, which settles ties between peers. The
  // result keeps the local file's version and settings.
  static Result merge(const LayoutFile& local, const std::vector<SyncDocument>& remotes, Date now);
};

}  // namespace tarnhold
