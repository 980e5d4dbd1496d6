#include "tarnhold/configuration_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnhold::ConfigurationMatcher {

namespace {

// Stored sizes come from files other programs and machines wrote, so a NaN, an infinity or 1e300 must not
// reach the integer conversion (undefined behaviour).
std::optional<std::int64_t> wholePoints(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double t = std::trunc(v);
  // 2^63 is the first double past the signed range.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::vector<const DisplayInfo*> leftToRight(const std::vector<DisplayInfo>& displays) {
  std::vector<const DisplayInfo*> ordered;
  ordered.reserve(displays.size());
  for (const auto& d : displays) ordered.push_back(&d);
  std::stable_sort(ordered.begin(), ordered.end(), [](const DisplayInfo* a, const DisplayInfo* b) {
    if (a->x != b->x) return a->x < b->x;
    return a->y < b->y;
  });
  return ordered;
}

DisplayMap pairLeftToRight(const std::vector<DisplayInfo>& saved, const std::vector<DisplayInfo>& current) {
  auto s = leftToRight(saved);
  auto c = leftToRight(current);
  DisplayMap map;
  for (std::size_t i = 0; i < s.size() && i < c.size(); ++i) map.insert_or_assign(s[i]->uuid, c[i]->uuid);
  return map;
}

}  // namespace

std::optional<std::vector<std::string>> sizeKey(const std::vector<DisplayInfo>& displays) {
  std::vector<std::string> key;
  key.reserve(displays.size());
  for (const auto& d : displays) {
    auto w = wholePoints(d.width);
    auto h = wholePoints(d.height);
    if (!w || !h) return std::nullopt;
    key.push_back(std::to_string(*w) + "x" + std::to_string(*h));
  }
  std::sort(key.begin(), key.end());
  return key;
}

ConfigurationMatch match(const std::vector<DisplayInfo>& current, const std::vector<DisplayConfiguration>& saved) {
  const std::string currentID = DisplayConfiguration::makeID(current);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (text::equal(saved[i].id, currentID)) return ConfigurationMatch::exact(static_cast<std::int64_t>(i));
  }

  const auto currentKey = sizeKey(current);
  if (!currentKey) return ConfigurationMatch::none();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const auto& displays = saved[i].displays;
    if (displays.size() != current.size()) continue;
    auto key = sizeKey(displays);
    if (!key || *key != *currentKey) continue;
    return ConfigurationMatch::compatible(static_cast<std::int64_t>(i), pairLeftToRight(displays, current));
  }
  return ConfigurationMatch::none();
}

}  // namespace tarnhold::ConfigurationMatcher
