#pragma once

namespace tarnhold::app {

// The program: parses the arguments, checks the X11 display and the single instance, builds the
// application state on the real desktop, shows the tray and runs the event loop. Answers the exit status.
int runProgram(int argc, char** argv);

// The version from the build ("0.1.0").
const char* version();
// The build number given to the build (TARNHOLD_BUILD_NUMBER); empty when none was given.
const char* buildNumber();
// The program's copyright notice.
const char* copyrightNotice();

}  // namespace tarnhold::app
