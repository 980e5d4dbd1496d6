#include "tarnhold/window_match.h"

namespace tarnhold {

bool operator==(const WindowMatch& a, const WindowMatch& b) {
  return text::equal(a.windowID, b.windowID) && a.slotIndex == b.slotIndex;
}

}  // namespace tarnhold

std::size_t std::hash<tarnhold::WindowMatch>::operator()(const tarnhold::WindowMatch& m) const {
  std::size_t h = tarnhold::text::hash(m.windowID);
  std::size_t s = std::hash<std::int64_t>{}(m.slotIndex);
  return h ^ (s + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
