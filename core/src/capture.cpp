#include "tarnhold/capture.h"

#include <algorithm>

namespace tarnhold::Capture {

namespace {

double overlap(double aStart, double aEnd, double bStart, double bEnd) {
  return std::max(0.0, std::min(aEnd, bEnd) - std::max(aStart, bStart));
}

const DisplayInfo* displayOf(const LiveWindow& window, const std::vector<DisplayInfo>& displays) {
  if (displays.empty()) return nullptr;
  const double cx = window.centerX();
  const double cy = window.centerY();
  for (const auto& d : displays) {
    if (d.contains(cx, cy)) return &d;
  }
  const DisplayInfo* best = &displays.front();
  double bestArea = -1;
  for (const auto& d : displays) {
    double area = overlap(window.x, window.x + window.width, d.x, d.x + d.width) *
                  overlap(window.y, window.y + window.height, d.y, d.y + d.height);
    if (area > bestArea) {
      best = &d;
      bestArea = area;
    }
  }
  return bestArea > 0 ? best : &displays.front();
}

}  // namespace

DisplayInfo display(const LiveWindow& window, const std::vector<DisplayInfo>& displays) {
  const DisplayInfo* d = displayOf(window, displays);
  return d ? *d : DisplayInfo{};
}

std::vector<WindowSlot> makeSlots(const std::vector<LiveWindow>& windows, const std::vector<DisplayInfo>& displays) {
  std::vector<WindowSlot> slots;
  if (displays.empty()) return slots;
  slots.reserve(windows.size());
  for (const LiveWindow& w : windows) {
    const DisplayInfo& d = *displayOf(w, displays);
    WindowSlot s;
    s.title = w.title;
    s.displayUUID = d.uuid;
    s.x = w.x - d.x;
    s.y = w.y - d.y;
    s.width = w.width;
    s.height = w.height;
    s.minimized = w.minimized;
    s.spaceIndex = w.spaceIndex;
    slots.push_back(std::move(s));
  }
  return slots;
}

}  // namespace tarnhold::Capture
