#pragma once

#include "tarnhold/os/settings_store.h"

#include <memory>
#include <string>

class QSettings;

namespace tarnhold::os {

// The settings store in an INI file through QSettings; production uses
// $XDG_CONFIG_HOME/Tarnhold/Tarnhold.conf (~/.config when the variable is unset). Every change is written
// through at once (QSettings replaces the file atomically); a change that cannot be written is logged.
class QtSettingsStore : public SettingsStore {
 public:
  explicit QtSettingsStore(const std::string& path = defaultPath());
  ~QtSettingsStore() override;

  static std::string defaultPath();

  std::optional<bool> boolValue(std::string_view key) const override;
  std::optional<std::string> stringValue(std::string_view key) const override;
  void setBool(std::string_view key, bool value) override;
  void setString(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

 private:
  // Writes the change out; one that cannot be written is logged.
  void writeThrough(std::string_view key);

  std::unique_ptr<QSettings> settings_;
};

}  // namespace tarnhold::os
