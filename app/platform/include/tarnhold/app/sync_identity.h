#pragma once

#include "tarnhold/os/settings_store.h"

#include <string>
#include <string_view>

namespace tarnhold::app {

// This machine's identifier for sync: names its sync document, goes into it, and stamps what this machine
// owns. Made once as a random UUID and kept in the settings store, so the same user on the same machine
// keeps it across launches. The application reads it once at launch and hands it on.
class SyncIdentity {
 public:
  SyncIdentity() = delete;

  static constexpr std::string_view kSettingsKey = "syncMachineID";

  // The stored identifier, whatever its form (an empty text included); when none is stored, a new
  // upper-case canonical UUID, stored before it is answered.
  static std::string machineID(os::SettingsStore& settings);
};

}  // namespace tarnhold::app
