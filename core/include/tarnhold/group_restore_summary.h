#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnhold {

// What became of each application and resource of one group restore; never stored.
struct GroupRestoreSummary {
  std::int64_t restored = 0;
  std::int64_t launched = 0;
  std::int64_t noLayout = 0;
  std::int64_t notInstalled = 0;
  std::int64_t skipped = 0;
  std::int64_t opened = 0;
  std::int64_t missing = 0;

  // "Work: restored 1, no layout for 1, opened 3", or "Work: nothing to restore". The labels are fixed
  // and never take a plural form.
  std::string notice(std::string_view groupName) const;

  friend bool operator==(const GroupRestoreSummary&, const GroupRestoreSummary&) = default;
};

}  // namespace tarnhold
