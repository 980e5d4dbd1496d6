#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

  // A file or address that the desktop's opener refused, and its reason. Counted as missing in the notice,
  // whose words stay as they are; the application tells the user the reason.
  struct Unopened {
    std::string value;  // as the group stores it
    std::string reason;
    friend bool operator==(const Unopened&, const Unopened&) = default;
  };
  std::vector<Unopened> unopened;

  // "Work: restored 1, no layout for 1, opened 3", or "Work: nothing to restore". The labels are fixed
  // and never take a plural form. A long group name is quoted in part (text::elidedMiddle).
  std::string notice(std::string_view groupName) const;

  friend bool operator==(const GroupRestoreSummary&, const GroupRestoreSummary&) = default;
};

}  // namespace tarnhold
