#pragma once
// The product's web site: one address, from which every page address is formed.

#include <string>
#include <string_view>

namespace tarnhold::app {

inline constexpr const char* kSiteAddress = "https://tarnhold.example/";

// The absolute address of `path` ("/privacy/") on the site; the site itself for an empty path.
std::string siteAddress(std::string_view path = {});

}  // namespace tarnhold::app
