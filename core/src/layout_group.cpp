/*
 * Converts a layout group between JSON and memory and compares two groups. decode reads members by
 * the key set below: a missing id is replaced by a random one and flagged with idWasGenerated,
 * which the store reports as a backfilled load. Resources that fail to decode are dropped one at a
 * time. encode writes the optional members only when set.
 */
#include "tarnhold/layout_group.h"

#include "tarnhold/text.h"

#include <algorithm>

namespace tarnhold {

LayoutGroup::LayoutGroup(Uuid id_, std::string name_, std::vector<std::string> apps_, bool launchMissingApps_,
                         std::vector<GroupResource> resources_, std::optional<std::string> machineID_,
                         std::optional<Date> updatedAt_)
    : id(id_),
      name(std::move(name_)),
      apps(std::move(apps_)),
      launchMissingApps(launchMissingApps_),
      resources(std::move(resources_)),
      machineID(std::move(machineID_)),
      updatedAt(updatedAt_) {}

namespace {
constexpr json::Keys kLayoutGroupKeys{"apps", "id", "launchMissingApps", "machineID", "name", "resources", "updatedAt"};
}  // namespace

LayoutGroup LayoutGroup::decode(json::Value v) {
  const json::Members<kLayoutGroupKeys> m(v);
  LayoutGroup g;
  if (auto id = m.find("id")) {
    g.id = id->uuid();
  } else {
    g.id = Uuid::random();
    // Lets callers know the id is new and the group must be saved to keep it.
    g.idWasGenerated = true;
  }
  g.name = std::string(m.at("name").string());
  g.apps = json::decodeStrings(m.at("apps"));
  g.launchMissingApps = m.at("launchMissingApps").boolean();
  if (auto resources = m.find("resources")) {
    g.resources.reserve(resources->size());
    resources->forEach([&](json::Value resource) {
      try {
        g.resources.push_back(GroupResource::decode(resource));
      } catch (const json::DecodeError&) {
        // One bad resource must not cost the user the whole group.
      }
    });
  }
  if (auto owner = m.find("machineID")) g.machineID = owner->string();
  if (auto u = m.find("updatedAt")) g.updatedAt = u->date();
  return g;
}

void LayoutGroup::encode(json::Writer& w) const {
  w.beginObject();
  // Members go out in the same alphabetical order as the key set.
  w.member("apps", apps);
  w.member("id", id);
  w.member("launchMissingApps", launchMissingApps);
  if (machineID) w.member("machineID", *machineID);
  w.member("name", name);
  w.member("resources", resources);
  if (updatedAt) w.member("updatedAt", *updatedAt);
  w.endObject();
}

bool operator==(const LayoutGroup& a, const LayoutGroup& b) {
  // After this check, a holding a value implies b does too, so both dereferences below are valid.
  if (a.machineID.has_value() != b.machineID.has_value()) return false;
  if (a.machineID && !text::equal(*a.machineID, *b.machineID)) return false;
  // The four-iterator std::equal makes groups with different app counts unequal; idWasGenerated is
  // not compared.
  return a.id == b.id && text::equal(a.name, b.name) &&
         std::equal(a.apps.begin(), a.apps.end(), b.apps.begin(), b.apps.end(), text::Equal{}) &&
         a.launchMissingApps == b.launchMissingApps && a.resources == b.resources && a.updatedAt == b.updatedAt;
}

}  // namespace tarnhold
