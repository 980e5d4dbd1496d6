#pragma once

#include "tarnhold/date.h"
#include "tarnhold/json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold {

// The record of a deletion, so that it wins over older copies other machines still publish.
struct Tombstone {
  enum class Kind { group, configuration, appLayout };

  Kind kind = Kind::group;
  std::string key;  // group: its UUID string; configuration: the setup id; appLayout: appLayoutKey(...)
  Date deletedAt{};
  std::string machineID;

  Tombstone() = default;
  Tombstone(Kind kind, std::string key, Date deletedAt, std::string machineID);

  // "<setup id>|<bundle id>".
  static std::string appLayoutKey(std::string_view configurationID, std::string_view bundleID);

  // "group" / "configuration" / "appLayout"; nullopt for any other string (compared exactly).
  static std::optional<Kind> kindFromRawValue(std::string_view raw);
  static std::string_view rawValue(Kind kind);

  // The kind's string, ":" and the key: two tombstones with equal identity keys are about the same thing.
  std::string identityKey() const;

  static Tombstone decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const Tombstone& a, const Tombstone& b);

 private:
  // The decoder's: the strings are made in the members from the document's text, not moved there.
  struct FromText {};
  Tombstone(FromText, Kind kind, std::string_view key, Date deletedAt, std::string_view machineID);
};

}  // namespace tarnhold

template <>
struct std::hash<tarnhold::Tombstone> {
  std::size_t operator()(const tarnhold::Tombstone& t) const;
};
