/*
 * Two live windows are equal when every listed field matches, with identifiers and titles compared
 * through text::equal.
 */
#include "tarnhold/live_window.h"

#include "tarnhold/text.h"

namespace tarnhold {

bool operator==(const LiveWindow& a, const LiveWindow& b) {
  return text::equal(a.id, b.id) && text::equal(a.title, b.title) && a.x == b.x && a.y == b.y &&
         a.width == b.width && a.height == b.height && a.minimized == b.minimized && a.spaceIndex == b.spaceIndex &&
         a.sizeHints == b.sizeHints;
}

}  // namespace tarnhold
