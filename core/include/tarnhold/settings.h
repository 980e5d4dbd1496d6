#pragma once

#include "tarnhold/json.h"

namespace tarnhold {

// The user's options for automatic restores; kept in the layouts file, never in a sync document.
struct Settings {
  bool restoreOnLaunch = true;
  bool restoreOnDisplayChange = true;
  double launchWatchSeconds = 60.0;  // 0 or less: a launch restore makes a single pass
  double displaySettleSeconds = 3.0;

  Settings() = default;
  Settings(bool restoreOnLaunch, bool restoreOnDisplayChange, double launchWatchSeconds, double displaySettleSeconds);

  // All four members are required; none has a default when missing.
  static Settings decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace tarnhold
