#pragma once
// The layouts file: everything the program remembers, in one JSON document. Exports, imports and the
// records nested in sync documents use exactly this form, read and written through tarnhold/json.h.

#include "tarnhold/display_configuration.h"
#include "tarnhold/json.h"
#include "tarnhold/layout_group.h"
#include "tarnhold/settings.h"
#include "tarnhold/tombstone.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold {

struct LayoutFile {
  static constexpr std::int64_t currentVersion = 1;

  std::int64_t version = currentVersion;  // written back as read; never checked on reading
  Settings settings;
  std::vector<DisplayConfiguration> configurations;
  std::vector<LayoutGroup> groups;
  std::vector<Tombstone> tombstones;

  LayoutFile() = default;
  LayoutFile(std::int64_t version, Settings settings, std::vector<DisplayConfiguration> configurations,
             std::vector<LayoutGroup> groups, std::vector<Tombstone> tombstones);

  // Version 1, default settings, nothing else: what the program works with when there is no file.
  static LayoutFile empty();

  // One tombstone per kind and key: the latest deletion wins, the earlier one in the list on a tie;
  // sorted by kind string, then key.
  static std::vector<Tombstone> newestPerKey(const std::vector<Tombstone>& tombstones);

  // A copy of this file stamped against `previous`, the copy last saved: new, changed or unowned groups and
  // layouts get `machineID` and `now`; with `recordDeletions`, what vanished since leaves a tombstone. The
  // tombstones always come out as newestPerKey. Groups, setups and layouts are never added or removed.
  LayoutFile reconciled(const LayoutFile& previous, const std::string& machineID, Date now, bool recordDeletions) const;
  // A copy in which every group and layout without an owner belongs to `machineID` (a group also takes
  // `now` as its update time; a layout keeps its save time).
  LayoutFile stampingUnowned(const std::string& machineID, Date now) const;
  // A copy in which every group and layout owned by `from` belongs to `to`, its times kept: what a machine
  // owned under an identifier it no longer has. Tombstones keep the identifier they were recorded under.
  LayoutFile reowning(const std::string& from, const std::string& to) const;

  // The whole document. Throws json::DecodeError naming the path of the first value that fails.
  static LayoutFile decodeBytes(std::string_view bytes);
  static LayoutFile decodeBytes(const std::string& bytes);
  // Throws json::EncodeError for a value JSON cannot hold (a non-finite number).
  std::string encodeBytes() const;

  static LayoutFile decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const LayoutFile&, const LayoutFile&) = default;
};

}  // namespace tarnhold
