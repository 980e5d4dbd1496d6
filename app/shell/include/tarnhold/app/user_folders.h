#pragma once
// The user's well-known folders, as the desktop's user-dirs settings name them.

#include "tarnhold/file_system.h"

#include <optional>
#include <string>

namespace tarnhold::app::userFolders {

// The configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else `home`/.config.
std::string configHome(const std::string& home);

// The Downloads folder: XDG_DOWNLOAD_DIR of `configHome`/user-dirs.dirs, else `home`/Downloads, whichever
// is first an existing folder; nullopt when neither is.
std::optional<std::string> downloads(const std::string& home, const std::string& configHome, FileSystem& fs);
std::optional<std::string> downloads(const std::string& home, FileSystem& fs);

}  // namespace tarnhold::app::userFolders
