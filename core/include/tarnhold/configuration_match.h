#pragma once

#include "tarnhold/text.h"

#include <cstdint>
#include <map>
#include <string>

namespace tarnhold {

// Saved display UUID -> the current display UUID that stands in for it.
using DisplayMap = std::map<std::string, std::string, text::Less>;

bool displayMapsEqual(const DisplayMap& a, const DisplayMap& b);

// Which saved display setup the current displays belong to.
struct ConfigurationMatch {
  enum class Kind { exact, compatible, none };

  Kind kind = Kind::none;
  std::int64_t index = 0;  // position in the saved list; only for exact and compatible
  DisplayMap displayMap;   // only for compatible

  static ConfigurationMatch exact(std::int64_t index);
  static ConfigurationMatch compatible(std::int64_t index, DisplayMap displayMap);
  static ConfigurationMatch none() { return {}; }

  // Case and payload alike; the payload of `none` plays no part.
  friend bool operator==(const ConfigurationMatch& a, const ConfigurationMatch& b);
};

}  // namespace tarnhold
