#include "tarnhold/app/login_item.h"

#include "tarnhold/os/log.h"
#include "tarnhold/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace tarnhold::app {

namespace {

constexpr const char* kEntryName = "example.tarnhold.Tarnhold.desktop";
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// The value escapes of a desktop entry's string values, applied after the Exec quoting.
std::string escapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::string autostartFolder, std::string executable, FileSystem& fs)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)), fs_(fs) {}

std::string AutostartLoginItem::defaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/autostart";
  return homeFolder() + "/.config/autostart";
}

std::string AutostartLoginItem::entryPath() const {
  return folder_ + "/" + kEntryName;
}

std::string AutostartLoginItem::quoteExecArgument(const std::string& argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#`()";
  std::string escaped;
  bool quote = argument.empty();
  for (char c : argument) {
    if (reserved.find(c) != std::string::npos) quote = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

std::string AutostartLoginItem::entryText() const {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Tarnhold\n"
      << "Comment=Puts application windows back where they were\n"
      << "Exec=" << escapeValue(quoteExecArgument(executable_)) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return out.str();
}

bool AutostartLoginItem::isEnabled() {
  std::string text;
  try {
    text = fs_.readFile(entryPath(), kMaxEntryBytes);
  } catch (const FileError& e) {
    // No entry is the usual off; anything else at its place (a pipe, a folder, an unreadable file) is told.
    if (e.code() != ENOENT) os::Log::store().error("autostart entry not read: %{public}s", std::string(e.what()));
    return false;
  }
  // Hidden=true in the main group means the entry was deleted by the user's desktop.
  std::istringstream in(text);
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      mainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!mainGroup) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (key == "Hidden" && value == "true") return false;
  }
  return true;
}

void AutostartLoginItem::setEnabled(bool enabled) {
  const std::string target = entryPath();
  if (!enabled) {
    if (fs_.exists(target)) fs_.remove(target);
    return;
  }
  fs_.createDirectories(folder_);
  // Written beside the target and renamed over it, so a crash never leaves half an entry.
  const std::string temporary = folder_ + "/." + kEntryName + "-" + Uuid::random().string() + ".tmp";
  try {
    fs_.writeFile(temporary, entryText());
    fs_.move(temporary, target);
  } catch (const FileError& e) {
    try {
      if (fs_.exists(temporary)) fs_.remove(temporary);
    } catch (const FileError&) {
    }
    // The user is told about the entry, not about the temporary file beside it.
    if (e.code() != 0) throw FileError("write", target, e.code());
    throw;
  }
  try {
    fs_.syncFolder(folder_);
  } catch (const FileError& e) {
    os::Log::store().error("autostart folder not flushed: %{public}s", std::string(e.what()));
  }
}

}  // namespace tarnhold::app
