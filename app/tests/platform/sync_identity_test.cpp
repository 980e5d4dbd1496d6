#include "tarnhold/app/sync_identity.h"

#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace tarnhold::app {
namespace {

class FixedHost : public os::Host {
 public:
  std::optional<std::string> id;
  std::uint32_t uid = 1000;
  std::optional<std::string> localizedName() override { return std::nullopt; }
  std::string homeDirectory() override { return "/home/tester"; }
  std::optional<std::string> machineID() override { return id; }
  std::uint32_t userID() override { return uid; }
};

// A settings file that cannot be written: every change is lost.
class UnwritableSettings : public os::MemorySettingsStore {
 public:
  void setBool(std::string_view, bool) override {}
  void setString(std::string_view, std::string_view) override {}
};

TEST(SyncIdentityTest, WithoutAMachineIdentifierOneIsMadeOnceAsAnUpperCaseUUIDAndKept) {
  os::MemorySettingsStore settings;
  FixedHost host;
  const std::string id = SyncIdentity::machineID(settings, host);
  ASSERT_EQ(id.size(), 36u);
  ASSERT_TRUE(Uuid::parse(id).has_value());
  EXPECT_EQ(Uuid::parse(id)->string(), id);  // upper case, canonical grouping
  EXPECT_EQ(settings.stringValue("syncMachineID"), id);
  // The next launch reads the same value back.
  EXPECT_EQ(SyncIdentity::machineID(settings, host), id);
  EXPECT_EQ(settings.size(), 1u);
}

TEST(SyncIdentityTest, AStoredIdentifierIsUsedAsItStands) {
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  for (const std::string stored : {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", "", "not a uuid"}) {
    os::MemorySettingsStore settings;
    settings.setString("syncMachineID", stored);
    EXPECT_EQ(SyncIdentity::machineID(settings, host), stored);
    EXPECT_EQ(settings.stringValue("syncMachineID"), stored);
  }
}

// Known answers of HMAC-SHA256 keyed with the machine identifier over the application id and the user id.
TEST(SyncIdentityTest, DerivedFromTheMachineIdentifierAndTheUser) {
  struct Case {
    const char* machine;
    std::uint32_t uid;
    std::optional<std::string> derived;
  };
  const Case cases[] = {
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8", 1000, "3690FFFD-8813-41BB-9E6B-77EA90E4B845"},
      {"5FA37A9C1D0B4E2A9C3E7F10B2D4C6E8", 1000, "3690FFFD-8813-41BB-9E6B-77EA90E4B845"},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8", 1001, "F029898A-8B90-44F3-8113-3CA1A54B7AFB"},
      {"0123456789abcdef0123456789abcdef", 0, "8ED2A09D-A788-4DA4-80E6-4D81B659C113"},
      {"0123456789abcdef0123456789abcdef", 4294967295u, "EA67050C-D51C-4B99-A6A0-558058E6D133"},
      {"00000000000000000000000000000000", 1000, std::nullopt},
      {"uninitialized", 1000, std::nullopt},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e", 1000, std::nullopt},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8 ", 1000, std::nullopt},
      {"5fa37a9c-1d0b-4e2a-9c3e-7f10b2d4", 1000, std::nullopt},
      {"", 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(SyncIdentity::derived(c.machine, c.uid), c.derived);
  }
}

// Three starts with a settings file that cannot be written used to leave three documents in the sync folder.
TEST(SyncIdentityTest, StartsThatCannotStoreTheIdentifierStillShareOne) {
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  std::set<std::string> seen;
  for (int start = 0; start < 3; ++start) {
    UnwritableSettings settings;
    seen.insert(SyncIdentity::machineID(settings, host));
  }
  EXPECT_EQ(seen, std::set<std::string>{"3690FFFD-8813-41BB-9E6B-77EA90E4B845"});

  // A malformed machine identifier falls back to a random identifier, kept where it can be.
  host.id = "not hexadecimal at all, thirty-two";
  os::MemorySettingsStore settings;
  const std::string made = SyncIdentity::machineID(settings, host);
  EXPECT_TRUE(Uuid::parse(made).has_value());
  EXPECT_EQ(settings.stringValue("syncMachineID"), made);
}

}  // namespace
}  // namespace tarnhold::app
