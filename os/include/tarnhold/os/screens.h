#pragma once
// The screens (displays) attached now, as the platform lists them.

#include "tarnhold/os/geometry.h"
#include "tarnhold/os/subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os {

struct Screen {
  std::optional<std::uint32_t> displayNumber;  // absent when the platform gives none
  std::string localizedName;
  // The whole frame in screen coordinates: origin at the BOTTOM left of the first screen, y growing upward
  // (unlike every other interface here), as the display monitor expects. The first screen of the list carries
  // the origin.
  Rect frame;

  friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // Nullopt when the displays could not be read (the platform did not answer): a failed read is no display
  // setup, and never stands in for one.
  virtual std::optional<std::vector<Screen>> screens() = 0;
  // The stable identifier of the display with this number, or nullopt when the platform has none.
  virtual std::optional<std::string> displayUUID(std::uint32_t displayNumber) = 0;
  virtual bool isBuiltIn(std::uint32_t displayNumber) = 0;
  // Called on the main thread after each change of the screen parameters (a display added or removed, a
  // resolution or arrangement changed). Several can come in a row for one change.
  virtual Subscription observeScreenParameters(std::function<void()> onChange) = 0;
};

}  // namespace tarnhold::os
