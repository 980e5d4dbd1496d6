#include "tarnhold/app/user_folders.h"

#include <cstdlib>
#include <sstream>

namespace tarnhold::app::userFolders {

namespace {

constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// A value of user-dirs.dirs: "$HOME/yyy" with yyy shell-escaped, or "/yyy"; nothing else is meant to occur.
std::optional<std::string> userDirValue(const std::string& quoted, const std::string& home) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string value;
  const std::string inner = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
    value += inner[i];
  }
  static const std::string kHome = "$HOME";
  if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    if (home.empty()) return std::nullopt;
    return home + value.substr(kHome.size());
  }
  if (!value.empty() && value.front() == '/') return value;
  return std::nullopt;
}

bool isFolder(FileSystem& fs, const std::string& path) {
  // Followed through a symbolic link, as the desktop would.
  const std::optional<std::string> real = fs.realPath(path);
  if (!real) return false;
  const std::optional<FileStat> st = fs.stat(*real);
  return st && st->type == FileStat::Type::directory;
}

}  // namespace

std::string configHome(const std::string& home) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  return home + "/.config";
}

std::optional<std::string> downloads(const std::string& home, const std::string& config, FileSystem& fs) {
  std::optional<std::string> folder;
  try {
    std::istringstream in(fs.readFile(config + "/user-dirs.dirs", kMaxUserDirsBytes));
    std::string line;
    while (std::getline(in, line)) {
      static const std::string kKey = "XDG_DOWNLOAD_DIR=";
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
      std::string value = line.substr(start + kKey.size());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
      folder = userDirValue(value, home);
    }
  } catch (const FileError&) {
  }
  if (folder && isFolder(fs, *folder)) return folder;
  if (!home.empty() && isFolder(fs, home + "/Downloads")) return home + "/Downloads";
  return std::nullopt;
}

std::optional<std::string> downloads(const std::string& home, FileSystem& fs) {
  return downloads(home, configHome(home), fs);
}

}  // namespace tarnhold::app::userFolders
