#pragma once
// The desktop's application entries (XDG desktop files, through GIO): which entry a window belongs to, where an
// entry lives, launching one, and opening an address with the application the desktop assigns to it. Nothing
// here goes through a shell: GIO splits an entry's command line itself and hands addresses over as one argument.

#include "tarnhold/os/ax_types.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::os {

class DesktopEntries {
 public:
  // Whether `id` can be a desktop-entry id (without ".desktop"): letters, digits, "_", "-" and ".", not starting
  // with "-" or ".", no "..", at most 255 characters. Anything else never reaches a path.
  static bool isValidID(std::string_view id);

  // The id of the entry for a window of class (`instance`, `windowClass`): the entry whose StartupWMClass is the
  // class (or the instance), else the entry whose id is the class or the instance (case ignored).
  std::optional<std::string> idForWindowClass(const std::string& instance, const std::string& windowClass);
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

  // Opens `uri` with the desktop's default application for it; false when there is none or it failed.
  bool openURI(const std::string& uri, std::string* error = nullptr);

 private:
  struct Entry {
    std::string id;
    std::string wmClass;
  };
  void refreshIndex();

  std::vector<Entry> entries_;
  std::chrono::steady_clock::time_point indexedAt_{};
  bool indexed_ = false;
};

}  // namespace tarnhold::os
