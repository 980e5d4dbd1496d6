#pragma once

#include "tarnhold/date.h"
#include "tarnhold/group_resource.h"
#include "tarnhold/json.h"
#include "tarnhold/uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnhold {

// A named set of applications restored together, with the web addresses and files it opens.
struct LayoutGroup {
  Uuid id;
  std::string name;
  std::vector<std::string> apps;  // bundle identifiers, in restore order
  bool launchMissingApps = false;
  std::vector<GroupResource> resources;
  std::optional<std::string> machineID;
  std::optional<Date> updatedAt;

  // Set by decode when "id" was absent or null and the group got a fresh id; never written and not part
  // of equality. Whoever loads the file uses it to save the new id before it changes again.
  bool idWasGenerated = false;

  LayoutGroup() = default;
  LayoutGroup(Uuid id, std::string name, std::vector<std::string> apps, bool launchMissingApps,
              std::vector<GroupResource> resources = {}, std::optional<std::string> machineID = std::nullopt,
              std::optional<Date> updatedAt = std::nullopt);

  // A resource element that does not decode is dropped; everything else fails the group.
  static LayoutGroup decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const LayoutGroup& a, const LayoutGroup& b);
};

}  // namespace tarnhold
