#include "desktop_entries.h"

#include "tarnhold/learned_launches.h"
#include "tarnhold/os/gio.h"
#include "tarnhold/os/key_file.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnhold::os {

namespace {

constexpr std::string_view kSuffix = ".desktop";
// Without inotify, the index is read again after this long.
constexpr auto kIndexLifetime = std::chrono::seconds(30);
// Bounds on what is read: folder depth, folders watched, entries per folder, the size of one entry.
constexpr int kMaxDepth = 4;
constexpr int kMaxWatchedFolders = 512;
constexpr std::size_t kMaxEntriesPerFolder = 20000;
constexpr std::uintmax_t kMaxEntrySize = 1 << 20;

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string lowerASCII(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string withoutSuffix(std::string id) {
  if (id.size() > kSuffix.size() && id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    id.resize(id.size() - kSuffix.size());
  }
  return id;
}

}  // namespace

bool DesktopEntries::isValidID(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '-' || id.front() == '.') return false;
  if (id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

DesktopEntries::DesktopEntries() : DesktopEntries(applicationFolders()) {}

DesktopEntries::DesktopEntries(std::vector<std::string> folders) : folders_(std::move(folders)) {}

DesktopEntries::~DesktopEntries() {
  if (inotify_ >= 0) ::close(inotify_);
}

std::vector<std::string> DesktopEntries::applicationFolders() {
  std::vector<std::string> dataFolders;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
    dataFolders.emplace_back(home);
  } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    dataFolders.push_back(std::string(h) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (!one.empty() && one.front() == '/') dataFolders.emplace_back(one);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  std::vector<std::string> out;
  for (std::string& d : dataFolders) {
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    std::string folder = d + "/applications";
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(std::move(folder));
  }
  return out;
}

bool DesktopEntries::isGenericWindowClass(std::string_view windowClass) {
  return windowClass == "Toplevel" || windowClass == "Tk";
}

// --- The index

bool DesktopEntries::changed() {
  if (inotify_ < 0) {
    // Without change notices, the folders are read again now and then.
    return std::chrono::steady_clock::now() - indexedAt_ >= kIndexLifetime;
  }
  bool any = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      auto awaited = awaited_.find(e->wd);
      if (awaited == awaited_.end() || (e->len > 0 && awaited->second == e->name) || (e->mask & IN_Q_OVERFLOW) != 0) {
        any = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return any;
}

void DesktopEntries::refresh() {
  if (!stale_ && !changed()) return;
  // Watched before reading, so a change made while reading is seen next time.
  watchFolders();
  index();
  stale_ = false;
  indexedAt_ = std::chrono::steady_clock::now();
}

void DesktopEntries::watchFolders() {
  if (inotify_ >= 0) ::close(inotify_);
  awaited_.clear();
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  int watched = 0;
  for (const std::string& folder : folders_) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
      if (inotify_add_watch(inotify_, folder.c_str(), kFolderEvents) >= 0) ++watched;
      // Entries in subfolders have ids with the subfolder's name in front.
      std::filesystem::recursive_directory_iterator it(folder, error), end;
      for (; !error && it != end && watched < kMaxWatchedFolders; it.increment(error)) {
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored) &&
            inotify_add_watch(inotify_, it->path().c_str(), kFolderEvents) >= 0) {
          ++watched;
        }
      }
      continue;
    }
    // Not there yet: the nearest folder above it that is, for the creation of the next folder on the way.
    std::filesystem::path missing(folder);
    while (missing.has_parent_path() && missing.parent_path() != missing) {
      const std::filesystem::path parent = missing.parent_path();
      if (std::filesystem::is_directory(parent, error)) {
        const int wd = inotify_add_watch(inotify_, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd >= 0) awaited_[wd] = missing.filename().string();
        break;
      }
      missing = parent;
    }
  }
}

namespace {

// The program a command names: a path as it stands, a bare name looked up in PATH; canonical.
std::string resolveProgram(const std::string& program) {
  if (program.empty()) return {};
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    gchar* found = g_find_program_in_path(program.c_str());
    if (found == nullptr) return {};
    path = found;
    g_free(found);
  }
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::string() : canonical.string();
}

