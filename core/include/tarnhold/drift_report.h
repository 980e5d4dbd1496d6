#pragma once

#include <cstdint>
#include <string>

namespace tarnhold {

// How far an application's live windows have drifted from its saved slots.
struct DriftReport {
  std::int64_t movedWindows = 0;       // matched windows not at their target
  std::int64_t unmatchedSlots = 0;     // saved slots no window was matched to
  std::int64_t extraWindows = 0;       // windows matched to no slot
  std::int64_t otherSpaceWindows = 0;  // matched windows known to stand on another Desktop than their slot

  // Extra windows never count as drift.
  bool hasDrifted() const { return movedWindows > 0 || unmatchedSlots > 0 || otherSpaceWindows > 0; }

  // "2 windows moved, 1 window missing, 1 window on another Desktop", or "in place".
  std::string summary() const;

  friend bool operator==(const DriftReport&, const DriftReport&) = default;
};

}  // namespace tarnhold
