// The program's entry without a desktop: the arguments it answers by itself and those it leaves to Qt.

#include "program.h"
#include "tarnhold/app/build_info.h"
#include "program_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {
namespace {

// The strings stay alive in args while argv points into them; argv ends in a null pointer that
// argc does not count.
int runWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runProgram(static_cast<int>(args.size()), argv.data());
}

// Version and help print to stdout and return 0, while a stray word goes to stderr with exit code
// 2.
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

// Traced: a Qt option's value is taken as one argument, even "two words"; single and double dashes
// both work; -display and --display also set display. A -display without a value is refused, and
// --version after -display gives the version action while keeping ":1".
TEST(Program, QtOptionsPassThroughAndOnlyStrayWordsAreRefused) {
  using Action = ProgramArguments::Action;
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> display;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"tarnhold"}, Action::run, std::nullopt, ""},
      {{"tarnhold", "-platform", "offscreen"}, Action::run, std::nullopt, ""},
      {{"tarnhold", "--platform", "offscreen"}, Action::run, std::nullopt, ""},
      {{"tarnhold", "-display", ":57"}, Action::run, ":57", ""},
      {{"tarnhold", "--display", ":3", "-reverse", "-style=fusion", "-name", "x"}, Action::run, ":3", ""},
      {{"tarnhold", "-qwindowtitle", "two words", "-session", "1234"}, Action::run, std::nullopt, ""},
      {{"tarnhold", "-platform", "offscreen", "stray"}, Action::refuse, std::nullopt, "unexpected argument \"stray\""},
      {{"tarnhold", "-display"}, Action::refuse, std::nullopt, "the option -display needs a value"},
      {{"tarnhold", "-display", ":1", "--version"}, Action::version, ":1", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Parsing alone is checked here; nothing runs and no display is opened.
    const ProgramArguments parsed = ProgramArguments::parse(static_cast<int>(args.size()), argv.data());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.display, c.display);
    EXPECT_EQ(parsed.problem, c.problem);
  }
}

}  // namespace
}  // namespace tarnhold::app
