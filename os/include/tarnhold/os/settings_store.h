#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::os {

// The user's small preferences outside the layouts file ("hasShownWelcome", "syncEnabled", ...).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // nullopt when the key is absent or holds a value of another type.
  virtual std::optional<bool> boolValue(std::string_view key) const = 0;
  virtual std::optional<std::string> stringValue(std::string_view key) const = 0;
  // Each answers whether the value is kept beyond this run: false when it could not be written out.
  virtual bool setBool(std::string_view key, bool value) = 0;
  virtual bool setString(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
};

}  // namespace tarnhold::os
