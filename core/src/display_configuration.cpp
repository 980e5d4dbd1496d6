/*
 * Describes a set of displays together with per-app layouts, and carries that description to and
 * from JSON. A configuration can be built from explicit fields, or from displays alone, in which
 * case the id and name are derived from the displays and the app map starts empty. Decoding reads
 * exactly the four listed keys. Encoding writes them in the same sorted order. Equality compares
 * strings through text::equal and compares the app maps entry by entry.
 */
#include "tarnhold/display_configuration.h"

#include <algorithm>
#include <tuple>

namespace tarnhold {

DisplayConfiguration::DisplayConfiguration(std::string id_, std::string name_, std::vector<DisplayInfo> displays_,
                                           AppLayoutMap apps_)
    : id(std::move(id_)), name(std::move(name_)), displays(std::move(displays_)), apps(std::move(apps_)) {}

DisplayConfiguration::DisplayConfiguration(std::vector<DisplayInfo> displays_)
    : id(makeID(displays_)), name(autoName(displays_)), displays(std::move(displays_)) {}

// The uuids are sorted before joining, so the id does not depend on the order the displays were
// listed in. For example, uuids "B" then "A" give "A+B". An empty list gives an empty id.
std::string DisplayConfiguration::makeID(const std::vector<DisplayInfo>& displays) {
  std::vector<std::string> ids;
  ids.reserve(displays.size());
  for (const auto& d : displays) ids.push_back(d.uuid);
  std::sort(ids.begin(), ids.end(), text::Less{});
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += '+';
    out += ids[i];
  }
  return out;
}

// For example, one built-in display and two external ones give "3 displays: built-in + 2
// external". No displays give "0 displays: " with nothing after the colon.
std::string DisplayConfiguration::autoName(const std::vector<DisplayInfo>& displays) {
  std::size_t n = displays.size();
  auto b = static_cast<std::size_t>(
      std::count_if(displays.begin(), displays.end(), [](const auto& d) { return d.builtIn; }));
  std::string name = std::to_string(n) + " display" + (n == 1 ? "" : "s") + ": ";
  std::vector<std::string> parts;
  if (b != 0) parts.emplace_back("built-in");
  // b counts a subset of the displays, so n - b cannot wrap below zero.
  if (n - b > 0) parts.push_back(std::to_string(n - b) + " external");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) name += " + ";
    name += parts[i];
  }
  return name;
}

namespace {
constexpr json::Keys kDisplayConfigurationKeys{"apps", "displays", "id", "name"};
}  // namespace

DisplayConfiguration DisplayConfiguration::decode(json::Value v) {
  const json::Members<kDisplayConfigurationKeys> m(v);
  DisplayConfiguration c;
  c.id = std::string(m.at("id").string());
  c.name = std::string(m.at("name").string());
  c.displays = json::decodeArray<DisplayInfo>(m.at("displays"));
  m.at("apps").forEachMember([&](std::string_view bundleID, json::Value layout) {
    // Members come in byte order, mostly the map's order too: the end is then the right place. The key
    // and the layout are built in the node.
    const std::size_t before = c.apps.size();
    const auto at = c.apps.emplace_hint(c.apps.end(), std::piecewise_construct, std::forward_as_tuple(bundleID),
                                        std::forward_as_tuple(json::DecodedAs<AppLayout>{layout}));
    // A key equal to an earlier one once normalised: the later one stands, as it always has.
    if (c.apps.size() == before) at->second = AppLayout::decode(layout);
  });
  return c;
}

// Apps are written in map order. The top-level members follow the same sorted order that
// kDisplayConfigurationKeys lists.
void DisplayConfiguration::encode(json::Writer& w) const {
  w.beginObject();
  w.key("apps");
  w.beginObject();
  for (const auto& [bundleID, layout] : apps) {
    w.key(bundleID);
    layout.encode(w);
  }
  w.endObject();
  w.member("displays", displays);
  w.member("id", id);
  w.member("name", name);
  w.endObject();
}

// Both maps are the same map type, so equal sizes let the two iterators walk in step and reach
// their ends together. Keys are compared with text::equal rather than ==.
bool appLayoutsEqual(const AppLayoutMap& a, const AppLayoutMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (!text::equal(ia->first, ib->first) || !(ia->second == ib->second)) return false;
  }
  return true;
}

bool operator==(const DisplayConfiguration& a, const DisplayConfiguration& b) {
  return text::equal(a.id, b.id) && text::equal(a.name, b.name) && a.displays == b.displays &&
         appLayoutsEqual(a.apps, b.apps);
}

}  // namespace tarnhold
