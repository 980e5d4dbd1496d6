#pragma once

namespace tarnhold::app {

// The product's web site; its pages (help, releases) are made from it.
inline constexpr const char* kProductSite = "https://tarnhold.example/";

}  // namespace tarnhold::app
