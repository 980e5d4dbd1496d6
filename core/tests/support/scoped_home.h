#pragma once

#include "tarnhold/home_folder.h"

#include <string>
#include <utility>

namespace tarnhold::testing {

// Points the core's home folder at a fixed path for the life of one test.
class ScopedHome {
 public:
  explicit ScopedHome(std::string path) : previous_(home::setProvider([path = std::move(path)] { return path; })) {}
  ~ScopedHome() { home::setProvider(std::move(previous_)); }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  home::Provider previous_;
};

}  // namespace tarnhold::testing
