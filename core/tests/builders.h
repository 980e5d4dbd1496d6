#pragma once
// Short constructors for the records the matching and placement tests build over and over.

#include "tarnhold/display_info.h"
#include "tarnhold/live_window.h"
#include "tarnhold/size_hints.h"
#include "tarnhold/window_slot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnhold::testing {

// A terminal's size hints in frame terms: cells of 6 by 13 pixels over a base of 6 by 29 (decorations included),
// at least two cells each way. A target of 800 x 600 is taken as 798 x 588.
inline SizeHints terminalHints() {
  SizeHints h;
  h.minWidth = 18;
  h.minHeight = 55;
  h.baseWidth = 6;
  h.baseHeight = 29;
  h.widthIncrement = 6;
  h.heightIncrement = 13;
  return h;
}

// The window with a terminal's hints.
inline LiveWindow withTerminalHints(LiveWindow w) {
  w.sizeHints = terminalHints();
  return w;
}

inline DisplayInfo display(std::string uuid, double x, double y, double width, double height, bool builtIn = false) {
  DisplayInfo d;
  d.uuid = uuid;
  d.name = "Display " + uuid;
  d.builtIn = builtIn;
  d.x = x;
  d.y = y;
  d.width = width;
  d.height = height;
  return d;
}

inline LiveWindow window(std::string id, std::string title, double x, double y, double width, double height,
                         std::optional<std::int64_t> space = std::nullopt, bool minimized = false) {
  LiveWindow w;
  w.id = std::move(id);
  w.title = std::move(title);
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.minimized = minimized;
  w.spaceIndex = space;
  return w;
}

// A window whose position plays no part.
inline LiveWindow sized(std::string id, std::string title, double width, double height,
                        std::optional<std::int64_t> space = std::nullopt) {
  return window(std::move(id), std::move(title), 0, 0, width, height, space);
}

inline WindowSlot slot(std::string title, std::string displayUUID, double x, double y, double width, double height,
                       std::optional<std::int64_t> space = std::nullopt, bool minimized = false) {
  WindowSlot s;
  s.title = std::move(title);
  s.displayUUID = std::move(displayUUID);
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.minimized = minimized;
  s.spaceIndex = space;
  return s;
}

inline WindowSlot sizedSlot(std::string title, double width, double height,
                            std::optional<std::int64_t> space = std::nullopt) {
  return slot(std::move(title), "D", 0, 0, width, height, space);
}

inline WindowSlot patternSlot(std::string title, std::string pattern, double width, double height,
                              std::optional<std::int64_t> space = std::nullopt) {
  WindowSlot s = sizedSlot(std::move(title), width, height, space);
  s.titlePattern = std::move(pattern);
  return s;
}

}  // namespace tarnhold::testing
