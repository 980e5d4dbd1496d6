#pragma once
// Everything the application state is built on: the os world (the X11 session with Qt's main queue in the
// program, the simulated world in tests) and the application's own seams.

#include "tarnhold/file_system.h"
#include "tarnhold/os/services.h"

#include <string>

namespace tarnhold::app {

class FileRevealer;
class HotkeyFacility;
class LoginItem;
class Prompts;
class UpdateFramework;
class UrlOpener;

struct AppEnvironment {
  os::Services services;
  FileSystem& files;
  // The layouts file (LayoutStore::defaultFileURL() in the program).
  std::string layoutsPath;
  Prompts& prompts;
  UrlOpener& urlOpener;
  FileRevealer& fileRevealer;
  LoginItem& loginItem;
  HotkeyFacility& hotkeyFacility;
  UpdateFramework& updateFramework;
  // Where the help documents are: ":/Help" in the program.
  std::string helpFolder;
};

}  // namespace tarnhold::app
