/*
 * Turns a drift report into a short phrase for display.
 */
#include "tarnhold/drift_report.h"

#include <vector>

namespace tarnhold {

namespace {

std::string windows(std::int64_t count, const char* what) {
  return std::to_string(count) + " window" + (count == 1 ? "" : "s") + " " + what;
}

}  // namespace

// Phrases come in the fixed order moved, missing, other Desktop, and zero counts are left out. For
// example, 1 moved and 2 missing give "1 window moved, 2 windows missing". extraWindows never
// appears in the text.
std::string DriftReport::summary() const {
  std::vector<std::string> phrases;
  if (movedWindows > 0) phrases.push_back(windows(movedWindows, "moved"));
  if (unmatchedSlots > 0) phrases.push_back(windows(unmatchedSlots, "missing"));
  if (otherSpaceWindows > 0) phrases.push_back(windows(otherSpaceWindows, "on another Desktop"));
  if (phrases.empty()) return "in place";
  std::string out;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) out += ", ";
    out += phrases[i];
  }
  return out;
}

}  // namespace tarnhold
