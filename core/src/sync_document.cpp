/*
 * Builds, names, encodes and checks the per-machine document that sync publishes. make() copies
 * the layouts and groups stamped with the given machine's identifier, plus every tombstone.
 * fileName() and the name parsers map an identifier to "layouts-<id>.json" and back. heldBy() asks
 * whether a local layout file already has every entry of the document.
 */
#include "tarnhold/sync_document.h"

#include "tarnhold/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarnhold {

namespace {

constexpr std::string_view documentPrefix = "layouts-";
constexpr std::string_view documentSuffix = ".json";

// An unstamped entry belongs to no machine, so make never publishes it.
bool ownedBy(const std::optional<std::string>& owner, std::string_view machineID) {
  return owner.has_value() && text::equal(*owner, machineID);
}

}  // namespace

SyncDocument::SyncDocument(std::int64_t version_, std::string machineID_, std::string machineName_, Date publishedAt_,
                           std::vector<DisplayConfiguration> configurations_, std::vector<LayoutGroup> groups_,
                           std::vector<Tombstone> tombstones_)
    : version(version_),
      machineID(std::move(machineID_)),
      machineName(std::move(machineName_)),
      publishedAt(publishedAt_),
      configurations(std::move(configurations_)),
      groups(std::move(groups_)),
      tombstones(std::move(tombstones_)) {}

SyncDocument SyncDocument::make(const LayoutFile& file, std::string machineID, std::string machineName, Date now) {
  SyncDocument doc;
  doc.version = currentVersion;
  for (const DisplayConfiguration& config : file.configurations) {
    AppLayoutMap owned;
    for (const auto& [bundleID, layout] : config.apps) {
      if (ownedBy(layout.machineID, machineID)) owned.emplace(bundleID, layout);
    }
    // A setup with no layouts owned here is left out, not published empty.
    if (owned.empty()) continue;
    doc.configurations.emplace_back(config.id, config.name, config.displays, std::move(owned));
  }
  for (const LayoutGroup& group : file.groups) {
    if (ownedBy(group.machineID, machineID)) doc.groups.push_back(group);
  }
  // Tombstones are copied whatever machine stamped them, unlike layouts and groups.
  doc.tombstones = file.tombstones;
  doc.machineID = std::move(machineID);
  doc.machineName = std::move(machineName);
  doc.publishedAt = now;
  return doc;
}

std::string SyncDocument::fileName(std::string_view machineID) {
  std::string out(documentPrefix);
  out.append(machineID);
  out.append(documentSuffix);
  return out;
}

bool SyncDocument::isPeerDocumentName(std::string_view name, std::string_view ownMachineID) {
  if (!name.starts_with(documentPrefix) || !name.ends_with(documentSuffix)) return false;
  // Example: with own identifier "A", "layouts-B.json" is a peer document and "layouts-A.json" is
  // not.
  return name != fileName(ownMachineID);
}

std::optional<std::string> SyncDocument::machineIDOfName(std::string_view name) {
  // The length test demands at least one character between prefix and suffix, so "layouts-.json"
  // gives none.
  if (name.size() <= documentPrefix.size() + documentSuffix.size() || !name.starts_with(documentPrefix) ||
      !name.ends_with(documentSuffix)) {
    return std::nullopt;
  }
  name.remove_prefix(documentPrefix.size());
  name.remove_suffix(documentSuffix.size());
  return std::string(name);
}

SyncDocument SyncDocument::decodeBytes(std::string_view bytes) {
  const json::Document root(bytes);
  return json::decodeRoot(root, [](json::Value v) { return decode(v); });
}

SyncDocument SyncDocument::decodeBytes(const std::string& bytes) {
  const json::Document root(bytes);
  return json::decodeRoot(root, [](json::Value v) { return decode(v); });
}

std::string SyncDocument::encodeBytes() const {
  json::Writer w;
  encode(w);
  return w.take();
}

namespace {
constexpr json::Keys kSyncDocumentKeys{"configurations", "groups",     "machineID", "machineName",
                                       "publishedAt",    "tombstones", "version",   "writer"};
}  // namespace

SyncDocument SyncDocument::decode(json::Value v) {
  const json::Members<kSyncDocumentKeys> m(v);
  SyncDocument doc;
  doc.version = m.at("version").integer();
  doc.machineID = m.at("machineID").string();
  doc.machineName = m.at("machineName").string();
  doc.publishedAt = m.at("publishedAt").date();
  doc.configurations = json::decodeArray<DisplayConfiguration>(m.at("configurations"));
  doc.groups = json::decodeArray<LayoutGroup>(m.at("groups"));
  doc.tombstones = json::decodeArray<Tombstone>(m.at("tombstones"));
  // writer is the one optional member: left unset when absent, and encode writes it only when set.
  if (auto writer = m.find("writer")) doc.writer = writer->string();
  return doc;
}

void SyncDocument::encode(json::Writer& w) const {
  // Members are written in the sorted order of kSyncDocumentKeys.
  w.beginObject();
  w.member("configurations", configurations);
  w.member("groups", groups);
  w.member("machineID", machineID);
  w.member("machineName", machineName);
  w.member("publishedAt", publishedAt);
  w.member("tombstones", tombstones);
  w.member("version", version);
  if (writer) w.member("writer", *writer);
  w.endObject();
}

bool operator==(const SyncDocument& a, const SyncDocument& b) {
  return a.version == b.version && text::equal(a.machineID, b.machineID) && text::equal(a.machineName, b.machineName) &&
         a.publishedAt == b.publishedAt && a.configurations == b.configurations && a.groups == b.groups &&
         a.tombstones == b.tombstones && a.writer == b.writer;
}

// A tombstone covers an entry when its kind and key match and it was deleted at or after the
// entry's stamp; equal stamps count as held.
bool SyncDocument::heldBy(const LayoutFile& file) const {
  auto deletedSince = [&](Tombstone::Kind kind, std::string_view key, Date at) {
    return std::any_of(file.tombstones.begin(), file.tombstones.end(),
                       [&](const Tombstone& t) { return t.kind == kind && t.key == key && t.deletedAt >= at; });
  };
  for (const LayoutGroup& g : groups) {
    // A missing stamp counts as Date::min(), so an unstamped group is held by any file group with
    // the same id.
    const Date at = g.updatedAt.value_or(Date::min());
    const auto held = std::find_if(file.groups.begin(), file.groups.end(), [&](const LayoutGroup& f) {
      return f.id == g.id && f.updatedAt.value_or(Date::min()) >= at;
    });
    if (held == file.groups.end() && !deletedSince(Tombstone::Kind::group, g.id.string(), at)) return false;
  }
  for (const DisplayConfiguration& c : configurations) {
    // Only the first file setup with a matching id is consulted.
    const auto setup = std::find_if(file.configurations.begin(), file.configurations.end(),
                                    [&](const DisplayConfiguration& f) { return f.id == c.id; });
    for (const auto& [bundleID, layout] : c.apps) {
      if (setup != file.configurations.end()) {
        const auto held = setup->apps.find(bundleID);
        if (held != setup->apps.end() && held->second.savedAt >= layout.savedAt) continue;
      }
      // A layout is also covered by a tombstone for its whole setup, which reconciled() writes
      // instead of per-layout ones.
      if (!deletedSince(Tombstone::Kind::appLayout, Tombstone::appLayoutKey(c.id, bundleID), layout.savedAt) &&
          !deletedSince(Tombstone::Kind::configuration, c.id, layout.savedAt)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tarnhold
