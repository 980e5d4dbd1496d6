#pragma once

#include "tarnhold/os/host.h"
#include "tarnhold/os/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::app {

// This machine's identifier for sync: names its sync document, goes into it, and stamps what this machine
// owns. Kept in the settings store, so the same user on the same machine keeps it across launches. The
// application reads it once at launch and hands it on.
class SyncIdentity {
 public:
  SyncIdentity() = delete;

  static constexpr std::string_view kSettingsKey = "syncMachineID";

  // The stored identifier, whatever its form (an empty text included). When none is stored: derived from
  // the system's machine identifier and the user (derived()), else a new random one; an upper-case
  // canonical UUID, stored before it is answered. Derived, it stays the same when the settings cannot be
  // written, so every start publishes under one name.
  static std::string machineID(os::SettingsStore& settings, os::Host& host);

  // The identifier this user has on the machine with this machine identifier (32 hexadecimal digits), made
  // as systemd makes application-specific machine ids: HMAC-SHA256 keyed with the machine identifier over
  // Tarnhold's application id (here followed by the user id, big-endian), its first 16 bytes marked as a
  // version 4 UUID. The machine identifier cannot be recovered from it. Nullopt for a malformed or all-zero
  // machine identifier.
  static std::optional<std::string> derived(std::string_view systemMachineID, std::uint32_t userID);
};

}  // namespace tarnhold::app