bool isFieldCode(const std::string& argument) {
  for (std::size_t i = 0; i + 1 < argument.size(); ++i) {
    if (argument[i] != '%') continue;
    if (argument[i + 1] != '%') return true;
    ++i;
  }
  return false;
}

// An application's entry as GIO's GDesktopAppInfo takes one, read with GLib's key-file parser (KeyFile; GLib
// comes with Qt anyway): the scan at start needs no GIO. Not an application for GIO: no [Desktop Entry] group
// first, another Type, a TryExec or Exec program that is not installed, an Exec that does not split.
struct KeyFileEntry {
  std::string displayName;  // X-GNOME-FullName, else Name, in the user's language
  std::string wmClass;
  std::string commandLine;
  std::string tryExec;
  bool hidden = false;
  bool noDisplay = false;
  bool terminal = false;
};

bool installed(const std::string& program) {
  gchar* found = g_find_program_in_path(program.c_str());
  g_free(found);
  return found != nullptr;
}

std::optional<KeyFileEntry> readKeyFileEntry(const std::string& file) {
  const std::optional<KeyFile> keys = KeyFile::fromFile(file);
  if (!keys) return std::nullopt;
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  if (keys->startGroup() != group) return std::nullopt;
  if (keys->string(group, G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) return std::nullopt;
  KeyFileEntry e;
  e.tryExec = keys->string(group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC).value_or("");
  if (!e.tryExec.empty() && !installed(e.tryExec)) return std::nullopt;
  e.commandLine = keys->string(group, G_KEY_FILE_DESKTOP_KEY_EXEC).value_or("");
  if (!e.commandLine.empty()) {
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(e.commandLine.c_str(), nullptr, &argv, nullptr)) return std::nullopt;
    const bool found = installed(argv[0]);
    g_strfreev(argv);
    if (!found) return std::nullopt;
  }
  e.displayName = keys->localeString(group, "X-GNOME-FullName").value_or("");
  if (e.displayName.empty()) {
    // GIO's stand-in for an entry without a name.
    e.displayName = keys->localeString(group, G_KEY_FILE_DESKTOP_KEY_NAME).value_or("Unnamed");
  }
  e.wmClass = keys->string(group, "StartupWMClass").value_or("");
  e.hidden = keys->boolean(group, G_KEY_FILE_DESKTOP_KEY_HIDDEN).value_or(false);
  e.noDisplay = keys->boolean(group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY).value_or(false);
  e.terminal = keys->boolean(group, G_KEY_FILE_DESKTOP_KEY_TERMINAL).value_or(false);
  return e;
}

}  // namespace

void DesktopEntries::index() {
  entries_.clear();
  byID_.clear();
  for (const std::string& folder : folders_) {
    std::vector<std::pair<std::string, std::string>> found;  // id, file
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end && found.size() < kMaxEntriesPerFolder; it.increment(error)) {
      if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
      std::error_code ignored;
      const std::filesystem::path& path = it->path();
      if (path.extension() != kSuffix || !it->is_regular_file(ignored) || it->file_size(ignored) > kMaxEntrySize) {
        continue;
      }
      std::string id = withoutSuffix(std::filesystem::relative(path, folder, ignored).string());
      std::replace(id.begin(), id.end(), '/', '-');
      if (isValidID(id)) found.emplace_back(std::move(id), path.string());
    }
    std::sort(found.begin(), found.end());
    for (auto& [id, file] : found) {
      if (byID_.count(id) != 0) continue;  // an earlier folder has it
      std::optional<KeyFileEntry> read = readKeyFileEntry(file);
      if (!read) continue;  // not an application, or its program is not installed
      Entry e;
      e.id = id;
      e.file = file;
      e.name = std::move(read->displayName);
      e.wmClass = std::move(read->wmClass);
      e.hidden = read->hidden;
      e.shown = !read->noDisplay;
      e.terminal = read->terminal;
      gchar** argv = nullptr;
      if (!read->commandLine.empty() && g_shell_parse_argv(read->commandLine.c_str(), nullptr, &argv, nullptr)) {
        std::vector<std::string> words;
        for (gchar** a = argv; *a != nullptr; ++a) words.emplace_back(*a);
        g_strfreev(argv);
        std::size_t first = 0;
        // "env NAME=value ... program": the program is what env starts.
        if (!words.empty() && std::filesystem::path(words[0]).filename() == "env") {
          first = 1;
          while (first < words.size() && words[first].find('=') != std::string::npos && words[first][0] != '-') {
            ++first;
          }
          if (first < words.size() && words[first][0] == '-') first = words.size();
        }
        if (first < words.size() && !isFieldCode(words[first])) {
          e.program = resolveProgram(words[first]);
          for (std::size_t i = first + 1; i < words.size() && !isFieldCode(words[i]); ++i) {
            e.arguments.push_back(words[i]);
          }
          e.bare = first + 1 == words.size();
        }
      }
      if (!read->tryExec.empty()) e.tryExec = resolveProgram(read->tryExec);
      byID_.emplace(e.id, entries_.size());
      entries_.push_back(std::move(e));
    }
  }
}

