// Ownership stamps and deletion records, made when the file is saved by comparing it with the copy last
// saved. Sync publishes only what carries this machine's identifier and lets the later stamp win, so
// whatever changed here since the last save must carry this machine's identifier and the save time.

#include "tarnhold/layout_file.h"

#include "tarnhold/text.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tarnhold {

namespace {

// What the user edits in a group; its stamps and its place in the list do not count.
bool sameGroupContent(const LayoutGroup& a, const LayoutGroup& b) {
  return text::equal(a.name, b.name) &&
         std::equal(a.apps.begin(), a.apps.end(), b.apps.begin(), b.apps.end(), text::Equal{}) &&
         a.launchMissingApps == b.launchMissingApps && a.resources == b.resources;
}

bool sameLayoutContent(const AppLayout& a, const AppLayout& b) {
  return text::equal(a.appName, b.appName) && a.windows == b.windows && a.autoRestore == b.autoRestore;
}

// Index of the first element with each key: with duplicate identifiers the first match wins.
std::unordered_map<Uuid, const LayoutGroup*> firstGroupByID(const std::vector<LayoutGroup>& groups) {
  std::unordered_map<Uuid, const LayoutGroup*> out;
  out.reserve(groups.size());
  for (const LayoutGroup& g : groups) out.try_emplace(g.id, &g);
  return out;
}

std::map<std::string_view, const DisplayConfiguration*, text::Less> firstSetupByID(
    const std::vector<DisplayConfiguration>& setups) {
  std::map<std::string_view, const DisplayConfiguration*, text::Less> out;
  for (const DisplayConfiguration& c : setups) out.try_emplace(c.id, &c);
  return out;
}

}  // namespace

LayoutFile LayoutFile::reconciled(const LayoutFile& previous, const std::string& machineID, Date now,
                                  bool recordDeletions) const {
  LayoutFile out = *this;
  std::vector<Tombstone> added;

  const auto previousGroups = firstGroupByID(previous.groups);
  for (LayoutGroup& g : out.groups) {
    auto p = previousGroups.find(g.id);
    bool unchanged = p != previousGroups.end() && g.machineID && sameGroupContent(g, *p->second);
    if (!unchanged) {
      g.machineID = machineID;
      g.updatedAt = now;
    }
  }
  if (recordDeletions) {
    const auto currentGroups = firstGroupByID(groups);
    for (const LayoutGroup& p : previous.groups) {
      if (!currentGroups.contains(p.id)) {
        added.emplace_back(Tombstone::Kind::group, p.id.string(), now, machineID);
      }
    }
  }

  const auto previousSetups = firstSetupByID(previous.configurations);
  for (DisplayConfiguration& s : out.configurations) {
    auto q = previousSetups.find(s.id);
    const DisplayConfiguration* before = q == previousSetups.end() ? nullptr : q->second;
    for (auto& [bundleID, layout] : s.apps) {
      bool unchanged = false;
      if (before != nullptr && layout.machineID) {
        auto k = before->apps.find(bundleID);
        unchanged = k != before->apps.end() && sameLayoutContent(layout, k->second);
      }
      if (!unchanged) {
        layout.machineID = machineID;
        layout.savedAt = now;
      }
    }
    if (recordDeletions && before != nullptr) {
      for (const auto& [bundleID, layout] : before->apps) {
        if (!s.apps.contains(bundleID)) {
          added.emplace_back(Tombstone::Kind::appLayout, Tombstone::appLayoutKey(s.id, bundleID), now, machineID);
        }
      }
    }
  }
  if (recordDeletions) {
    // A vanished setup's tombstone covers its layouts; they get none of their own.
    const auto currentSetups = firstSetupByID(configurations);
    for (const DisplayConfiguration& q : previous.configurations) {
      if (!currentSetups.contains(q.id)) added.emplace_back(Tombstone::Kind::configuration, q.id, now, machineID);
    }
  }

  // Also without new deletions, so every save leaves one tombstone per kind and key, sorted.
  std::vector<Tombstone> all = tombstones;
  all.insert(all.end(), added.begin(), added.end());
  out.tombstones = newestPerKey(all);
  return out;
}

LayoutFile LayoutFile::stampingUnowned(const std::string& machineID, Date now) const {
  LayoutFile out = *this;
  for (LayoutGroup& g : out.groups) {
    if (!g.machineID) {
      g.machineID = machineID;
      g.updatedAt = now;
    }
  }
  for (DisplayConfiguration& s : out.configurations) {
    for (auto& [bundleID, layout] : s.apps) {
      if (!layout.machineID) layout.machineID = machineID;
    }
  }
  return out;
}

LayoutFile LayoutFile::reowning(const std::string& from, const std::string& to) const {
  LayoutFile out = *this;
  auto reown = [&](std::optional<std::string>& owner) {
    if (owner && text::equal(*owner, from)) owner = to;
  };
  for (LayoutGroup& g : out.groups) reown(g.machineID);
  for (DisplayConfiguration& s : out.configurations) {
    for (auto& [bundleID, layout] : s.apps) reown(layout.machineID);
  }
  return out;
}

}  // namespace tarnhold
