#pragma once

#include "tarnhold/configuration_match.h"
#include "tarnhold/display_info.h"
#include "tarnhold/placement_target.h"
#include "tarnhold/window_slot.h"

#include <optional>
#include <vector>

namespace tarnhold::Placement {

// The display a slot belongs to now: its own display, else the one the display map names, else the first.
// Nullopt only when there are no displays.
std::optional<DisplayInfo> display(const WindowSlot& slot, const std::vector<DisplayInfo>& displays,
                                   const DisplayMap& displayMap);

// The slot's frame moved onto that display and clamped inside it (never larger than the display). Nullopt
// when there are no displays, or the slot cannot describe a window (WindowSlot::describesWindow).
std::optional<PlacementTarget> target(const WindowSlot& slot, const std::vector<DisplayInfo>& displays,
                                      const DisplayMap& displayMap);

// The target of `slot` on a display already found; the slot must describe a window.
PlacementTarget target(const WindowSlot& slot, const DisplayInfo& display);

}  // namespace tarnhold::Placement
