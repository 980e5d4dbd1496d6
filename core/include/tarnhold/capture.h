#pragma once

#include "tarnhold/display_info.h"
#include "tarnhold/live_window.h"
#include "tarnhold/window_slot.h"

#include <vector>

namespace tarnhold::Capture {

// One slot per window, in window order, each relative to the display it belongs to; empty when there are
// no displays or no windows.
std::vector<WindowSlot> makeSlots(const std::vector<LiveWindow>& windows, const std::vector<DisplayInfo>& displays);

// The first display holding the window's centre (right and bottom edges excluded); else the display it
// overlaps most (the earlier one on equal areas); else the first display. With no displays at all the
// answer is an empty DisplayInfo, which no caller asks for.
DisplayInfo display(const LiveWindow& window, const std::vector<DisplayInfo>& displays);

}  // namespace tarnhold::Capture
