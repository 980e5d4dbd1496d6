#include "tarnhold/app/sync_identity.h"

#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/uuid.h"

#include <gtest/gtest.h>

namespace tarnhold::app {
namespace {

TEST(SyncIdentityTest, AMissingIdentifierIsMadeOnceAsAnUpperCaseUUIDAndKept) {
  os::MemorySettingsStore settings;
  const std::string id = SyncIdentity::machineID(settings);
  ASSERT_EQ(id.size(), 36u);
  ASSERT_TRUE(Uuid::parse(id).has_value());
  EXPECT_EQ(Uuid::parse(id)->string(), id);  // upper case, canonical grouping
  EXPECT_EQ(settings.stringValue("syncMachineID"), id);
  // The next launch reads the same value back.
  EXPECT_EQ(SyncIdentity::machineID(settings), id);
  EXPECT_EQ(settings.size(), 1u);
}

TEST(SyncIdentityTest, AStoredIdentifierIsUsedAsItStands) {
  for (const std::string stored : {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", "", "not a uuid"}) {
    os::MemorySettingsStore settings;
    settings.setString("syncMachineID", stored);
    EXPECT_EQ(SyncIdentity::machineID(settings), stored);
    EXPECT_EQ(settings.stringValue("syncMachineID"), stored);
  }
}

}  // namespace
}  // namespace tarnhold::app
