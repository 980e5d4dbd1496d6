#include "tarnhold/tombstone.h"

#include "tarnhold/text.h"

namespace tarnhold {

Tombstone::Tombstone(Kind kind_, std::string key_, Date deletedAt_, std::string machineID_)
    : kind(kind_), key(std::move(key_)), deletedAt(deletedAt_), machineID(std::move(machineID_)) {}

std::string Tombstone::appLayoutKey(std::string_view configurationID, std::string_view bundleID) {
  std::string out;
  out.reserve(configurationID.size() + 1 + bundleID.size());
  out.append(configurationID);
  out += '|';
  out.append(bundleID);
  return out;
}

std::optional<Tombstone::Kind> Tombstone::kindFromRawValue(std::string_view raw) {
  if (raw == "group") return Kind::group;
  if (raw == "configuration") return Kind::configuration;
  if (raw == "appLayout") return Kind::appLayout;
  return std::nullopt;
}

std::string_view Tombstone::rawValue(Kind kind) {
  switch (kind) {
    case Kind::group:
      return "group";
    case Kind::configuration:
      return "configuration";
    case Kind::appLayout:
      return "appLayout";
  }
  return "group";
}

std::string Tombstone::identityKey() const {
  std::string out(rawValue(kind));
  out += ':';
  out += key;
  return out;
}

namespace {
constexpr json::Keys kTombstoneKeys{"deletedAt", "key", "kind", "machineID"};
}  // namespace

Tombstone Tombstone::decode(json::Value v) {
  const json::Members<kTombstoneKeys> m(v);
  json::Value kind = m.at("kind");
  auto k = kindFromRawValue(kind.string());
  if (!k)
    kind.fail("expected \"group\", \"configuration\" or \"appLayout\", found \"" + std::string(kind.string()) + "\"");
  const std::string_view key = m.at("key").string();
  const Date deletedAt = m.at("deletedAt").date();
  return Tombstone(FromText{}, *k, key, deletedAt, m.at("machineID").string());
}

Tombstone::Tombstone(FromText, Kind kind_, std::string_view key_, Date deletedAt_, std::string_view machineID_)
    : kind(kind_), key(key_), deletedAt(deletedAt_), machineID(machineID_) {}

void Tombstone::encode(json::Writer& w) const {
  w.beginObject();
  w.member("deletedAt", deletedAt);
  w.member("key", key);
  w.member("kind", rawValue(kind));
  w.member("machineID", machineID);
  w.endObject();
}

bool operator==(const Tombstone& a, const Tombstone& b) {
  return a.kind == b.kind && text::equal(a.key, b.key) && a.deletedAt == b.deletedAt &&
         text::equal(a.machineID, b.machineID);
}

}  // namespace tarnhold

std::size_t std::hash<tarnhold::Tombstone>::operator()(const tarnhold::Tombstone& t) const {
  auto mix = [](std::size_t seed, std::size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  };
  std::size_t h = std::hash<int>{}(static_cast<int>(t.kind));
  h = mix(h, tarnhold::text::hash(t.key));
  h = mix(h, std::hash<long long>{}(t.deletedAt.time_since_epoch().count()));
  h = mix(h, tarnhold::text::hash(t.machineID));
  return h;
}
