#pragma once

#include "tarnhold/os/settings_store.h"

#include <string_view>

namespace tarnhold::app {

// The application's own small preferences, over the settings store (QSettings in production).
class Preferences {
 public:
  static constexpr std::string_view kHasShownWelcome = "hasShownWelcome";
  static constexpr std::string_view kSuppressOverwriteWarning = "suppressOverwriteWarning";

  explicit Preferences(os::SettingsStore& store) : store_(store) {}

  // Absent reads as false.
  bool boolValue(std::string_view key) const { return store_.boolValue(key).value_or(false); }
  void setBool(std::string_view key, bool value) { store_.setBool(key, value); }

  bool hasShownWelcome() const { return boolValue(kHasShownWelcome); }
  void setHasShownWelcome(bool value) { setBool(kHasShownWelcome, value); }
  bool suppressOverwriteWarning() const { return boolValue(kSuppressOverwriteWarning); }
  void setSuppressOverwriteWarning(bool value) { setBool(kSuppressOverwriteWarning, value); }

  os::SettingsStore& store() { return store_; }

 private:
  os::SettingsStore& store_;
};

}  // namespace tarnhold::app
