#include "tarnhold/app/login_item.h"

#include "tarnhold/os/key_file.h"
#include "tarnhold/os/log.h"
#include "tarnhold/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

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

// The program an Exec line starts: its first argument, unquoted, with "%%" made "%" again. None for a line
// that does not begin with a complete argument.
std::optional<std::string> execProgram(const std::string& exec) {
  std::string out;
  std::size_t i = 0;
  if (!exec.empty() && exec.front() == '"') {
    for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      out += exec[i];
    }
    if (i == exec.size()) return std::nullopt;
    ++i;
  } else {
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) out += exec[i];
  }
  if (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') return std::nullopt;
  std::string program;
  for (std::size_t k = 0; k < out.size(); ++k) {
    program += out[k];
    if (out[k] == '%' && k + 1 < out.size() && out[k + 1] == '%') ++k;
  }
  return program;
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
  // Held to what setEnabled(true) writes: on only for an entry the session would start Tarnhold from. Any
  // other file under the entry's name (or a link to one) is not the login item. Read by GLib's parser, as the
  // session reads it: its white space, its booleans ("1", "true "), the last of a repeated key.
  const std::optional<os::KeyFile> keys = os::KeyFile::fromData(text);
  constexpr const char* group = "Desktop Entry";
  if (!keys || keys->startGroup() != group || keys->string(group, "Type") != "Application") return false;
  // Hidden: deleted by the user's desktop. X-GNOME-Autostart-enabled: switched off in GNOME's startup
  // applications tool; GNOME's session skips an entry whose value is not a true boolean.
  if (keys->boolean(group, "Hidden").value_or(false)) return false;
  constexpr const char* enabledKey = "X-GNOME-Autostart-enabled";
  if (keys->hasKey(group, enabledKey) && !keys->boolean(group, enabledKey).value_or(false)) return false;
  const std::optional<std::string> exec = keys->string(group, "Exec");
  return exec && execProgram(*exec) == executable_;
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

std::string AutostartLoginItem::programToStart(std::string running, const std::string& installedProgram,
                                               FileSystem& fs) {
  static constexpr std::string_view kReplaced = " (deleted)";
  if (running.ends_with(kReplaced)) running.erase(running.size() - kReplaced.size());
  if (installedProgram.empty() || running == installedProgram) return running;
  const std::string folder = path::folder(running);
  if (path::fileName(folder) == path::fileName(path::folder(installedProgram))) return running;
  // The installed copy only when it is a program: the regular file the path leads to, with an execute bit.
  const std::optional<std::string> real = fs.realPath(installedProgram);
  const std::optional<FileStat> st = real ? fs.stat(*real) : std::nullopt;
  if (st && st->type == FileStat::Type::regular && (st->permissions & 0111) != 0) return installedProgram;
  return running;
}

}  // namespace tarnhold::app
