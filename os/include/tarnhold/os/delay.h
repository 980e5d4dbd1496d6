#pragma once
// Time spans in seconds, the unit every caller above the os layer speaks, and their safe conversion.
//
// Delays may come from files (settings read from the layouts file or from a peer), so every conversion
// clamps first, while the value is still a double: not a number or negative becomes 0, anything above one
// day becomes one day. Only then is it turned into an integer count, so no conversion can overflow.

#include <chrono>

namespace tarnhold::os {

using MonotonicTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

inline constexpr double kMaxDelaySeconds = 24.0 * 60.0 * 60.0;

// NaN and negative values to 0, values above one day (infinity included) to one day.
double clampDelaySeconds(double seconds);

// The clamped span, rounded up to the clock's tick so it is never shorter than asked.
Duration seconds(double seconds);

// The clamped span in whole milliseconds, rounded up (0.0001 s gives 1 ms, never 0 ms for a positive delay).
long long wholeMillisecondsRoundedUp(double seconds);

double toSeconds(Duration d);

}  // namespace tarnhold::os
