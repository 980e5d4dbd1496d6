#pragma once

#include "tarnhold/date.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  // A pull that left out the documents of the machines named, because with them the layouts file would take
  // more than `limitBytes`: an error, as their changes do not come in. Names are elided and listed at most
  // maxNamesShown times.
  static SyncStatus notMerged(std::vector<std::string> machineNames, std::uint64_t limitBytes);
  // The document of this machine's name in the sync folder is another computer's or home's: this machine does
  // not publish over it, and says how to give it an identifier of its own.
  static SyncStatus identifierInUse();
  static constexpr std::size_t maxNameLength = 40;  // in code points, the ellipsis included
  static constexpr std::size_t maxNamesShown = 3;
  // A machine name as messages quote it: at most maxNameLength code points, the last an ellipsis when cut.
  static std::string shortName(std::string_view name);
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
