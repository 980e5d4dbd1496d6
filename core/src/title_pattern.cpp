#include "tarnhold/title_pattern.h"

#include "tarnhold/bounded_regex.h"

namespace tarnhold::TitlePattern {

namespace {

// A backslash before every character the expression syntax gives a meaning, so the text matches itself.
std::string escapeLiteral(std::string_view s) {
  static constexpr std::string_view special = "\\^$.|?*+()[]{}";
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> suggest(std::string_view title) {
  std::string_view kept;
  std::size_t keptAt = std::string_view::npos;
  for (std::string_view sep : separators) {
    std::size_t at = title.rfind(sep);
    if (at == std::string_view::npos) continue;
    // Only a strictly later start replaces the one kept: the earlier separator in the list wins ties.
    if (keptAt == std::string_view::npos || at > keptAt) {
      keptAt = at;
      kept = sep;
    }
  }
  if (keptAt == std::string_view::npos) return std::nullopt;
  std::string_view rest = title.substr(keptAt + kept.size());
  if (rest.empty()) return std::nullopt;
  std::string pattern = "^.*" + escapeLiteral(kept) + escapeLiteral(rest) + "$";
  // A suggestion the field would mark invalid helps nobody.
  if (!isValid(pattern)) return std::nullopt;
  return pattern;
}

bool isValid(std::string_view pattern) {
  return !pattern.empty() && regexCompiles(pattern);
}

}  // namespace tarnhold::TitlePattern
