/*
 * Reads and writes one saved window slot as a JSON object and compares two slots. decode looks
 * members up through json::Members over the fixed key list. It reads title, displayUUID, x, y,
 * width, height and minimized with at, and looks up titlePattern and spaceIndex with find, leaving
 * them empty when not found. encode writes the keys in the sorted order of that list. Equality
 * compares the three strings with text::equal and the other members exactly.
 */
#include "tarnhold/window_slot.h"

#include "tarnhold/text.h"

#include <cmath>

namespace tarnhold {

namespace {

// Absent on both sides counts as equal and absent on one side does not; two present strings go to
// text::equal rather than a byte comparison.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || text::equal(*a, *b);
}

// These are the names the members view is built over, in the same sorted order that encode writes
// them.
constexpr json::Keys kWindowSlotKeys{"displayUUID",  "height", "minimized", "spaceIndex", "title",
                           "titlePattern", "width",  "x",         "y"};

}  // namespace

WindowSlot WindowSlot::decode(json::Value v) {
  const json::Members<kWindowSlotKeys> m(v);
  // Built in place, members in the order they are declared (and checked): a string made from its text
  // costs less than one assigned to an empty string.
  const auto pattern = m.find("titlePattern");
  const auto space = m.find("spaceIndex");
  return WindowSlot{
      .title = std::string(m.at("title").string()),
      .titlePattern = pattern ? std::optional<std::string>(std::in_place, pattern->string()) : std::nullopt,
      .displayUUID = std::string(m.at("displayUUID").string()),
      .x = m.at("x").number(),
      .y = m.at("y").number(),
      .width = m.at("width").number(),
      .height = m.at("height").number(),
      .minimized = m.at("minimized").boolean(),
      .spaceIndex = space ? std::optional<std::int64_t>(space->integer()) : std::nullopt,
  };
}

void WindowSlot::encode(json::Writer& w) const {
  w.beginObject();
  w.member("displayUUID", displayUUID);
  w.member("height", height);
  w.member("minimized", minimized);
  // An empty spaceIndex leaves its key out, while an empty titlePattern is written as null below;
  // decoding reads that null back as empty, as the round trips in the layout tests show.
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

// All four numbers must be finite and both sizes above zero, so a width of 0 or a NaN x gives
// false.
bool WindowSlot::describesWindow() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0 &&
         height > 0;
}

// The doubles compare with ==, so a slot holding a NaN coordinate is unequal even to itself.
bool operator==(const WindowSlot& a, const WindowSlot& b) {
  return text::equal(a.title, b.title) && optionalTextEqual(a.titlePattern, b.titlePattern) &&
         text::equal(a.displayUUID, b.displayUUID) && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && a.minimized == b.minimized && a.spaceIndex == b.spaceIndex;
}

}  // namespace tarnhold
