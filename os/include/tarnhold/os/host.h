#pragma once

#include <optional>
#include <string>

namespace tarnhold::os {

// The machine and the user the program runs for.
class Host {
 public:
  virtual ~Host() = default;
  // The computer's name as shown to people; nullopt when it has none.
  virtual std::optional<std::string> localizedName() = 0;
  // The user's home folder, without a trailing slash.
  virtual std::string homeDirectory() = 0;
};

}  // namespace tarnhold::os
