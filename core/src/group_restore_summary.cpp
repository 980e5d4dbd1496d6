/*
 * Builds a one-line notice from the counts of a group restore.
 */
#include "tarnhold/group_restore_summary.h"

#include "tarnhold/text.h"

#include <utility>

namespace tarnhold {

// The group name is shortened by text::elidedMiddle. Counts appear in a fixed order and only when
// positive. For example, restored 2 and missing 1 give "Name: restored 2, missing 1", and all
// zeros give "Name: nothing to restore".
std::string GroupRestoreSummary::notice(std::string_view groupName) const {
  const std::pair<const char*, std::int64_t> parts[] = {
      {"restored ", restored}, {"launched ", launched}, {"no layout for ", noLayout}, {"not installed ", notInstalled},
      {"skipped ", skipped},   {"opened ", opened},     {"missing ", missing},
  };
  std::string out = text::elidedMiddle(groupName);
  out += ": ";
  bool any = false;
  for (const auto& [label, count] : parts) {
    if (count <= 0) continue;
    if (any) out += ", ";
    out += label;
    out += std::to_string(count);
    any = true;
  }
  if (!any) out += "nothing to restore";
  return out;
}

}  // namespace tarnhold
