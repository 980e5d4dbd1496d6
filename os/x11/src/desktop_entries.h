#pragma once
// The desktop's application entries (XDG desktop files): which entry a window belongs to, where an entry lives,
// and launching one. Nothing here goes through a shell: GIO splits an entry's command line itself.
//
// The entries are indexed from the application folders and read again as soon as anything in those folders
// changes (inotify), so an application installed while the program runs is known at its first window.

#include "tarnhold/os/ax_types.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::os {

class DesktopEntries {
 public:
  // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, the first one winning for an id.
  static std::vector<std::string> applicationFolders();

  DesktopEntries();
  explicit DesktopEntries(std::vector<std::string> folders);
  ~DesktopEntries();
  DesktopEntries(const DesktopEntries&) = delete;
  DesktopEntries& operator=(const DesktopEntries&) = delete;

  // Whether `id` can be a desktop-entry id (without ".desktop"): letters, digits, "_", "-" and ".", not starting
  // with "-" or ".", no "..", at most 255 characters. Anything else never reaches a path.
  static bool isValidID(std::string_view id);

  // Window classes that toolkits give windows of unrelated applications alike (Tk's "Toplevel" and "Tk"): they
  // tell nothing about the application.
  static bool isGenericWindowClass(std::string_view windowClass);

  // What a client window says about its application.
  struct WindowHints {
    std::string applicationID;  // _GTK_APPLICATION_ID
    std::string instance;       // WM_CLASS instance
    std::string windowClass;    // WM_CLASS class
  };
  // The process behind a window: its executable (as /proc/<pid>/exe names it), its arguments, the first
  // being the name it was started under, and the folder it runs in.
  struct Command {
    std::string executable;
    std::vector<std::string> arguments;
    std::string workingFolder;
  };
  struct Identity {
    std::optional<std::string> id;
    std::optional<std::string> name;
  };
  // The application of a window: the toolkit's application id when an entry has that id; else the entry of its
  // window class (StartupWMClass, else the entry's id); else the entry that starts its process's executable
  // (Exec or TryExec); else the lower-cased window class. A generic window class names no application (every
  // tkinter program is class "Tk", instance "tk"): then the script its interpreter runs does, by its file name
  // lower-cased ("demo_app.py"), or the module Python runs ("python3 -m tkinter": "tkinter"); without either,
  // nothing does.
  Identity identify(const WindowHints& window, const std::optional<Command>& process);
  // The name of what an interpreter runs: the module Python runs with "-m", else the file name of its script,
  // the first argument after the interpreter's own name that names a file (absolute, or in the process's
  // working folder), skipping options.
  static std::optional<std::string> scriptName(const Command& process);

  // Whether an entry with this id is installed (and not hidden).
  bool has(const std::string& id);
  // The id of the entry for a window of class (`instance`, `windowClass`): the entry whose StartupWMClass is the
  // class (or the instance), else the entry whose id is the class or the instance (case ignored).
  std::optional<std::string> idForWindowClass(const std::string& instance, const std::string& windowClass);
  // The id of the entry whose command starts this process: its program is the process's executable (or the
  // script the executable runs) and its fixed arguments come first in the process's; or its TryExec is the
  // executable. The entry with the most fixed arguments wins, then one shown in menus. An entry whose command
  // is its program alone (an interpreter's own entry: "python3.11") does not claim the executable when it runs
  // a script or module, and an entry that runs in a terminal claims no process: the windows are the terminal's.
  std::optional<std::string> idForCommand(const Command& process);
  // The file of the entry with this id, when it is installed.
  std::optional<std::string> location(const std::string& id);
  // The id of the entry in this file; nullopt unless it is a desktop file GIO can read.
  std::optional<std::string> idOfLocation(const std::string& location);
  // The entry's display name.
  std::optional<std::string> displayName(const std::string& id);

  struct Launched {
    std::optional<Pid> pid;            // the process started, when the entry was started as one
    std::optional<std::string> error;  // set when the launch failed
  };
  // Starts the entry in the file `location` without arguments.
  Launched launch(const std::string& location);

 private:
  struct Entry {
    std::string id;
    std::string file;
    std::string name;
    std::string wmClass;
    std::string program;                 // the command's program, resolved and canonical; empty when unknown
    std::vector<std::string> arguments;  // the command's arguments before its first field code
    std::string tryExec;                 // resolved and canonical; empty when none
    bool hidden = false;                 // deleted by the user: masks entries of the same id, matches nothing
    bool shown = true;                   // not NoDisplay
    bool terminal = false;               // Terminal: the program runs in a terminal
    bool bare = false;                   // the command is the program alone: no arguments, no files
  };
  const Entry* find(const std::string& id);
  void refresh();
  bool changed();
  void watchFolders();
  void index();

  std::vector<std::string> folders_;
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t> byID_;
  int inotify_ = -1;
  // Watched ancestors of folders that do not exist yet, with the name of the child that leads to the folder.
  std::map<int, std::string> awaited_;
  bool stale_ = true;
  std::chrono::steady_clock::time_point indexedAt_{};
};

}  // namespace tarnhold::os
