#include "tarnhold/app/sync_status.h"

#include "tarnhold/file_system.h"
#include "tarnhold/text.h"

#include <algorithm>
#include <string_view>

namespace tarnhold::app {

SyncStatus SyncStatus::idle(std::optional<Date> lastSync, std::vector<std::string> peers) {
  return {Idle{lastSync, std::move(peers)}};
}

SyncStatus SyncStatus::error(std::string message) {
  return {Error{std::move(message)}};
}

std::string SyncStatus::shortName(std::string_view name) {
  auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  std::size_t points = 0;
  std::size_t cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!isLead(name[i])) continue;
    if (points == maxNameLength - 1) cut = i;
    if (++points > maxNameLength) return std::string(name.substr(0, cut)) + "…";
  }
  return std::string(name);
}

SyncStatus SyncStatus::notMerged(std::vector<std::string> machineNames, std::uint64_t limitBytes) {
  std::stable_sort(machineNames.begin(), machineNames.end(), text::Less{});
  machineNames.erase(std::unique(machineNames.begin(), machineNames.end(), text::Equal{}), machineNames.end());
  const std::size_t shown = std::min(machineNames.size(), maxNamesShown);
  std::string names;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) names += i + 1 == shown && shown == machineNames.size() ? " and " : ", ";
    names += shortName(machineNames[i]);
  }
  if (shown < machineNames.size()) names += " and " + std::to_string(machineNames.size() - shown) + " more";
  return error("Couldn't merge the layouts from " + names + ": the layouts file would take more than " +
               formatMegabytes(limitBytes) + ".");
}

SyncStatus SyncStatus::identifierInUse() {
  return error(
      "Another computer or home uses this computer's sync identifier; this computer's changes are not sent. To give "
      "this computer one of its own, quit Tarnhold here, delete syncMachineID in Tarnhold.conf and the file "
      "sync-machine-id beside the layouts file, and start Tarnhold again.");
}

bool operator==(const SyncStatus& a, const SyncStatus& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = a.asIdle()) {
    const auto* y = b.asIdle();
    return x->lastSync == y->lastSync &&
           std::equal(x->peers.begin(), x->peers.end(), y->peers.begin(), y->peers.end(),
                      [](const std::string& p, const std::string& q) { return text::equal(p, q); });
  }
  if (const auto* x = a.asError()) return text::equal(x->message, b.asError()->message);
  return true;
}

}  // namespace tarnhold::app
