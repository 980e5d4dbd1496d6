#pragma once

#include "tarnhold/configuration_match.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/display_info.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::ConfigurationMatcher {

// The saved setup whose identifier equals the current one anywhere in the list; else the first setup with
// the same number of displays and the same whole-point sizes, its displays paired with the current ones
// left to right; else none. `current` is in the order the display monitor reports.
ConfigurationMatch match(const std::vector<DisplayInfo>& current, const std::vector<DisplayConfiguration>& saved);

// One "WIDTHxHEIGHT" per display, each side truncated toward zero, sorted in plain string order. Nullopt
// when a side is not finite or does not fit a signed 64-bit integer (such a list is compatible with none).
std::optional<std::vector<std::string>> sizeKey(const std::vector<DisplayInfo>& displays);

}  // namespace tarnhold::ConfigurationMatcher
