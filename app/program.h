#pragma once

namespace tarnhold::app {

// The program: parses the arguments, checks the X11 display and the single instance, builds the
// application state on the real desktop, shows the tray and runs the event loop. Answers the exit status.
// `started` runs once the state has started and read its files (the executable gives freed memory back to the
// system there; the allocator is its choice).
int runProgram(int argc, char** argv, void (*started)() = nullptr);

}  // namespace tarnhold::app
