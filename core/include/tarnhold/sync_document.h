#pragma once
// One machine's published file in the sync folder: what it owns of its layouts file, all of its
// tombstones, and who published it when. Written whole by its own machine only; read by every other one.

#include "tarnhold/date.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/json.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/layout_group.h"
#include "tarnhold/tombstone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold {

struct SyncDocument {
  static constexpr std::int64_t currentVersion = 1;

  std::int64_t version = currentVersion;  // written as currentVersion; any integer is accepted on reading
  std::string machineID;
  std::string machineName;
  Date publishedAt{};
  std::vector<DisplayConfiguration> configurations;  // only the setups holding this machine's layouts
  std::vector<LayoutGroup> groups;
  std::vector<Tombstone> tombstones;
  // A random token of the home that wrote the document, the same in every document it writes, whatever its
  // identifier: tells its own documents from those of another computer or home that uses the same identifier.
  // Optional, and read by no one else: readers that know only the seven members above ignore it.
  std::optional<std::string> writer;

  SyncDocument() = default;
  SyncDocument(std::int64_t version, std::string machineID, std::string machineName, Date publishedAt,
               std::vector<DisplayConfiguration> configurations, std::vector<LayoutGroup> groups,
               std::vector<Tombstone> tombstones);

  // This machine's document: the layouts and groups stamped with `machineID`, every tombstone of the
  // file, and nothing of its settings.
  static SyncDocument make(const LayoutFile& file, std::string machineID, std::string machineName, Date now);

  // Whether everything the document holds stands in `file` as saved then or later, or was deleted there since:
  // a document this file's home could have written.
  bool heldBy(const LayoutFile& file) const;

  // "layouts-<machine id>.json", the name of a machine's document in the sync folder.
  static std::string fileName(std::string_view machineID);
  // True for a name in the sync folder that holds another machine's document: it begins with "layouts-",
  // ends with ".json" (both case-sensitive) and is not this machine's own file name.
  static bool isPeerDocumentName(std::string_view name, std::string_view ownMachineID);
  // The machine identifier a document's file name holds ("layouts-<id>.json"), or nullopt for any other name.
  static std::optional<std::string> machineIDOfName(std::string_view name);

  // All seven members are required; anything that fails fails the whole document with a DecodeError.
  static SyncDocument decodeBytes(std::string_view bytes);
  static SyncDocument decodeBytes(const std::string& bytes);
  // Throws json::EncodeError for a value JSON cannot hold.
  std::string encodeBytes() const;

  static SyncDocument decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const SyncDocument& a, const SyncDocument& b);
};

}  // namespace tarnhold
