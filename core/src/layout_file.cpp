/*
 * Reads and writes a layout file as JSON. decodeBytes parses the bytes into a json::Document and
 * decodes its root object, and encodeBytes writes the same members through a json::Writer.
 * newestPerKey reduces tombstones to one per kind and key.
 */
#include "tarnhold/layout_file.h"

#include "tarnhold/text.h"

#include <nlohmann/json.hpp>

#include <map>

namespace tarnhold {

LayoutFile::LayoutFile(std::int64_t version_, Settings settings_, std::vector<DisplayConfiguration> configurations_,
                       std::vector<LayoutGroup> groups_, std::vector<Tombstone> tombstones_)
    : version(version_),
      settings(settings_),
      configurations(std::move(configurations_)),
      groups(std::move(groups_)),
      tombstones(std::move(tombstones_)) {}

LayoutFile LayoutFile::empty() {
  return LayoutFile();
}

namespace {

// Orders tombstones by kind string, then key; keys equal as text name the same thing.
struct IdentityLess {
  // Two tombstones for which neither is less than the other share one map slot, so keys equal as
  // text merge into one entry.
  bool operator()(const Tombstone* a, const Tombstone* b) const {
    if (a->kind != b->kind) return Tombstone::rawValue(a->kind) < Tombstone::rawValue(b->kind);
    return text::less(a->key, b->key);
  }
};

}  // namespace

std::vector<Tombstone> LayoutFile::newestPerKey(const std::vector<Tombstone>& tombstones) {
  std::map<const Tombstone*, const Tombstone*, IdentityLess> held;
  for (const Tombstone& t : tombstones) {
    // The map is keyed by pointer but compared through IdentityLess, so the first tombstone of an
    // identity claims the slot; a later one replaces it only with a strictly later deletedAt, and
    // on a tie the earlier stays.
    auto [it, inserted] = held.try_emplace(&t, &t);
    if (!inserted && it->second->deletedAt < t.deletedAt) it->second = &t;
  }
  std::vector<Tombstone> out;
  out.reserve(held.size());
  // Output follows map order: by kind's raw value, then by key.
  for (const auto& entry : held) out.push_back(*entry.second);
  return out;
}

LayoutFile LayoutFile::decodeBytes(std::string_view bytes) {
  const json::Document root(bytes);
  return json::decodeRoot(root, [](json::Value v) { return decode(v); });
}

LayoutFile LayoutFile::decodeBytes(const std::string& bytes) {
  const json::Document root(bytes);
  return json::decodeRoot(root, [](json::Value v) { return decode(v); });
}

std::string LayoutFile::encodeBytes() const {
  json::Writer w;
  encode(w);
  return w.take();
}

namespace {
constexpr json::Keys kLayoutFileKeys{"configurations", "groups", "settings", "tombstones", "version"};
}  // namespace

LayoutFile LayoutFile::decode(json::Value v) {
  const json::Members<kLayoutFileKeys> m(v);
  LayoutFile f;
  f.version = m.at("version").integer();
  f.settings = Settings::decode(m.at("settings"));
  f.configurations = json::decodeArray<DisplayConfiguration>(m.at("configurations"));
  f.groups = json::decodeArray<LayoutGroup>(m.at("groups"));
  // Tombstones are optional; when absent, the vector stays empty.
  if (auto t = m.find("tombstones")) f.tombstones = json::decodeArray<Tombstone>(*t);
  return f;
}

void LayoutFile::encode(json::Writer& w) const {
  // Members go in ascending key order, because Writer::key throws a logic_error for keys out of
  // order.
  w.beginObject();
  w.member("configurations", configurations);
  w.member("groups", groups);
  w.member("settings", settings);
  w.member("tombstones", tombstones);
  w.member("version", version);
  w.endObject();
}

}  // namespace tarnhold
