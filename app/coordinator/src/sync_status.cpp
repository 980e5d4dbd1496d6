#include "tarnhold/app/sync_status.h"

#include "tarnhold/text.h"

#include <algorithm>

namespace tarnhold::app {

SyncStatus SyncStatus::idle(std::optional<Date> lastSync, std::vector<std::string> peers) {
  return {Idle{lastSync, std::move(peers)}};
}

SyncStatus SyncStatus::error(std::string message) {
  return {Error{std::move(message)}};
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
