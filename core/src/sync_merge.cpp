#include "tarnhold/sync_merge.h"

#include "tarnhold/text.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarnhold {

namespace {

template <class V>
using TextMap = std::unordered_map<std::string, V, text::Hash, text::Equal>;

// A missing group update time: earlier than every time a file can hold.
constexpr Date distantPast = Date::min();

constexpr std::string_view anotherComputer = "another computer";

// One copy of one application layout as one side has it. `source` is null for this machine's copy,
// else the machine identifier of the peer document it came from.
struct LayoutCandidate {
  const AppLayout* layout;
  const DisplayConfiguration* container;
  const std::string* bundleID;
  const std::string* source;
};

struct GroupEntry {
  const LayoutGroup* group;
  const std::string* source;
};

// Insertion-ordered lists under text keys, so every walk over them is deterministic.
template <class Key, class Entry, class Index>
struct OrderedLists {
  Index index;
  std::vector<Key> keys;
  std::vector<std::vector<Entry>> lists;

  void append(const Key& key, Entry entry) {
    auto [it, inserted] = index.try_emplace(key, lists.size());
    if (inserted) {
      keys.push_back(key);
      lists.emplace_back();
    }
    lists[it->second].push_back(entry);
  }
};

Date groupTime(const LayoutGroup& g) {
  return g.updatedAt.value_or(distantPast);
}

class Merger {
 public:
  Merger(const LayoutFile& local, const std::vector<SyncDocument>& remotes, Date now)
      : local_(local), remotes_(remotes), now_(now) {}

  SyncMerge::Result run() {
    indexMachineNames();
    indexTombstones();
    SyncMerge::Result result;
    result.file.version = local_.version;
    result.file.settings = local_.settings;
    result.file.configurations = mergeLayouts();
    result.file.groups = mergeGroups();
    result.file.tombstones = liveTombstones();
    result.changes = std::move(changes_);
    return result;
  }

 private:
  // When several documents carry one identifier, the first one's name is used.
  void indexMachineNames() {
    for (const SyncDocument& doc : remotes_) names_.try_emplace(doc.machineID, doc.machineName);
  }

  std::string name(const std::string* machineID) const {
    if (machineID == nullptr) return std::string(anotherComputer);
    auto it = names_.find(*machineID);
    return it == names_.end() ? std::string(anotherComputer) : it->second;
  }

  // The newest deletion per identity key; at equal times the one met first, this machine's before any
  // peer's and an earlier document's before a later one's.
  void indexTombstones() {
    auto enter = [&](const Tombstone& t) {
      auto [it, inserted] = tombstones_.try_emplace(t.identityKey(), &t);
      if (!inserted && it->second->deletedAt < t.deletedAt) it->second = &t;
    };
    for (const Tombstone& t : local_.tombstones) enter(t);
    for (const SyncDocument& doc : remotes_) {
      for (const Tombstone& t : doc.tombstones) enter(t);
    }
  }

  const Tombstone* tombstone(Tombstone::Kind kind, std::string_view key) const {
    std::string identity(Tombstone::rawValue(kind));
    identity += ':';
    identity += key;
    auto it = tombstones_.find(identity);
    return it == tombstones_.end() ? nullptr : it->second;
  }

  static void count(MergeChanges::Counts& counts, const std::string& name) { ++counts[name]; }

