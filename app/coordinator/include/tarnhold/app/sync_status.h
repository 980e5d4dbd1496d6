#pragma once

#include "tarnhold/date.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnhold::app {

// The state of sync as the settings window and the menu show it.
struct SyncStatus {
  // The last pull completed at `lastSync`; `peers` are the names of the other machines whose documents it
  // read, sorted, duplicates kept.
  struct Idle {
    std::optional<Date> lastSync;
    std::vector<std::string> peers;
  };
  // The last publish or pull failed; the text is shown to the user as it stands.
  struct Error {
    std::string message;
  };
  // Sync is off (the initial state).
  struct Off {};
  // A pull is under way.
  struct Syncing {};

  std::variant<Off, Idle, Error, Syncing> value;

  static SyncStatus idle(std::optional<Date> lastSync, std::vector<std::string> peers);
  static SyncStatus error(std::string message);
  static SyncStatus off() { return {}; }
  static SyncStatus syncing() { return {Syncing{}}; }

  const Idle* asIdle() const { return std::get_if<Idle>(&value); }
  const Error* asError() const { return std::get_if<Error>(&value); }
  bool isOff() const { return std::holds_alternative<Off>(value); }
  bool isSyncing() const { return std::holds_alternative<Syncing>(value); }

  // Same case and equal payloads; texts compare under canonical equivalence.
  friend bool operator==(const SyncStatus& a, const SyncStatus& b);
};

}  // namespace tarnhold::app
