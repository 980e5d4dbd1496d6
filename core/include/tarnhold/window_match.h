#pragma once

#include "tarnhold/text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace tarnhold {

// Identifiers of live windows, compared as text.
using WindowIDSet = std::set<std::string, text::Less>;
// Positions in a slot list.
using SlotIndexSet = std::set<std::int64_t>;

// One live window paired with one saved slot.
struct WindowMatch {
  std::string windowID;
  std::int64_t slotIndex = 0;

  friend bool operator==(const WindowMatch& a, const WindowMatch& b);
};

}  // namespace tarnhold

template <>
struct std::hash<tarnhold::WindowMatch> {
  std::size_t operator()(const tarnhold::WindowMatch& m) const;
};