  std::vector<DisplayConfiguration> mergeLayouts() {
    OrderedLists<std::string, LayoutCandidate, TextMap<std::size_t>> candidates;
    auto addCandidates = [&](const std::vector<DisplayConfiguration>& configs, const std::string* source) {
      for (const DisplayConfiguration& config : configs) {
        for (const auto& [bundleID, layout] : config.apps) {
          candidates.append(Tombstone::appLayoutKey(config.id, bundleID),
                            LayoutCandidate{&layout, &config, &bundleID, source});
        }
      }
    };
    addCandidates(local_.configurations, nullptr);
    for (const SyncDocument& doc : remotes_) addCandidates(doc.configurations, &doc.machineID);

    std::vector<LayoutCandidate> kept;
    kept.reserve(candidates.keys.size());
    for (std::size_t k = 0; k < candidates.keys.size(); ++k) {
      const std::vector<LayoutCandidate>& list = candidates.lists[k];
      LayoutCandidate winner = list.front();
      const LayoutCandidate* own = winner.source == nullptr ? &list.front() : nullptr;
      for (std::size_t i = 1; i < list.size(); ++i) {
        const LayoutCandidate& c = list[i];
        if (own == nullptr && c.source == nullptr) own = &c;
        Date cAt = c.layout->savedAt, wAt = winner.layout->savedAt;
        if (cAt > wAt || (cAt == wAt && winner.source != nullptr && c.source == nullptr)) winner = c;
      }

      const Date savedAt = winner.layout->savedAt;
      const Tombstone* deletedBy = tombstone(Tombstone::Kind::appLayout, candidates.keys[k]);
      if (deletedBy != nullptr && !(deletedBy->deletedAt > savedAt)) deletedBy = nullptr;
      if (deletedBy == nullptr) {
        deletedBy = tombstone(Tombstone::Kind::configuration, winner.container->id);
        if (deletedBy != nullptr && !(deletedBy->deletedAt > savedAt)) deletedBy = nullptr;
      }
      if (deletedBy != nullptr) {
        if (own != nullptr) count(changes_.layouts, name(&deletedBy->machineID));
        continue;
      }
      kept.push_back(winner);
      if (winner.source != nullptr && (own == nullptr || !(*own->layout == *winner.layout))) {
        count(changes_.layouts, name(winner.source));
      }
    }
    return assembleSetups(kept);
  }

  std::vector<DisplayConfiguration> assembleSetups(const std::vector<LayoutCandidate>& kept) const {
    struct Setup {
      DisplayConfiguration config;
      bool localWithoutLayouts;
    };
    std::vector<Setup> setups;
    TextMap<std::size_t> setupIndex;
    // A setup id listed twice in the local file yields one setup, the first copy's name and displays.
    for (const DisplayConfiguration& config : local_.configurations) {
      auto [it, inserted] = setupIndex.try_emplace(config.id, setups.size());
      if (inserted)
        setups.push_back({DisplayConfiguration(config.id, config.name, config.displays), config.apps.empty()});
    }

    // A setup only peers have takes its name and displays from the kept layout in it saved last; on a tie,
    // from the peer whose machine identifier comes later.
    TextMap<const LayoutCandidate*> newSetups;
    for (const LayoutCandidate& winner : kept) {
      const std::string& id = winner.container->id;
      if (setupIndex.contains(id)) continue;
      auto [it, inserted] = newSetups.try_emplace(id, &winner);
      if (inserted) continue;
      const LayoutCandidate& entry = *it->second;
      Date entryAt = entry.layout->savedAt, winnerAt = winner.layout->savedAt;
      if (entryAt > winnerAt) continue;
      if (entryAt == winnerAt) {
        std::string_view entrySource = entry.source ? std::string_view(*entry.source) : std::string_view();
        std::string_view winnerSource = winner.source ? std::string_view(*winner.source) : std::string_view();
        if (text::less(entrySource, winnerSource)) it->second = &winner;
        continue;
      }
      it->second = &winner;
    }
    std::vector<const LayoutCandidate*> added;
    added.reserve(newSetups.size());
    for (const auto& entry : newSetups) added.push_back(entry.second);
    std::sort(added.begin(), added.end(), [](const LayoutCandidate* a, const LayoutCandidate* b) {
      return text::less(a->container->id, b->container->id);
    });
    for (const LayoutCandidate* c : added) {
      setupIndex.emplace(c->container->id, setups.size());
      setups.push_back({DisplayConfiguration(c->container->id, c->container->name, c->container->displays), false});
    }

    // A peer's layout is stored exactly as sent, its owner and save time included.
    for (const LayoutCandidate& winner : kept) {
      setups[setupIndex.at(winner.container->id)].config.apps.insert_or_assign(*winner.bundleID, *winner.layout);
    }

    std::vector<DisplayConfiguration> out;
    out.reserve(setups.size());
    for (Setup& s : setups) {
      if (!s.config.apps.empty() || s.localWithoutLayouts) out.push_back(std::move(s.config));
    }
    return out;
  }

