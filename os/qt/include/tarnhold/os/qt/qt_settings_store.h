#pragma once

#include "tarnhold/os/settings_store.h"

#include <map>
#include <memory>
#include <string>

class QSettings;
class QVariant;

namespace tarnhold::os {

// The settings store in an INI file through QSettings; production uses
// $XDG_CONFIG_HOME/Tarnhold/Tarnhold.conf (~/.config when the variable is unset). Every change is written
// through at once (QSettings replaces the file atomically); a change that cannot be written is logged. When
// something other than a regular file stands at the path (a pipe would block every read), that is logged and
// the settings last only until the program ends.
class QtSettingsStore : public SettingsStore {
 public:
  explicit QtSettingsStore(const std::string& path = defaultPath());
  ~QtSettingsStore() override;

  static std::string defaultPath();

  std::optional<bool> boolValue(std::string_view key) const override;
  std::optional<std::string> stringValue(std::string_view key) const override;
  bool setBool(std::string_view key, bool value) override;
  bool setString(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

 private:
  // Whether the file can be read and written without blocking: absent, or a regular file.
  bool fileUsable() const;
  void keepInMemory();
  // Whether the settings are kept in memory now, switching there when the file stopped being usable.
  bool inMemory();
  QVariant value(std::string_view key) const;

  // Writes the change out; one that cannot be written is logged. Whether it was written.
  bool writeThrough(std::string_view key);

  std::string path_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<std::map<std::string, QVariant, std::less<>>> memory_;
};

}  // namespace tarnhold::os
