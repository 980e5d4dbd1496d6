/*
 * Indexes running applications by bundle identifier and skips terminated ones and ones without an
 * identifier. Lookups use the first entry kept per identifier. Regular-policy applications are
 * also listed once each, in input order.
 */
#include "tarnhold/app/running_app_index.h"

#include <unordered_set>

namespace tarnhold::app {

RunningAppIndex::RunningAppIndex(const std::vector<os::RunningApplication>& running) {
  std::unordered_set<std::string, text::Hash, text::Equal> listed;
  for (const os::RunningApplication& app : running) {
    if (app.isTerminated || !app.bundleIdentifier) continue;
    // try_emplace keeps the first instance seen for an identifier and ignores later duplicates.
    first_.try_emplace(*app.bundleIdentifier, app);
    if (app.activationPolicy == os::ActivationPolicy::regular && listed.insert(*app.bundleIdentifier).second) {
      applications_.push_back(app);
    }
  }
}

const os::RunningApplication* RunningAppIndex::find(const std::string& bundleID) const {
  auto it = first_.find(bundleID);
  return it == first_.end() ? nullptr : &it->second;
}

std::vector<os::RunningApplication> RunningAppIndex::members(const LayoutGroup& group) const {
  std::vector<os::RunningApplication> out;
  for (const std::string& bundleID : group.apps) {
    // Identifiers that are not running are skipped, so the result may be shorter than group.apps
    // but keeps its order.
    if (const os::RunningApplication* app = find(bundleID)) out.push_back(*app);
  }
  return out;
}

bool RunningAppIndex::anyMemberRunning(const LayoutGroup& group) const {
  for (const std::string& bundleID : group.apps) {
    if (find(bundleID) != nullptr) return true;
  }
  return false;
}

}  // namespace tarnhold::app