const DesktopEntries::Entry* DesktopEntries::find(const std::string& id) {
  refresh();
  auto it = byID_.find(id);
  if (it == byID_.end() || entries_[it->second].hidden) return nullptr;
  return &entries_[it->second];
}

// --- Identities

DesktopEntries::Identity DesktopEntries::identify(const WindowHints& window, const std::optional<Command>& process) {
  auto named = [&](const std::string& id) {
    const Entry* e = find(id);
    return Identity{id, e != nullptr && !e->name.empty() ? std::optional<std::string>(e->name) : std::nullopt};
  };
  if (!window.applicationID.empty() && has(window.applicationID)) return named(window.applicationID);
  const bool generic = isGenericWindowClass(window.windowClass);
  if (!generic) {
    if (auto id = idForWindowClass(window.instance, window.windowClass)) return named(*id);
  }
  if (process) {
    if (auto id = idForCommand(*process)) return named(*id);
  }
  if (generic) {
    if (!process) return {};
    const std::optional<std::string> script = scriptName(*process);
    if (!script) return {};
    std::string id = lowerASCII(*script);
    for (char& c : id) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
      if (!ok) c = '_';
    }
    if (!isValidID(id)) return {};
    return Identity{id, *script};
  }
  if (!window.windowClass.empty()) return Identity{lowerASCII(window.windowClass), window.windowClass};
  if (!window.instance.empty()) return Identity{lowerASCII(window.instance), std::nullopt};
  if (isValidID(window.applicationID)) return Identity{window.applicationID, std::nullopt};
  return {};
}

