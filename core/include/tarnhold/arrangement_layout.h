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

// Where a window's title goes on the map. A title is written in its box only where no window drawn over that
// box covers it; a title that would be covered is replaced by a small number on the box, and the view lists
// each number with its title under the map (a key).
struct TitlePlace {
  int number = 0;  // 0: the title, if any, is written in its box; else 1, 2, ... in slot order
  Rect badge;      // where the number goes, inside the box (numbered windows only)
  friend bool operator==(const TitlePlace&, const TitlePlace&) = default;
};

// One place per box of `boxes` (display boxes always get number 0). `titleLines[i]` holds the rectangles the
// lines of box i's title take when written in the box (empty: no title is written, as for a box too small or
// a window without a title). A window's title is numbered when one of its lines meets, with a positive area,
// the box of a window drawn after it. Each number's badge of size `badge` goes inside its box, along the
// box's top edge first (then its left, bottom and right edges), clear of the titles still written, of the
// other badges and of `keepClear` (the displays' names), next to a part of the box's edge that no later
// window covers where there is one.
std::vector<TitlePlace> placeTitles(const std::vector<Box>& boxes, const std::vector<std::vector<Rect>>& titleLines,
                                    Size badge, const std::vector<Rect>& keepClear);

}  // namespace tarnhold::ArrangementLayout
