#include "tarnhold/app/sync_identity.h"

#include "tarnhold/uuid.h"

namespace tarnhold::app {

std::string SyncIdentity::machineID(os::SettingsStore& settings) {
  if (auto stored = settings.stringValue(kSettingsKey)) return *stored;
  std::string made = Uuid::random().string();
  settings.setString(kSettingsKey, made);
  return made;
}

}  // namespace tarnhold::app
