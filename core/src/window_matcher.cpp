#include "tarnhold/window_matcher.h"

#include "tarnhold/bounded_regex.h"
#include "tarnhold/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarnhold::WindowMatcher {

namespace {

using WindowList = std::vector<const LiveWindow*>;

// For a slot saved on a Desktop: a window on that Desktop, else one whose Desktop is unknown, else the first.
const LiveWindow* preferSameDesktop(const WindowList& candidates, const WindowSlot& slot) {
  if (candidates.empty()) return nullptr;
  if (!slot.spaceIndex) return candidates.front();
  for (const LiveWindow* w : candidates) {
    if (w->spaceIndex == slot.spaceIndex) return w;
  }
  for (const LiveWindow* w : candidates) {
    if (!w->spaceIndex) return w;
  }
  return candidates.front();
}

class Pairing {
 public:
  Pairing(const std::vector<LiveWindow>& windows, const std::vector<WindowSlot>& slots,
          const WindowIDSet& excludingWindowIDs, const SlotIndexSet& usedSlotIndices) {
    windows_.reserve(windows.size());
    for (const LiveWindow& w : windows) {
      if (!excludingWindowIDs.contains(w.id)) windows_.push_back(&w);
    }
    const auto count = static_cast<std::int64_t>(slots.size());
    slots_.reserve(slots.size());
    for (std::int64_t i = 0; i < count; ++i) {
      if (!usedSlotIndices.contains(i)) slots_.push_back(i);
    }
  }

  const WindowList& windows() const { return windows_; }
  const std::vector<std::int64_t>& slots() const { return slots_; }
  bool slotRemains(std::int64_t index) const { return std::find(slots_.begin(), slots_.end(), index) != slots_.end(); }

  // Every window with the taken window's identifier leaves the game, duplicates included.
  void take(const LiveWindow& window, std::int64_t index) {
    std::string id = window.id;  // `window` may be one of the entries erased below
    std::erase_if(windows_, [&](const LiveWindow* w) { return text::equal(w->id, id); });
    std::erase(slots_, index);
    result_.push_back(WindowMatch{std::move(id), index});
  }

  std::vector<WindowMatch> result() && { return std::move(result_); }

 private:
  WindowList windows_;
  std::vector<std::int64_t> slots_;
  std::vector<WindowMatch> result_;
};

void matchTitles(Pairing& p, const std::vector<WindowSlot>& slots) {
  const auto remaining = p.slots();
  for (std::int64_t index : remaining) {
    const WindowSlot& slot = slots[static_cast<std::size_t>(index)];
    WindowList candidates;
    for (const LiveWindow* w : p.windows()) {
      if (text::equal(w->title, slot.title)) candidates.push_back(w);
    }
    if (const LiveWindow* chosen = preferSameDesktop(candidates, slot)) p.take(*chosen, index);
  }
}

void matchPatterns(Pairing& p, const std::vector<WindowSlot>& slots) {
  // One budget for every search of this matching: many slots with costly patterns cannot add up.
  RegexBudget budget;
  const auto remaining = p.slots();
  for (std::int64_t index : remaining) {
    const WindowSlot& slot = slots[static_cast<std::size_t>(index)];
    if (!slot.titlePattern || slot.titlePattern->empty()) continue;
    auto regex = BoundedRegex::compile(*slot.titlePattern);
    if (!regex) continue;
    WindowList candidates;
    for (const LiveWindow* w : p.windows()) {
      if (regex->search(w->title, budget)) candidates.push_back(w);
    }
    if (const LiveWindow* chosen = preferSameDesktop(candidates, slot)) p.take(*chosen, index);
  }
}

void matchSizes(Pairing& p, const std::vector<WindowSlot>& slots) {
  struct Candidate {
    double distance;
    const LiveWindow* window;
    std::int64_t slotIndex;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(p.windows().size() * p.slots().size());
  for (const LiveWindow* w : p.windows()) {
    for (std::int64_t index : p.slots()) {
      const WindowSlot& slot = slots[static_cast<std::size_t>(index)];
      double distance = std::abs(w->width - slot.width) + std::abs(w->height - slot.height);
      if (w->spaceIndex && slot.spaceIndex && *w->spaceIndex != *slot.spaceIndex) distance += spaceMismatchPenalty;
      candidates.push_back({distance, w, index});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.slotIndex != b.slotIndex) return a.slotIndex < b.slotIndex;
    return text::less(a.window->id, b.window->id);
  });
  for (const Candidate& c : candidates) {
    if (p.windows().empty() || p.slots().empty()) break;
    if (!p.slotRemains(c.slotIndex)) continue;
    auto it = std::find_if(p.windows().begin(), p.windows().end(),
                           [&](const LiveWindow* w) { return text::equal(w->id, c.window->id); });
    if (it == p.windows().end()) continue;
    p.take(**it, c.slotIndex);
  }
}

}  // namespace

std::vector<WindowMatch> match(const std::vector<LiveWindow>& windows, const std::vector<WindowSlot>& slots,
                               const WindowIDSet& excludingWindowIDs, const SlotIndexSet& usedSlotIndices) {
  Pairing p(windows, slots, excludingWindowIDs, usedSlotIndices);
  matchTitles(p, slots);
  matchPatterns(p, slots);
  matchSizes(p, slots);
  return std::move(p).result();
}

}  // namespace tarnhold::WindowMatcher
