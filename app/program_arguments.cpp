#include "program_arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarnhold::app {

namespace {

// Qt's options that take the next argument as their value (QApplication, QGuiApplication and the xcb
// platform). Those without a value, and unknown ones, start with a dash and pass through as they are.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {
    "-platform",       "-platformpluginpath", "-platformtheme", "-plugin",   "-qwindowgeometry", "-geometry",
    "-qwindowtitle",   "-title",              "-qwindowicon",   "-icon",     "-session",         "-display",
    "-name",           "-visual",             "-style",         "-stylesheet"};

}  // namespace

ProgramArguments ProgramArguments::parse(int argc, char** argv) {
  ProgramArguments out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      out.action = Action::version;
      return out;
    }
    if (arg == "--help" || arg == "-h") {
      out.action = Action::help;
      return out;
    }
    if (arg.empty() || arg[0] != '-') {
      out.action = Action::refuse;
      out.problem = "unexpected argument \"" + std::string(arg) + "\"";
      return out;
    }
    // Qt reads "--platform" as "-platform".
    const std::string_view option = arg.substr(0, 2) == "--" ? arg.substr(1) : arg;
    if (std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), option) == kQtOptionsWithValue.end()) {
      continue;
    }
    if (i + 1 >= argc) {
      out.action = Action::refuse;
      out.problem = "the option " + std::string(arg) + " needs a value";
      return out;
    }
    ++i;
    if (option == "-display") out.display = argv[i];
  }
  return out;
}

}  // namespace tarnhold::app
