#include "tarnhold/os/memory_settings_store.h"

namespace tarnhold::os {

std::optional<bool> MemorySettingsStore::boolValue(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

std::optional<std::string> MemorySettingsStore::stringValue(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

bool MemorySettingsStore::setBool(std::string_view key, bool value) {
  values_.insert_or_assign(std::string(key), value);
  return true;
}

bool MemorySettingsStore::setString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), std::string(value));
  return true;
}

void MemorySettingsStore::remove(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

bool MemorySettingsStore::contains(std::string_view key) const {
  return values_.find(key) != values_.end();
}

}  // namespace tarnhold::os
