#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::TitlePattern {

// Title separators, in the order that settles ties; each has a space on either side.
inline constexpr std::array<std::string_view, 5> separators = {
    " / ", " - ", " \u2014 ", " | ", " \u00B7 ",
};

// A pattern matching any title that ends like `title` after its last separator ("Notes - Editor" gives one
// matching every title ending in " - Editor"); nullopt when the title has no separator or ends with one.
std::optional<std::string> suggest(std::string_view title);

// Whether a pattern can be used: not empty, and it compiles.
bool isValid(std::string_view pattern);

}  // namespace tarnhold::TitlePattern
