#pragma once

#include "tarnhold/os/settings_store.h"

#include <map>
#include <string>
#include <variant>

namespace tarnhold::os {

// Settings kept in memory only (tests, and several simulated machines in one process).
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<bool> boolValue(std::string_view key) const override;
  std::optional<std::string> stringValue(std::string_view key) const override;
  bool setBool(std::string_view key, bool value) override;
  bool setString(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  bool contains(std::string_view key) const;
  std::size_t size() const { return values_.size(); }

 private:
  std::map<std::string, std::variant<bool, std::string>, std::less<>> values_;
};

}  // namespace tarnhold::os
