#pragma once

#include "tarnhold/size_hints.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnhold {

// One window of a running application as the window system reports it now, in global coordinates.
struct LiveWindow {
  std::string id;     // stable while the window exists
  std::string title;  // empty when it has none
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool minimized = false;
  std::optional<std::int64_t> spaceIndex;
  // The sizes the window can take, when its application declares any.
  std::optional<SizeHints> sizeHints;

  double centerX() const { return x + width * 0.5; }
  double centerY() const { return y + height * 0.5; }

  friend bool operator==(const LiveWindow& a, const LiveWindow& b);
};

}  // namespace tarnhold
