#pragma once
// What one sync merge changed in this machine's layouts file, counted per peer machine name, and the
// one-line notice the user sees after a pull.

#include "tarnhold/text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tarnhold {

struct MergeChanges {
  // Keyed by machine name as the peers publish it: two machines with the same name share one entry.
  using Counts = std::map<std::string, std::int64_t, text::Less>;

  Counts layouts;  // application layouts added, replaced or removed because of that machine
  Counts groups;   // groups added, replaced or removed because of that machine

  bool isEmpty() const { return layouts.empty() && groups.empty(); }

  // "Synced from Office: 2 layouts, 1 group; Synced from Studio: 3 groups"; nullopt when both maps are
  // empty. A name with a count of 0 or less still gets its clause, with no parts. A long name is quoted in part
  // (text::elidedMiddle).
  std::optional<std::string> notice() const;

  friend bool operator==(const MergeChanges& a, const MergeChanges& b);
};

}  // namespace tarnhold
