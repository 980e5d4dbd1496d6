#include "tarnhold/arrangement_layout.h"

#include "tarnhold/text.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tarnhold::ArrangementLayout {

bool operator==(const Box& a, const Box& b) {
  return text::equal(a.id, b.id) && text::equal(a.label, b.label) && a.rect == b.rect && a.kind == b.kind;
}

std::vector<Box> fit(const std::vector<DisplayInfo>& displays, const std::vector<WindowSlot>& windows, Size size,
                     double inset) {
  std::vector<Box> boxes;
  if (displays.empty()) return boxes;

  double minX = displays.front().x, minY = displays.front().y;
  double maxX = displays.front().x + displays.front().width, maxY = displays.front().y + displays.front().height;
  for (const auto& d : displays) {
    minX = std::min(minX, d.x);
    minY = std::min(minY, d.y);
    maxX = std::max(maxX, d.x + d.width);
    maxY = std::max(maxY, d.y + d.height);
  }
  const Size extent{std::max(minimumExtent, maxX - minX), std::max(minimumExtent, maxY - minY)};
  const Size room{std::max(minimumExtent, size.width - 2 * inset), std::max(minimumExtent, size.height - 2 * inset)};
  const double scale = std::min(room.width / extent.width, room.height / extent.height);
  // The margin only limits the scale; the scaled arrangement is centred in the whole drawing.
  const double offsetX = (size.width - extent.width * scale) * centring - minX * scale;
  const double offsetY = (size.height - extent.height * scale) * centring - minY * scale;

  auto displayRect = [&](const DisplayInfo& d) {
    return Rect{d.x * scale + offsetX, d.y * scale + offsetY, d.width * scale, d.height * scale};
  };

  boxes.reserve(displays.size() + windows.size());
  for (const auto& d : displays) boxes.push_back(Box{d.uuid, d.name, displayRect(d), Display{d.builtIn}});

  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowSlot& slot = windows[i];
    const DisplayInfo* d = &displays.front();
    for (const auto& candidate : displays) {
      if (text::equal(candidate.uuid, slot.displayUUID)) {
        d = &candidate;
        break;
      }
    }
    const Rect onDisplay = displayRect(*d);
    const Rect slotRect{(slot.x + d->x) * scale + offsetX, (slot.y + d->y) * scale + offsetY, slot.width * scale,
                        slot.height * scale};
    // A window reaching past its display is cut at the display's edges.
    const Rect rect = slotRect.intersection(onDisplay).value_or(Rect{onDisplay.x, onDisplay.y, 0, 0});
    // Appended rather than "w" + std::to_string(i): g++ 12 reports a false -Wrestrict for that at -O3.
    std::string id = "w";
    id += std::to_string(i);
    boxes.push_back(Box{std::move(id), slot.title, rect, Window{slot.minimized}});
  }
  return boxes;
}

}  // namespace tarnhold::ArrangementLayout
