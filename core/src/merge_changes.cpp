/*
 * Turns per-peer counts of synced layouts and groups into one notice, and compares two change
 * records. Names from both maps are merged into one sorted, duplicate-free set, so each peer gets
 * one clause, e.g. "Synced from Desk: 2 layouts, 1 group; Synced from Den: 1 layout".
 */
#include "tarnhold/merge_changes.h"

#include <set>
#include <vector>

namespace tarnhold {

namespace {

std::string counted(std::int64_t n, const char* noun) {
  std::string out = std::to_string(n);
  out += ' ';
  out += noun;
  // Only a count of exactly one stays singular: 0 gives "0 layouts", 1 gives "1 layout", 2 gives
  // "2 layouts".
  if (n != 1) out += 's';
  return out;
}

bool countsEqual(const MergeChanges::Counts& a, const MergeChanges::Counts& b) {
  // Entries are paired by position, so equal maps must also iterate in the same order; keys go
  // through text::equal.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!text::equal(i->first, j->first) || i->second != j->second) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> MergeChanges::notice() const {
  std::set<std::string, text::Less> names;
  for (const auto& entry : layouts) names.insert(entry.first);
  for (const auto& entry : groups) names.insert(entry.first);
  // With no peer named in either map there is nothing to report.
  if (names.empty()) return std::nullopt;

  std::string out;
  for (const std::string& name : names) {
    std::vector<std::string> parts;
    if (auto it = layouts.find(name); it != layouts.end() && it->second > 0)
      parts.push_back(counted(it->second, "layout"));
    if (auto it = groups.find(name); it != groups.end() && it->second > 0)
      parts.push_back(counted(it->second, "group"));
    if (!out.empty()) out += "; ";
    out += "Synced from ";
    // A peer names itself: a name of megabytes is quoted in part.
    out += text::elidedMiddle(name);
    out += ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += ", ";
      out += parts[i];
    }
  }
  return out;
}

bool operator==(const MergeChanges& a, const MergeChanges& b) {
  return countsEqual(a.layouts, b.layouts) && countsEqual(a.groups, b.groups);
}

}  // namespace tarnhold
