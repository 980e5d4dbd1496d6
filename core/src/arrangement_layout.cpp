#include "tarnhold/arrangement_layout.h"

#include "tarnhold/text.h"

#include <algorithm>
#include <optional>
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

namespace {

bool isWindow(const Box& box) {
  return std::holds_alternative<Window>(box.kind);
}

// Whether the two share an area, not just an edge or a corner.
bool overlaps(const Rect& a, const Rect& b) {
  const std::optional<Rect> common = a.intersection(b);
  return common && common->width > 0 && common->height > 0;
}

bool strictlyInside(double x, double y, const Rect& r) {
  const Rect s = r.standardized();
  return x > s.minX() && x < s.maxX() && y > s.minY() && y < s.maxY();
}

// A badge's spot inside a box and the point of the box's edge it sits at.
struct Spot {
  Rect badge;
  double edgeX;
  double edgeY;
};

// The spots along the box's edges, 1 point in from them, in the order they are tried: the top edge from the
// left, the left edge from the top, the bottom edge from the left, the right edge from the top.
std::vector<Spot> spotsAlongEdges(const Rect& box, Size badge) {
  const Rect b = box.standardized();
  const double left = b.minX() + 1, top = b.minY() + 1;
  const double right = b.maxX() - 1 - badge.width, bottom = b.maxY() - 1 - badge.height;
  std::vector<Spot> spots;
  if (right < left || bottom < top) return spots;
  for (double x = left; x <= right; x += 1) {
    spots.push_back({Rect{x, top, badge.width, badge.height}, x + badge.width / 2, b.minY() + 0.5});
  }
  for (double y = top; y <= bottom; y += 1) {
    spots.push_back({Rect{left, y, badge.width, badge.height}, b.minX() + 0.5, y + badge.height / 2});
  }
  for (double x = left; x <= right; x += 1) {
    spots.push_back({Rect{x, bottom, badge.width, badge.height}, x + badge.width / 2, b.maxY() - 0.5});
  }
  for (double y = top; y <= bottom; y += 1) {
    spots.push_back({Rect{right, y, badge.width, badge.height}, b.maxX() - 0.5, y + badge.height / 2});
  }
  return spots;
}

}  // namespace

std::vector<TitlePlace> placeTitles(const std::vector<Box>& boxes, const std::vector<std::vector<Rect>>& titleLines,
                                    Size badge, const std::vector<Rect>& keepClear) {
  std::vector<TitlePlace> places(boxes.size());
  auto linesOf = [&](std::size_t i) -> const std::vector<Rect>& {
    static const std::vector<Rect> none;
    return i < titleLines.size() ? titleLines[i] : none;
  };

  // Numbered: a title a later window's box would cover.
  int next = 1;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!isWindow(boxes[i])) continue;
    bool covered = false;
    for (std::size_t j = i + 1; j < boxes.size() && !covered; ++j) {
      if (!isWindow(boxes[j])) continue;
      for (const Rect& line : linesOf(i)) covered = covered || overlaps(line, boxes[j].rect);
    }
    if (covered) places[i].number = next++;
  }

  // What no badge may cover: the titles still written, the names, and the badges placed so far.
  std::vector<Rect> taken = keepClear;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (isWindow(boxes[i]) && places[i].number == 0) taken.insert(taken.end(), linesOf(i).begin(), linesOf(i).end());
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (places[i].number == 0) continue;
    const std::vector<Spot> spots = spotsAlongEdges(boxes[i].rect, badge);
    auto free = [&](const Spot& s) {
      return std::none_of(taken.begin(), taken.end(), [&](const Rect& t) { return overlaps(s.badge, t); });
    };
    auto seen = [&](const Spot& s) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (isWindow(boxes[j]) && strictlyInside(s.edgeX, s.edgeY, boxes[j].rect)) return false;
      }
      return true;
    };
    auto chosen = std::find_if(spots.begin(), spots.end(), [&](const Spot& s) { return free(s) && seen(s); });
    if (chosen == spots.end()) chosen = std::find_if(spots.begin(), spots.end(), free);
    const Rect b = boxes[i].rect.standardized();
    places[i].badge =
        chosen != spots.end() ? chosen->badge : Rect{b.minX() + 1, b.minY() + 1, badge.width, badge.height};
    taken.push_back(places[i].badge);
  }
  return places;
}

}  // namespace tarnhold::ArrangementLayout
