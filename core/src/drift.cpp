/*
 * Compares the live windows with the saved slots and counts the differences. First, slots that
 * cannot describe a window are set aside. The rest are matched to windows. For each match, the
 * window and the slot's display are looked up: the window is counted as moved when it does not
 * meet its placement target, and as on another space when both space indices are known and differ.
 * Unmatched slots and extra windows are then derived from the totals.
 */
#include "tarnhold/drift.h"

#include "tarnhold/placement.h"
#include "tarnhold/text.h"
#include "tarnhold/window_matcher.h"

namespace tarnhold::Drift {

namespace {

constexpr double kInPlaceTolerance = 1.0;

}  // namespace

DriftReport detect(const std::vector<LiveWindow>& windows, const std::vector<WindowSlot>& slots,
                   const std::vector<DisplayInfo>& displays, const DisplayMap& displayMap) {
  // Slots that cannot describe a window are left out, as if they were not saved.
  SlotIndexSet ignored;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].describesWindow()) ignored.insert(static_cast<std::int64_t>(i));
  }
  const auto matches = WindowMatcher::match(windows, slots, {}, ignored);
  DriftReport report;
  for (const WindowMatch& m : matches) {
    const LiveWindow* window = nullptr;
    for (const LiveWindow& w : windows) {
      if (text::equal(w.id, m.windowID)) {
        window = &w;
        break;
      }
    }
    const WindowSlot& slot = slots[static_cast<std::size_t>(m.slotIndex)];
    auto display = Placement::display(slot, displays, displayMap);
    // A match whose window id is absent, or whose slot resolves to no display, adds nothing here,
    // yet it still counts as matched below.
    if (!window || !display) continue;
    if (!Placement::target(slot, *display).isSatisfied(*window, kInPlaceTolerance)) ++report.movedWindows;
    if (slot.spaceIndex && window->spaceIndex && *slot.spaceIndex != *window->spaceIndex) ++report.otherSpaceWindows;
  }
  const auto matched = static_cast<std::int64_t>(matches.size());
  // Ignored slots are taken out before subtracting. For example, 5 slots with 1 ignored and 3
  // matched give 1 unmatched slot.
  report.unmatchedSlots = static_cast<std::int64_t>(slots.size() - ignored.size()) - matched;
  report.extraWindows = static_cast<std::int64_t>(windows.size()) - matched;
  return report;
}

}  // namespace tarnhold::Drift
