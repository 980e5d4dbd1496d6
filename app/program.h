#pragma once

namespace tarnhold::app {

// What the executable does around the start right after the tray icon shows, which draws the window icon, reads
// the layouts file and more (it tunes its allocator there; the allocator is its choice).
struct StartHooks {
  void (*before)() = nullptr;
  void (*after)() = nullptr;
};

// The program: parses the arguments, checks the X11 display and the single instance, builds the
// application state on the real desktop, shows the tray and runs the event loop. Answers the exit status.
int runProgram(int argc, char** argv, StartHooks hooks = {});

}  // namespace tarnhold::app
