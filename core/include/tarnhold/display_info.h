#pragma once

#include "tarnhold/json.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tarnhold {

// One display as the system reports it: its full frame in global points, origin at the top left of the
// first screen, y growing downward.
struct DisplayInfo {
  std::string uuid;
  std::string name;
  bool builtIn = false;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Half-open: the left and top edges belong to the display, the right and bottom edges do not.
  bool contains(double px, double py) const;

  static DisplayInfo decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const DisplayInfo& a, const DisplayInfo& b);
};

}  // namespace tarnhold

template <>
struct std::hash<tarnhold::DisplayInfo> {
  std::size_t operator()(const tarnhold::DisplayInfo& d) const;
};
