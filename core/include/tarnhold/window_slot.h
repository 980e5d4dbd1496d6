#pragma once

#include "tarnhold/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnhold {

// One saved window, relative to the display it was on.
struct WindowSlot {
  std::string title;                        // empty for an untitled window
  std::optional<std::string> titlePattern;  // a regular expression that also identifies the window
  std::string displayUUID;
  double x = 0;  // offset of the top-left corner from the display's origin
  double y = 0;
  double width = 0;
  double height = 0;
  bool minimized = false;
  std::optional<std::int64_t> spaceIndex;  // Desktop number on that display, from 1

  // Whether the slot can stand for a real window: a finite position and a finite size above 0. A slot that
  // cannot (a peer's document may hold any numbers) takes no part in placement or drift.
  bool describesWindow() const;

  static WindowSlot decode(json::Value v);
  // "titlePattern" is always written (null when absent); "spaceIndex" only when present.
  void encode(json::Writer& w) const;

  friend bool operator==(const WindowSlot& a, const WindowSlot& b);
};

}  // namespace tarnhold
