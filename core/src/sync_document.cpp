#include "tarnhold/sync_document.h"

#include "tarnhold/text.h"

#include <nlohmann/json.hpp>

namespace tarnhold {

namespace {

constexpr std::string_view documentPrefix = "layouts-";
constexpr std::string_view documentSuffix = ".json";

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
    if (owned.empty()) continue;
    doc.configurations.emplace_back(config.id, config.name, config.displays, std::move(owned));
  }
  for (const LayoutGroup& group : file.groups) {
    if (ownedBy(group.machineID, machineID)) doc.groups.push_back(group);
  }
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
  return name != fileName(ownMachineID);
}

std::optional<std::string> SyncDocument::machineIDOfName(std::string_view name) {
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
                           "publishedAt",    "tombstones", "version"};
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
  return doc;
}

void SyncDocument::encode(json::Writer& w) const {
  w.beginObject();
  w.member("configurations", configurations);
  w.member("groups", groups);
  w.member("machineID", machineID);
  w.member("machineName", machineName);
  w.member("publishedAt", publishedAt);
  w.member("tombstones", tombstones);
  w.member("version", version);
  w.endObject();
}

bool operator==(const SyncDocument& a, const SyncDocument& b) {
  return a.version == b.version && text::equal(a.machineID, b.machineID) && text::equal(a.machineName, b.machineName) &&
         a.publishedAt == b.publishedAt && a.configurations == b.configurations && a.groups == b.groups &&
         a.tombstones == b.tombstones;
}

}  // namespace tarnhold
