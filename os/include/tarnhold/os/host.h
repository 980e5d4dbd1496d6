#pragma once

#include <cstdint>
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
  // The first line of the system's machine identifier file (/etc/machine-id: 32 hexadecimal digits), as it
  // stands; nullopt when there is none. Confidential: it may leave the program only hashed.
  virtual std::optional<std::string> machineID() { return std::nullopt; }
  // The numeric id of the user the program runs as.
  virtual std::uint32_t userID() { return 0; }
};

}  // namespace tarnhold::os
