#pragma once

namespace tarnhold::app {

// The program: parses the arguments, checks the X11 display and the single instance, builds the
// application state on the real desktop, shows the tray and runs the event loop. Answers the exit status.
int runProgram(int argc, char** argv);

}  // namespace tarnhold::app
