#pragma once
// Starting Tarnhold when the user logs in: an XDG autostart entry "<app id>.desktop" in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). The login item is enabled exactly when that entry
// would start Tarnhold: an application entry whose Exec starts this executable, neither "Hidden" nor switched
// off for GNOME's session.

#include "tarnhold/file_system.h"

#include <string>

namespace tarnhold::app {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() = 0;
  // Throws FileError with a description for the user when the change cannot be made.
  virtual void setEnabled(bool enabled) = 0;
};

class AutostartLoginItem : public LoginItem {
 public:
  // `autostartFolder`: where the entry lives; `executable`: the absolute path the entry starts.
  AutostartLoginItem(std::string autostartFolder, std::string executable, FileSystem& fs = realFileSystem());

  // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset, empty or relative.
  static std::string defaultFolder();

  bool isEnabled() override;
  void setEnabled(bool enabled) override;

  std::string entryPath() const;
  // The entry's text; the executable quoted by the desktop-entry rules for the Exec key.
  std::string entryText() const;
  // One argument of an Exec line: quoted when it holds a reserved character, with `"`, '`', '$' and '\'
  // escaped inside the quotes, and '%' doubled, so no field code or shell meaning reaches the launcher.
  static std::string quoteExecArgument(const std::string& argument);

  // The program an entry starts, from the path this process runs (/proc/self/exe) and the path the build
  // installs the program at (<prefix>/bin/tarnhold). A program in a folder named like that bin folder is an
  // installed one and starts itself (also when installed under another prefix). A program run from a build
  // folder starts the installed copy when there is one, so the entry does not break when the build folder
  // goes; without one it starts itself. A program replaced while it runs (an update) reads " (deleted)" from
  // /proc: the entry names its path, where the new program is.
  static std::string programToStart(std::string running, const std::string& installedProgram,
                                    FileSystem& fs = realFileSystem());

 private:
  std::string folder_;
  std::string executable_;
  FileSystem& fs_;
};

}  // namespace tarnhold::app
