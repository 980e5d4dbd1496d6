#pragma once
// The program's command line: its own two options, and Qt's, which pass through to QApplication.

#include <optional>
#include <string>

namespace tarnhold::app {

struct ProgramArguments {
  enum class Action { run, version, help, refuse };
  Action action = Action::run;
  // Qt's -display: the X server the whole program (and what it launches) works on.
  std::optional<std::string> display;
  // For refuse: what was wrong, one line.
  std::string problem;

  static ProgramArguments parse(int argc, char** argv);
};

}  // namespace tarnhold::app
