#pragma once

#include "tarnhold/app_layout.h"
#include "tarnhold/display_info.h"
#include "tarnhold/json.h"
#include "tarnhold/text.h"

#include <map>
#include <string>
#include <vector>

namespace tarnhold {

// Saved layouts of one display setup, keyed by bundle identifier.
using AppLayoutMap = std::map<std::string, AppLayout, text::Less>;

// One saved display setup.
struct DisplayConfiguration {
  std::string id;    // makeID of its displays when it was created; never recomputed after reading
  std::string name;  // autoName of its displays when it was created; the user may rename it
  std::vector<DisplayInfo> displays;
  AppLayoutMap apps;

  DisplayConfiguration() = default;
  DisplayConfiguration(std::string id, std::string name, std::vector<DisplayInfo> displays, AppLayoutMap apps = {});
  // A new setup for the current displays, with no layouts yet.
  explicit DisplayConfiguration(std::vector<DisplayInfo> displays);

  // The display UUIDs sorted ascending and joined with "+".
  static std::string makeID(const std::vector<DisplayInfo>& displays);
  // "2 displays: built-in + 1 external".
  static std::string autoName(const std::vector<DisplayInfo>& displays);

  static DisplayConfiguration decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const DisplayConfiguration& a, const DisplayConfiguration& b);
};

// Same bundle identifiers (canonically equivalent) with equal layouts under each.
bool appLayoutsEqual(const AppLayoutMap& a, const AppLayoutMap& b);

}  // namespace tarnhold
