// The program's entry without a desktop: the arguments it answers by itself, and the instance lock.

#include "program.h"
#include "tarnhold/app/build_info.h"
#include "../../../core/tests/support/temp_dir.h"
#include "tarnhold/app/single_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnhold::app {
namespace {

int runWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runProgram(static_cast<int>(args.size()), argv.data());
}

TEST(Program, VersionAndHelpNeedNoDisplay) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runWith({"tarnhold", "--version"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Tarnhold ") + version() + "\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runWith({"tarnhold", "--help"}), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Usage: tarnhold"), std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runWith({"tarnhold", "stray"}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("unexpected argument \"stray\""), std::string::npos);
}

TEST(Program, OneInstanceHoldsTheLockUntilItEnds) {
  tarnhold::testing::TempDir temp;
  const std::string path = temp / "nested/instance.lock";
  {
    std::optional<SingleInstance> first = SingleInstance::acquire(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->holdsLock());
    EXPECT_FALSE(SingleInstance::acquire(path).has_value());
  }
  EXPECT_TRUE(SingleInstance::acquire(path).has_value()) << "released with its holder";
}

}  // namespace
}  // namespace tarnhold::app
