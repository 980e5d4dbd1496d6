/*
 * Stores a group entry, either a URL or a file, under its own uuid. File paths inside the home
 * folder are kept with a "~" prefix and expanded back to the same bytes when used. Kinds go to and
 * from the strings "url" and "file". JSON decoding rejects any other kind, and the hash combines
 * the same three fields that equality compares.
 */
#include "tarnhold/group_resource.h"

#include "tarnhold/home_folder.h"
#include "tarnhold/text.h"

namespace tarnhold {

GroupResource::GroupResource(Uuid id_, Kind kind_, std::string value_)
    : id(id_), kind(kind_), value(std::move(value_)) {}

// Each call draws a new random id, so two resources for the same path are never equal.
GroupResource GroupResource::fileAtPath(std::string_view path) {
  return GroupResource(Uuid::random(), Kind::file, abbreviating(path));
}

// Paths are compared byte by byte, not under canonical equivalence: on Linux two spellings of one name are
// two different files, and expanding must give back exactly the bytes that were abbreviated.
std::string GroupResource::abbreviating(std::string_view path) {
  std::string home = home::folder();
  if (home.empty()) return std::string(path);
  // With home "/home/u", "/home/u/docs" becomes "~/docs". "/home/u" itself and "/home/user2" are
  // kept as they are, the latter because of the slash check.
  if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

std::string GroupResource::expandedPath() const {
  // Only a "~/" prefix expands. "~" alone or "~name" stays as written, and substr(1) keeps the
  // slash: "~/docs" becomes "/home/u/docs".
  if (!value.starts_with("~/")) return value;
  std::string home = home::folder();
  if (home.empty()) return value;
  return home + value.substr(1);
}

std::optional<GroupResource::Kind> GroupResource::kindFromRawValue(std::string_view raw) {
  if (raw == "url") return Kind::url;
  if (raw == "file") return Kind::file;
  return std::nullopt;
}

std::string_view GroupResource::rawValue(Kind kind) {
  // Every kind other than url is written as "file".
  return kind == Kind::url ? "url" : "file";
}

namespace {
constexpr json::Keys kGroupResourceKeys{"id", "kind", "value"};
}  // namespace

GroupResource GroupResource::decode(json::Value v) {
  const json::Members<kGroupResourceKeys> m(v);
  GroupResource r;
  r.id = m.at("id").uuid();
  json::Value kind = m.at("kind");
  auto k = kindFromRawValue(kind.string());
  if (!k) kind.fail("expected \"url\" or \"file\", found \"" + std::string(kind.string()) + "\"");
  r.kind = *k;
  r.value = std::string(m.at("value").string());
  return r;
}

void GroupResource::encode(json::Writer& w) const {
  w.beginObject();
  w.member("id", id);
  w.member("kind", rawValue(kind));
  w.member("value", value);
  w.endObject();
}

bool operator==(const GroupResource& a, const GroupResource& b) {
  return a.id == b.id && a.kind == b.kind && text::equal(a.value, b.value);
}

}  // namespace tarnhold

std::size_t std::hash<tarnhold::GroupResource>::operator()(const tarnhold::GroupResource& r) const {
  std::size_t h = std::hash<tarnhold::Uuid>{}(r.id);
  // The same mixing step as the one used for DisplayInfo, applied to the kind and then the value.
  h ^= static_cast<std::size_t>(r.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= tarnhold::text::hash(r.value) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}
