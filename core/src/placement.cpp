/*
 * Chooses the display a saved window slot belongs on and turns the slot into an on-screen target.
 * display() tries the slot's own display, then the one the display map names for it, then the
 * first connected one. target() caps the saved size at the display's size and clamps the origin so
 * the window lies inside it.
 */
#include "tarnhold/placement.h"

#include "tarnhold/text.h"

#include <algorithm>

namespace tarnhold::Placement {

namespace {

const DisplayInfo* findDisplay(const std::vector<DisplayInfo>& displays, const std::string& uuid) {
  for (const auto& d : displays) {
    if (text::equal(d.uuid, uuid)) return &d;
  }
  return nullptr;
}

// Raise to the display's near edge first, then lower to its far edge minus the size.
double clampOrigin(double origin, double displayOrigin, double displayExtent, double size) {
  // Example: origin 1900 on a display at 0 that is 1920 wide, size 800: the max gives 1900, then
  // the min with 1120 gives 1120.
  return std::min(std::max(origin, displayOrigin), displayOrigin + displayExtent - size);
}

}  // namespace

std::optional<DisplayInfo> display(const WindowSlot& slot, const std::vector<DisplayInfo>& displays,
                                   const DisplayMap& displayMap) {
  if (displays.empty()) return std::nullopt;
  if (const DisplayInfo* own = findDisplay(displays, slot.displayUUID)) return *own;
  if (auto entry = displayMap.find(slot.displayUUID); entry != displayMap.end()) {
    if (const DisplayInfo* mapped = findDisplay(displays, entry->second)) return *mapped;
  }
  return displays.front();
}

PlacementTarget target(const WindowSlot& slot, const DisplayInfo& d) {
  PlacementTarget t;
  t.width = std::min(slot.width, d.width);
  t.height = std::min(slot.height, d.height);
  // Slot coordinates are relative to the display, so its origin is added first; because the size
  // is already capped, the far bound is never below the near one.
  t.x = clampOrigin(d.x + slot.x, d.x, d.width, t.width);
  t.y = clampOrigin(d.y + slot.y, d.y, d.height, t.height);
  t.minimized = slot.minimized;
  return t;
}

std::optional<PlacementTarget> target(const WindowSlot& slot, const std::vector<DisplayInfo>& displays,
                                      const DisplayMap& displayMap) {
  if (!slot.describesWindow()) return std::nullopt;
  auto d = display(slot, displays, displayMap);
  if (!d) return std::nullopt;
  return target(slot, *d);
}

}  // namespace tarnhold::Placement
