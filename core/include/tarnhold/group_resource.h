#pragma once

#include "tarnhold/json.h"
#include "tarnhold/uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold {

// A web address or a file that a group opens when it is restored.
struct GroupResource {
  enum class Kind { url, file };

  Uuid id;
  Kind kind = Kind::url;
  std::string value;  // the address as entered, or the file path in its stored ("~/...") form

  GroupResource() = default;
  GroupResource(Uuid id, Kind kind, std::string value);

  // A new file resource with a fresh id for a full path, stored abbreviated.
  static GroupResource fileAtPath(std::string_view path);

  // The stored form of a full path: under the home folder it becomes "~/..."; anything else is unchanged.
  static std::string abbreviating(std::string_view path);

  // The full path of a stored value: "~/..." expands below the home folder; the kind is not looked at.
  std::string expandedPath() const;

  // "url" / "file"; nullopt for any other string (compared exactly, so "URL" is not a kind).
  static std::optional<Kind> kindFromRawValue(std::string_view raw);
  static std::string_view rawValue(Kind kind);

  static GroupResource decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const GroupResource& a, const GroupResource& b);
};

}  // namespace tarnhold

template <>
struct std::hash<tarnhold::GroupResource> {
  std::size_t operator()(const tarnhold::GroupResource& r) const;
};
