#include "tarnhold/window_slot.h"

#include "tarnhold/text.h"

#include <cmath>

namespace tarnhold {

namespace {

bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || text::equal(*a, *b);
}

constexpr json::Keys kWindowSlotKeys{"displayUUID",  "height", "minimized", "spaceIndex", "title",
                           "titlePattern", "width",  "x",         "y"};

}  // namespace

WindowSlot WindowSlot::decode(json::Value v) {
  const json::Members<kWindowSlotKeys> m(v);
  WindowSlot s;
  s.title = m.at("title").string();
  if (auto p = m.find("titlePattern")) s.titlePattern = p->string();
  s.displayUUID = m.at("displayUUID").string();
  s.x = m.at("x").number();
  s.y = m.at("y").number();
  s.width = m.at("width").number();
  s.height = m.at("height").number();
  s.minimized = m.at("minimized").boolean();
  if (auto i = m.find("spaceIndex")) s.spaceIndex = i->integer();
  return s;
}

void WindowSlot::encode(json::Writer& w) const {
  w.beginObject();
  w.member("displayUUID", displayUUID);
  w.member("height", height);
  w.member("minimized", minimized);
  if (spaceIndex) w.member("spaceIndex", *spaceIndex);
  w.member("title", title);
  w.key("titlePattern");
  if (titlePattern) {
    w.string(*titlePattern);
  } else {
    w.null();
  }
  w.member("width", width);
  w.member("x", x);
  w.member("y", y);
  w.endObject();
}

bool WindowSlot::describesWindow() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0 &&
         height > 0;
}

bool operator==(const WindowSlot& a, const WindowSlot& b) {
  return text::equal(a.title, b.title) && optionalTextEqual(a.titlePattern, b.titlePattern) &&
         text::equal(a.displayUUID, b.displayUUID) && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && a.minimized == b.minimized && a.spaceIndex == b.spaceIndex;
}

}  // namespace tarnhold
