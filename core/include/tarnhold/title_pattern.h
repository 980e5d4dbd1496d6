#pragma once

#include "tarnhold/bounded_regex.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::TitlePattern {

// Title separators, in the order that settles ties; each has a space on either side.
inline constexpr std::array<std::string_view, 5> separators = {
    " / ", " - ", " \u2014 ", " | ", " \u00B7 ",
};

// No pattern longer than this (in characters) is valid; no title pattern needs one.
inline constexpr std::size_t maxLength = BoundedRegex::maxPatternLength;

// A pattern matching any title that ends like `title` after its last separator ("Notes - Editor" gives one
// matching every title ending in " - Editor"); nullopt when the title has no separator or ends with one, or
// when the pattern would be longer than maxLength.
std::optional<std::string> suggest(std::string_view title);

// Whether a pattern can be used: not empty, at most maxLength characters, and it compiles.
bool isValid(std::string_view pattern);

}  // namespace tarnhold::TitlePattern
