#pragma once

#include "tarnhold/file_system.h"
#include "tarnhold/os/host.h"
#include "tarnhold/os/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::app {

// This machine's identifier for sync: names its sync document, goes into it, and stamps what this machine
// owns. Kept in the settings store, and as well in a small file in the data folder beside the layouts file,
// so the same user on the same machine keeps it across launches whenever either place can be written. The
// application reads it once at launch and hands it on.
class SyncIdentity {
 public:
  SyncIdentity() = delete;

  static constexpr std::string_view kSettingsKey = "syncMachineID";
  // The file in the data folder: the identifier (a UUID) and a line feed.
  static constexpr std::string_view kFileName = "sync-machine-id";

  // The identifier stored in the settings, whatever its form (an empty text included); else the one in
  // `identityFile`, read strictly (a regular file of this user that no one else may write, holding a UUID);
  // else a new random one, an upper-case canonical UUID, kept in both places. Only when neither place can
  // keep it is the identifier derived from the system's machine identifier and the user (derived()), so
  // that every start still publishes under one name; without a usable system identifier the random one is
  // answered all the same. Whatever is answered is stored in the settings and, when it is a UUID, in the
  // file where they lack it.
  static std::string machineID(os::SettingsStore& settings, os::Host& host, FileSystem& fs,
                               const std::string& identityFile);

  // The identifier this user has on the machine with this machine identifier (32 hexadecimal digits), made
  // as systemd makes application-specific machine ids: HMAC-SHA256 keyed with the machine identifier over
  // Tarnhold's application id (here followed by the user id, big-endian), its first 16 bytes marked as a
  // version 4 UUID. The machine identifier cannot be recovered from it. Nullopt for a malformed or all-zero
  // machine identifier.
  static std::optional<std::string> derived(std::string_view systemMachineID, std::uint32_t userID);
};

}  // namespace tarnhold::app
