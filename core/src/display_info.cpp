/*
 * Describes one display's rectangle and identity, and carries it to and from JSON with a fixed set
 * of keys written in sorted order. It also provides equality and a std::hash built over the same
 * seven fields that equality compares.
 */
#include "tarnhold/display_info.h"

#include "tarnhold/text.h"

namespace tarnhold {

// The rectangle is half-open. With x = 0 and width = 1920, the point 1920 falls outside, so two
// side-by-side displays never both claim their shared edge.
bool DisplayInfo::contains(double px, double py) const {
  return px >= x && px < x + width && py >= y && py < y + height;
}

namespace {
constexpr json::Keys kDisplayInfoKeys{"builtIn", "height", "name", "uuid", "width", "x", "y"};
}  // namespace

DisplayInfo DisplayInfo::decode(json::Value v) {
  const json::Members<kDisplayInfoKeys> m(v);
  // Built in place, members in the order they are declared (and checked).
  return DisplayInfo{
      .uuid = std::string(m.at("uuid").string()),
      .name = std::string(m.at("name").string()),
      .builtIn = m.at("builtIn").boolean(),
      .x = m.at("x").number(),
      .y = m.at("y").number(),
      .width = m.at("width").number(),
      .height = m.at("height").number(),
  };
}

void DisplayInfo::encode(json::Writer& w) const {
  w.beginObject();
  w.member("builtIn", builtIn);
  w.member("height", height);
  w.member("name", name);
  w.member("uuid", uuid);
  w.member("width", width);
  w.member("x", x);
  w.member("y", y);
  w.endObject();
}

bool operator==(const DisplayInfo& a, const DisplayInfo& b) {
  return text::equal(a.uuid, b.uuid) && text::equal(a.name, b.name) && a.builtIn == b.builtIn && a.x == b.x &&
         a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace tarnhold

namespace {

std::size_t hashDouble(double d) {
  if (d == 0) d = 0;  // +0 and -0 are equal, so they must hash alike
  return std::hash<double>{}(d);
}

// The result depends on the order of the calls, so the same values hashed in another order give a
// different hash.
std::size_t combine(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

// Strings go through text::hash, matching operator==, which compares them with text::equal. The
// four geometry values are hashed in the fixed order x, y, width, height.
std::size_t std::hash<tarnhold::DisplayInfo>::operator()(const tarnhold::DisplayInfo& d) const {
  std::size_t h = tarnhold::text::hash(d.uuid);
  h = combine(h, tarnhold::text::hash(d.name));
  h = combine(h, std::hash<bool>{}(d.builtIn));
  for (double v : {d.x, d.y, d.width, d.height}) h = combine(h, hashDouble(v));
  return h;
}
