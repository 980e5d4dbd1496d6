#include "tarnhold/app/accessibility_permission.h"

#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

namespace tarnhold::app {
namespace {

constexpr const char* kAddress = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

struct PermissionTest : ::testing::Test {
  os::SimWorld world;
  AccessibilityPermission permission{world.accessibility(), world.workspace()};

  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    for (const auto& c : world.callsTo("openURL")) out.push_back(c.name);
    return out;
  }
};

TEST_F(PermissionTest, PromptsAndOpensTheSettingsPageWhileNotTrusted) {
  world.trusted = false;
  permission.promptAndOpenSettings();
  EXPECT_EQ(world.trustPromptsShown(), 1);
  EXPECT_EQ(opened(), std::vector<std::string>{kAddress});
  EXPECT_EQ(world.countCalls("isProcessTrustedWithPrompt"), 1u);
}

TEST_F(PermissionTest, WhenTrustedStillOpensTheSettingsPageWithoutAPrompt) {
  permission.promptAndOpenSettings();
  EXPECT_EQ(world.trustPromptsShown(), 0);
  EXPECT_EQ(opened(), std::vector<std::string>{kAddress});
}

TEST_F(PermissionTest, EveryCallDoesBothStepsAgain) {
  world.trusted = false;
  world.openAnswer = [](const std::string&) { return false; };  // an open that fails changes nothing
  permission.promptAndOpenSettings();
  permission.promptAndOpenSettings();
  EXPECT_EQ(world.trustPromptsShown(), 2);
  EXPECT_EQ(opened().size(), 2u);
}

TEST_F(PermissionTest, TheCheckNeverPrompts) {
  world.trusted = false;
  EXPECT_FALSE(permission.isTrusted());
  world.trusted = true;
  EXPECT_TRUE(permission.isTrusted());
  EXPECT_EQ(world.trustPromptsShown(), 0);
  EXPECT_EQ(world.countCalls("isProcessTrustedWithPrompt"), 0u);
  EXPECT_EQ(world.countCalls("openURL"), 0u);
}

}  // namespace
}  // namespace tarnhold::app
