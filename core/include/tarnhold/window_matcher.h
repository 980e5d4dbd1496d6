#pragma once

#include "tarnhold/live_window.h"
#include "tarnhold/window_match.h"
#include "tarnhold/window_slot.h"

#include <vector>

namespace tarnhold::WindowMatcher {

// Added to the size distance of a window and a slot known to stand on different Desktops.
inline constexpr double spaceMismatchPenalty = 100000.0;

// Pairs live windows with saved slots in three passes: equal titles, then title patterns, then the nearest
// size. Windows in `excludingWindowIDs` and slots in `usedSlotIndices` take no part. The result lists the
// pairs in the order they were made; each window identifier and slot index occurs at most once. Ties are
// settled by list order, so equal inputs always give the same pairs.
std::vector<WindowMatch> match(const std::vector<LiveWindow>& windows, const std::vector<WindowSlot>& slots,
                               const WindowIDSet& excludingWindowIDs = {}, const SlotIndexSet& usedSlotIndices = {});

}  // namespace tarnhold::WindowMatcher
