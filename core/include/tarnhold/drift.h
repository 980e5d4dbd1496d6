#pragma once

#include "tarnhold/configuration_match.h"
#include "tarnhold/display_info.h"
#include "tarnhold/drift_report.h"
#include "tarnhold/live_window.h"
#include "tarnhold/window_slot.h"

#include <vector>

namespace tarnhold::Drift {

// Compares an application's live windows with its saved slots without touching anything.
DriftReport detect(const std::vector<LiveWindow>& windows, const std::vector<WindowSlot>& slots,
                   const std::vector<DisplayInfo>& displays, const DisplayMap& displayMap);

}  // namespace tarnhold::Drift