std::optional<std::string> DesktopEntries::scriptName(const Command& process) {
  // "python3 -m tkinter" runs a module, not a file.
  if (std::optional<std::string> module = pythonModule(process.executable, process.arguments)) return module;
  for (std::size_t i = 1; i < process.arguments.size(); ++i) {
    const std::string& argument = process.arguments[i];
    if (argument.empty() || argument.front() == '-') continue;
    std::filesystem::path path(argument);
    if (path.is_relative()) {
      if (process.workingFolder.empty() || process.workingFolder.front() != '/') continue;
      path = std::filesystem::path(process.workingFolder) / path;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    std::string name = path.filename().string();
    if (name.empty()) continue;
    return name;
  }
  return std::nullopt;
}

bool DesktopEntries::has(const std::string& id) {
  return find(id) != nullptr;
}

std::optional<std::string> DesktopEntries::idForWindowClass(const std::string& instance,
                                                            const std::string& windowClass) {
  refresh();
  for (const std::string* name : {&windowClass, &instance}) {
    if (name->empty()) continue;
    for (const Entry& e : entries_) {
      if (!e.hidden && e.wmClass == *name) return e.id;
    }
  }
  for (const std::string* name : {&windowClass, &instance}) {
    if (name->empty()) continue;
    for (const Entry& e : entries_) {
      if (!e.hidden && (equalNoCase(e.wmClass, *name) || equalNoCase(e.id, *name))) return e.id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntries::idForCommand(const Command& process) {
  if (process.executable.empty()) return std::nullopt;
  refresh();
  // What the process runs, and the arguments that follow it: the executable itself, and for an interpreter
  // started on a script ("#!"), the script.
  struct Run {
    std::string program;
    std::size_t firstArgument;
  };
  std::vector<Run> runs{{process.executable, 1}};
  if (process.arguments.size() >= 2 && !process.arguments[1].empty() && process.arguments[1][0] == '/') {
    const std::string script = resolveProgram(process.arguments[1]);
    char magic[2] = {};
    if (!script.empty() && std::ifstream(script, std::ios::binary).read(magic, 2) && magic[0] == '#' &&
        magic[1] == '!') {
      runs.push_back({script, 2});
    }
  }
  auto argumentsFollow = [&](const Entry& e, const Run& run) {
    if (process.arguments.size() < run.firstArgument + e.arguments.size()) return false;
    return std::equal(e.arguments.begin(), e.arguments.end(), process.arguments.begin() + run.firstArgument);
  };
  // A script or module the executable runs, which an entry that starts the executable bare (an interpreter's
  // own entry) did not give it. Looked for only when such an entry has the executable.
  std::optional<bool> runsScript;
  auto bareEntryLeftOut = [&](const Entry& e, const Run& run) {
    if (!e.bare || run.firstArgument != 1 || e.program != run.program) return false;
    if (!runsScript) runsScript = scriptName(process).has_value();
    return *runsScript;
  };
  const Entry* best = nullptr;
  long bestScore = -1;
  for (const Entry& e : entries_) {
    // A terminal entry's windows are the terminal's: the windows of its program's process are never its own.
    if (e.hidden || e.terminal) continue;
    long score = -1;
    for (const Run& run : runs) {
      if (bareEntryLeftOut(e, run)) continue;
      if (!e.program.empty() && e.program == run.program && argumentsFollow(e, run)) {
        score = std::max(score, static_cast<long>(e.arguments.size()));
      }
      if (!e.tryExec.empty() && e.tryExec == run.program) score = std::max(score, 0L);
    }
    if (score < 0) continue;
    if (best == nullptr || score > bestScore || (score == bestScore && e.shown && !best->shown)) {
      best = &e;
      bestScore = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->id;
}

std::optional<std::string> DesktopEntries::location(const std::string& id) {
  if (!isValidID(id)) return std::nullopt;
  const Entry* e = find(id);
  if (e == nullptr) return std::nullopt;
  return e->file;
}

std::optional<std::string> DesktopEntries::idOfLocation(const std::string& location) {
  if (location.empty() || location.front() != '/') return std::nullopt;
  const Gio* gio = Gio::get();
  if (gio == nullptr) return std::nullopt;
  GDesktopAppInfo* info = gio->desktopAppInfoNewFromFilename(location.c_str());
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const char* id = gio->appInfoGetId(Gio::asAppInfo(info))) {
    out = withoutSuffix(id);
  } else {
    // An entry outside the data folders has no id of its own; its file name stands in.
    const std::string base = location.substr(location.rfind('/') + 1);
    out = withoutSuffix(base);
  }
  gio->objectUnref(info);
  return out;
}

std::optional<std::string> DesktopEntries::displayName(const std::string& id) {
  const Entry* e = find(id);
  if (e == nullptr || e->name.empty()) return std::nullopt;
  return e->name;
}

DesktopEntries::Launched DesktopEntries::launch(const std::string& location) {
  Launched out;
  if (location.empty() || location.front() != '/' || location.size() <= kSuffix.size() ||
      location.compare(location.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    out.error = "The application could not be found.";
    return out;
  }
  const Gio* gio = Gio::get();
  GDesktopAppInfo* info = gio != nullptr ? gio->desktopAppInfoNewFromFilename(location.c_str()) : nullptr;
  if (info == nullptr) {
    out.error = "The application could not be found.";
    return out;
  }
  GPid pid = 0;
  GError* error = nullptr;
  const DevNull devNull;
  const gboolean ok = gio->desktopAppInfoLaunchUrisAsManagerWithFds(
      info, nullptr, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
      [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; }, &pid, -1, devNull.fd,
      devNull.fd, &error);
  gio->objectUnref(info);
  if (!ok) {
    out.error = takeErrorMessage(error, "The application could not be started.");
    return out;
  }
  if (error != nullptr) g_error_free(error);
  if (pid > 0) out.pid = static_cast<Pid>(pid);
  return out;
}

}  // namespace tarnhold::os
