#pragma once

#include <optional>
#include <string_view>

namespace tarnhold::os {

// The scheme of an address ("https" of "https://x"), when it begins with one: a letter, then letters,
// digits, "+", "-" or ".", then ":". An address without a scheme (a bare host name) gives nullopt.
std::optional<std::string_view> urlScheme(std::string_view address);

}  // namespace tarnhold::os