  std::vector<LayoutGroup> mergeGroups() {
    OrderedLists<Uuid, GroupEntry, std::unordered_map<Uuid, std::size_t>> table;
    for (const LayoutGroup& g : local_.groups) table.append(g.id, GroupEntry{&g, nullptr});
    for (const SyncDocument& doc : remotes_) {
      for (const LayoutGroup& g : doc.groups) {
        // A peer's group stored without an id got a fresh one at reading, a different one at every pull:
        // taking it would add another copy each time.
        if (g.idWasGenerated) continue;
        table.append(g.id, GroupEntry{&g, &doc.machineID});
      }
    }

    std::unordered_map<Uuid, const LayoutGroup*> merged;
    for (std::size_t k = 0; k < table.keys.size(); ++k) {
      const std::vector<GroupEntry>& list = table.lists[k];
      GroupEntry winner = list.front();
      const GroupEntry* own = winner.source == nullptr ? &list.front() : nullptr;
      for (std::size_t i = 1; i < list.size(); ++i) {
        const GroupEntry& e = list[i];
        if (own == nullptr && e.source == nullptr) own = &e;
        Date eAt = groupTime(*e.group), wAt = groupTime(*winner.group);
        if (eAt > wAt || (eAt == wAt && winner.source != nullptr && e.source == nullptr)) winner = e;
      }

      const Tombstone* deletedBy = tombstone(Tombstone::Kind::group, table.keys[k].string());
      if (deletedBy != nullptr && deletedBy->deletedAt > groupTime(*winner.group)) {
        if (own != nullptr) count(changes_.groups, name(&deletedBy->machineID));
        continue;
      }
      merged.emplace(table.keys[k], winner.group);
      if (winner.source != nullptr && (own == nullptr || !(*own->group == *winner.group))) {
        count(changes_.groups, name(winner.source));
      }
    }

    std::vector<LayoutGroup> out;
    out.reserve(merged.size());
    // A group id listed twice in the local file yields one group.
    for (const LayoutGroup& g : local_.groups) {
      auto it = merged.find(g.id);
      if (it == merged.end() || it->second == nullptr) continue;
      out.push_back(*it->second);
      it->second = nullptr;
    }
    std::vector<std::pair<std::string, const LayoutGroup*>> added;
    for (const auto& [id, group] : merged) {
      if (group != nullptr) added.emplace_back(id.string(), group);
    }
    std::sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : added) out.push_back(*entry.second);
    return out;
  }

  // This machine's tombstones younger than the lifetime, or dated in the future; no peer's.
  std::vector<Tombstone> liveTombstones() const {
    constexpr auto lifetime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(SyncMerge::tombstoneLifetime));
    const Date cutoff = now_.time_since_epoch() < Date::duration::min() + lifetime ? Date::min() : now_ - lifetime;
    std::vector<Tombstone> out;
    out.reserve(local_.tombstones.size());
    for (const Tombstone& t : local_.tombstones) {
      if (t.deletedAt >= cutoff) out.push_back(t);
    }
    return out;
  }

  const LayoutFile& local_;
  const std::vector<SyncDocument>& remotes_;
  const Date now_;
  TextMap<std::string> names_;
  TextMap<const Tombstone*> tombstones_;
  MergeChanges changes_;
};

}  // namespace

SyncMerge::Result SyncMerge::merge(const LayoutFile& local, const std::vector<SyncDocument>& remotes, Date now) {
  return Merger(local, remotes, now).run();
}

}  // namespace tarnhold
