#pragma once

#include "tarnhold/display_info.h"
#include "tarnhold/rect.h"
#include "tarnhold/window_slot.h"

#include <string>
#include <variant>
#include <vector>

// Geometry of the small map of a display setup and one application's saved windows.
namespace tarnhold::ArrangementLayout {

inline constexpr double minimumExtent = 1.0;
inline constexpr double centring = 0.5;

struct Display {
  bool builtIn = false;
  friend bool operator==(const Display&, const Display&) = default;
};
struct Window {
  bool minimized = false;
  friend bool operator==(const Window&, const Window&) = default;
};
// What a box stands for.
using Kind = std::variant<Display, Window>;

struct Box {
  std::string id;     // the display's uuid, or "w" + the slot's position
  std::string label;  // the display's name, or the slot's title
  Rect rect;          // in the drawing's coordinates
  Kind kind;

  friend bool operator==(const Box& a, const Box& b);
};

// One box per display in display order, then one per slot in slot order, scaled by one factor to fit
// `size` less `inset` on every side and centred in `size`. No displays: nothing is drawn.
std::vector<Box> fit(const std::vector<DisplayInfo>& displays, const std::vector<WindowSlot>& windows, Size size,
                     double inset);

}  // namespace tarnhold::ArrangementLayout
