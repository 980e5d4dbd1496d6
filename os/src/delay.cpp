#include "tarnhold/os/delay.h"

#include <cmath>

namespace tarnhold::os {

double clampDelaySeconds(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  if (seconds > kMaxDelaySeconds) return kMaxDelaySeconds;
  return seconds;
}

Duration seconds(double s) {
  const double clamped = clampDelaySeconds(s);
  constexpr double ticksPerSecond = static_cast<double>(Duration::period::den) / Duration::period::num;
  // At most a day of ticks: far inside the range of the tick count.
  return Duration(static_cast<Duration::rep>(std::ceil(clamped * ticksPerSecond)));
}

long long wholeMillisecondsRoundedUp(double s) {
  return static_cast<long long>(std::ceil(clampDelaySeconds(s) * 1000.0));
}

double toSeconds(Duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace tarnhold::os
