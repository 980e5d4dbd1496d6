#include "tarnhold/learned_launches.h"

#include "tarnhold/home_folder.h"
#include "tarnhold/json.h"
#include "tarnhold/web_address.h"

#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace tarnhold {

std::optional<std::string> pythonModule(const std::string& executable, const std::vector<std::string>& arguments) {
  if (!path::fileName(executable).starts_with("python")) return std::nullopt;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Options that take the next argument as their value.
    if (a == "-W" || a == "-X") {
      ++i;
      continue;
    }
    // The first argument that is no option is the script; "-c" runs a command.
    if (a.size() < 2 || a.front() != '-' || a.starts_with("-c")) return std::nullopt;
    if (!a.starts_with("-m")) continue;
    std::string name = a.size() > 2 ? a.substr(2) : i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    // Dotted names of letters, digits and "_", none starting with a digit.
    bool atStart = true;
    for (char c : name) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool digit = c >= '0' && c <= '9';
      if (c == '.' && !atStart) {
        atStart = true;
      } else if (letter || (digit && !atStart)) {
        atStart = false;
      } else {
        return std::nullopt;
      }
    }
    if (atStart || name.size() > 255) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

namespace {

// Whole UTF-8 text: the file is JSON, so any other byte would be stored as U+FFFD and the command started
// again with another argument.
bool isUTF8(std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool boundedText(std::string_view s) {
  return s.size() <= LearnedLaunches::maxTextBytes && s.find('\0') == std::string_view::npos && isUTF8(s);
}

bool absoluteOrEmpty(std::string_view path) {
  return path.empty() || path.front() == '/';
}

// The object's member names are exactly `names` (each once).
void requireMembers(json::Value object, std::initializer_list<std::string_view> names) {
  std::size_t count = 0;
  object.forEachMember([&](std::string_view key, json::Value) {
    if (std::find(names.begin(), names.end(), key) == names.end()) object.fail("unexpected member");
    ++count;
  });
  if (count != names.size()) object.fail("missing member");
}

LaunchCommand decodeCommand(json::Value v, Date& learnedAt) {
  requireMembers(v, {"arguments", "executable", "learnedAt", "workingFolder"});
  LaunchCommand c;
  c.executable = std::string(v.at("executable").string());
  json::Value arguments = v.at("arguments");
  if (arguments.size() > LearnedLaunches::maxArguments) arguments.fail("too many arguments");
  c.arguments = json::decodeStrings(arguments);
  c.workingFolder = std::string(v.at("workingFolder").string());
  learnedAt = v.at("learnedAt").date();
  if (!LearnedLaunches::isKeepable(c)) v.fail("not a command that is kept");
  return c;
}

bool ownedByUserOrRoot(const FileStat& st, std::uint32_t user) {
  return st.owner == user || st.owner == 0;
}

using Untrusted = LearnedLaunches::Untrusted;

// What no file or folder the rule can vouch for is: a pipe, socket or device feeds whatever its other end
// chooses.
std::optional<std::string> typeProblem(FileStat::Type type) {
  switch (type) {
    case FileStat::Type::regular:
    case FileStat::Type::directory:
    case FileStat::Type::link:
      return std::nullopt;
    case FileStat::Type::pipe:
      return "is a pipe";
    case FileStat::Type::socket:
      return "is a socket";
    case FileStat::Type::device:
      return "is a device";
    case FileStat::Type::other:
      break;
  }
  return "is no file or folder";
}

// One of the devices root makes that hold nothing to run: reading gives nothing, zeros or random bytes,
// writing changes nothing. Anyone may write them; that is what they are for.
bool isEmptyDevice(FileSystem& fs, const std::string& path, const FileStat& st) {
  if (st.type != FileStat::Type::device || st.owner != 0) return false;
  const std::optional<std::string> real = fs.realPath(path);
  return real && (*real == "/dev/null" || *real == "/dev/zero" || *real == "/dev/full" || *real == "/dev/random" ||
                  *real == "/dev/urandom");
}

// Whether others could change what lies at `st`: its owner (someone else), what it is, or its write bits for
// group or others. A folder of root's with the sticky bit lets others add entries but not replace anyone's,
// so it may stand further up the way. A link's own bits mean nothing.
std::optional<std::string> itemProblem(const FileStat& st, std::uint32_t user, bool stickyFolderAllowed) {
  if (!ownedByUserOrRoot(st, user)) return "is owned by another user";
  if (std::optional<std::string> problem = typeProblem(st.type)) return problem;
  if (st.type == FileStat::Type::link || (st.permissions & 022) == 0) return std::nullopt;
  if (st.type == FileStat::Type::directory && stickyFolderAllowed && st.owner == 0 && (st.permissions & 01000) != 0) {
    return std::nullopt;
  }
  return "may be written by others";
}

// "/proc" or "/dev/fd" when `path` (absolute) lies under it, read without following links: a process's own
// files and descriptors, which mean something else in every process and are gone when it ends.
std::optional<std::string> processFilesRoot(const std::string& path) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  if (!parts.empty() && parts[0] == "proc") return "/proc";
  if (parts.size() >= 2 && parts[0] == "dev" && parts[1] == "fd") return "/dev/fd";
  return std::nullopt;
}

std::optional<Untrusted> processFilesProblem(const std::string& path) {
  if (std::optional<std::string> root = processFilesRoot(path)) return Untrusted{path, "is under " + *root};
  return std::nullopt;
}

bool asciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The local file a "file:" address names: "file:/p", "file:///p" or "file://host/p". The host is not read:
// GLib's programs open "/p" on this computer whatever it says. Readers differ on "?" (GLib keeps it in the
// name, others start a query there), so both readings count.
void addFileAddressPaths(std::string_view word, std::vector<std::string>& out) {
  constexpr std::string_view scheme = "file:";
  if (word.size() <= scheme.size()) return;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = word[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return;
  }
  std::string_view rest = word.substr(scheme.size());
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return;
  rest = rest.substr(0, rest.find('#'));
  for (std::string_view reading : {rest, rest.substr(0, rest.find('?'))}) {
    std::optional<std::string> decoded = WebAddress::percentDecoded(reading);
    // No path holds a NUL byte.
    if (decoded && decoded->find('\0') == std::string::npos) out.push_back(std::move(*decoded));
  }
}

}  // namespace

std::vector<std::string> LearnedLaunches::pathsInArgument(std::string_view argument) {
  // The words in which a program may find a path, as written: the whole one first, an option's too (after
  // "--" any word is a name).
  std::vector<std::string_view> words{argument};
  const bool option = argument.starts_with('-');
  if (argument.starts_with('@')) words.push_back(argument.substr(1));
  for (std::size_t equals = argument.find('='); equals != std::string_view::npos;
       equals = argument.find('=', equals + 1)) {
    words.push_back(argument.substr(equals + 1));
  }
  if (option && !argument.starts_with("--")) {
    // After one or more option letters, a value may start at each place up to the first character that is
    // no letter or digit ("-xf/p", "-fname").
    for (std::size_t at = 2; at < argument.size(); ++at) {
      words.push_back(argument.substr(at));
      if (!asciiLetterOrDigit(argument[at])) break;
    }
  }
  std::vector<std::string> found;
  const std::string home = home::folder();
  auto add = [&](std::string_view word) {
    if (word.empty()) return;
    // A "~" that reaches the program was left by the shell (as in "--config=~/rc"); a program that expands it
    // itself reads this user's home folder.
    if ((word == "~" || word.starts_with("~/")) && !home.empty()) {
      found.push_back(home + std::string(word.substr(1)));
    }
    found.emplace_back(word);
  };
  for (std::string_view word : words) {
    add(word);
    addFileAddressPaths(word, found);
    // A list of paths, as class and library paths are written.
    if (word.find(':') == std::string_view::npos) continue;
    for (std::size_t at = 0; at <= word.size();) {
      std::size_t end = word.find(':', at);
      if (end == std::string_view::npos) end = word.size();
      add(word.substr(at, end - at));
      at = end + 1;
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

namespace {

// The paths the arguments name (pathsInArgument), whether or not anything is there; a relative one in `base`,
// left out when `base` is empty.
std::vector<std::string> namedPaths(const LaunchCommand& command, const std::string& base) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < command.arguments.size(); ++i) {
    for (std::string& named : LearnedLaunches::pathsInArgument(command.arguments[i])) {
      if (named.front() == '/') {
        out.push_back(std::move(named));
      } else if (!base.empty()) {
        out.push_back(path::join(base, named));
      }
    }
  }
  return out;
}

// Checks every item from the root folder down to `path` (absolute, there now) as written, then, when a link on
// the way leads elsewhere, every item down to where it leads. The last `strict` items (the item, and with 2 the
// folder that holds it) may not be sticky folders others add to.
std::optional<Untrusted> checkPresent(FileSystem& fs, const std::string& path, std::uint32_t user, std::size_t strict) {
  auto walk = [&](const std::string& p) -> std::optional<Untrusted> {
    // "/", then "/a", "/a/b" and so on.
    std::vector<std::string> items{"/"};
    for (std::size_t at = 1; at <= p.size(); ++at) {
      if ((at == p.size() || p[at] == '/') && p[at - 1] != '/') items.push_back(p.substr(0, at));
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      const std::optional<FileStat> st = fs.stat(items[k]);
      if (!st) return Untrusted{items[k], "is missing"};
      if (isEmptyDevice(fs, items[k], *st)) continue;
      if (std::optional<std::string> problem = itemProblem(*st, user, k + strict < items.size())) {
        return Untrusted{items[k], std::move(*problem)};
      }
    }
    return std::nullopt;
  };
  if (path.empty() || path.front() != '/') return Untrusted{path, "is not an absolute path"};
  if (std::optional<Untrusted> problem = walk(path)) return problem;
  const std::optional<std::string> real = fs.realPath(path);
  if (!real) return Untrusted{path, "leads nowhere"};
  if (std::optional<Untrusted> problem = processFilesProblem(*real)) return problem;
  if (*real != path) return walk(*real);
  return std::nullopt;
}

// What an argument names, whether or not it is there: when it is, the item and the folder that holds it
// (where an interpreter looks for the script's modules); when it is not, the nearest folder above it that is,
// since whoever may add to that folder may put it there. `trustedFolders` holds the folders found trusted so
// far: most words of a command that name nothing share the start folder as the nearest one.
std::optional<Untrusted> checkNamed(FileSystem& fs, const std::string& path, std::uint32_t user,
                                    std::set<std::string>& trustedFolders) {
  if (fs.stat(path)) return checkPresent(fs, path, user, 2);
  std::string holder = path;
  do {
    while (holder.size() > 1 && holder.back() == '/') holder.pop_back();
    const std::size_t slash = holder.rfind('/');
    holder = slash == 0 || slash == std::string::npos ? "/" : holder.substr(0, slash);
  } while (holder != "/" && !trustedFolders.contains(holder) && !fs.stat(holder));
  if (trustedFolders.contains(holder)) return std::nullopt;
  std::optional<Untrusted> problem = checkPresent(fs, holder, user, 1);
  if (!problem) trustedFolders.insert(std::move(holder));
  return problem;
}

}  // namespace

std::string LearnedLaunches::startFolder(FileSystem& fs, const LaunchCommand& command) {
  if (!command.workingFolder.empty() && command.workingFolder.front() == '/') {
    const std::optional<std::string> real = fs.realPath(command.workingFolder);
    const std::optional<FileStat> st = real ? fs.stat(*real) : std::nullopt;
    if (st && st->type == FileStat::Type::directory) return command.workingFolder;
  }
  const std::string home = home::folder();
  return home.empty() ? "/" : home;
}

std::optional<LearnedLaunches::Untrusted> LearnedLaunches::whyNeverStarted(const LaunchCommand& command) {
  if (std::optional<Untrusted> problem = processFilesProblem(command.executable)) return problem;
  if (!command.workingFolder.empty()) {
    if (std::optional<Untrusted> problem = processFilesProblem(command.workingFolder)) return problem;
  }
  const std::string base = absoluteOrEmpty(command.workingFolder) ? command.workingFolder : std::string();
  for (const std::string& named : namedPaths(command, base)) {
    if (std::optional<Untrusted> problem = processFilesProblem(named)) return problem;
  }
  return std::nullopt;
}

std::optional<LearnedLaunches::Untrusted> LearnedLaunches::whyUntrusted(FileSystem& fs, const LaunchCommand& command,
                                                                        std::uint32_t user) {
  if (std::optional<Untrusted> problem = whyNeverStarted(command)) return problem;
  if (std::optional<Untrusted> problem = checkPresent(fs, command.executable, user, 1)) return problem;
  // The folder it starts in is where its relative arguments lead and where Python looks for a module (-m)
  // first.
  const std::string folder = startFolder(fs, command);
  if (std::optional<Untrusted> problem = processFilesProblem(folder)) return problem;
  if (std::optional<Untrusted> problem = checkPresent(fs, folder, user, 1)) return problem;
  std::set<std::string> trustedFolders{folder};
  std::set<std::string> checked;
  for (std::string& named : namedPaths(command, folder)) {
    if (!checked.insert(named).second) continue;
    if (std::optional<Untrusted> problem = processFilesProblem(named)) return problem;
    if (std::optional<Untrusted> problem = checkNamed(fs, named, user, trustedFolders)) return problem;
  }
  return std::nullopt;
}

bool LearnedLaunches::isKeepable(const LaunchCommand& c) {
  if (c.executable.size() < 2 || c.executable.front() != '/' || !boundedText(c.executable)) return false;
  if (c.arguments.empty() || c.arguments.size() > maxArguments) return false;
  if (!absoluteOrEmpty(c.workingFolder) || !boundedText(c.workingFolder)) return false;
  std::size_t total = c.executable.size() + c.workingFolder.size();
  for (const std::string& a : c.arguments) {
    if (!boundedText(a)) return false;
    total += a.size();
  }
  return total <= maxCommandBytes;
}

bool LearnedLaunches::isKeepableID(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string LearnedLaunches::encode(const Contents& contents) {
  json::Writer w;
  w.beginObject();
  w.key("applications");
  w.beginObject();
  for (const auto& [id, learned] : contents.applications) {
    w.key(id);
    w.beginObject();
    w.member("arguments", learned.command.arguments);
    w.member("executable", learned.command.executable);
    w.member("learnedAt", learned.learnedAt);
    w.member("workingFolder", learned.command.workingFolder);
    w.endObject();
  }
  w.endObject();
  w.member("machineID", contents.machineID);
  w.member("version", version);
  w.endObject();
  return w.take();
}

std::optional<LearnedLaunches::Contents> LearnedLaunches::decode(std::string_view bytes) {
  if (bytes.size() > maxFileBytes) return std::nullopt;
  try {
    const json::Document document(bytes);
    const json::Value root = document.root();
    requireMembers(root, {"applications", "machineID", "version"});
    if (root.at("version").integer() != version) return std::nullopt;
    Contents out;
    out.machineID = std::string(root.at("machineID").string());
    std::size_t count = 0;
    bool keepable = true;
    root.at("applications").forEachMember([&](std::string_view id, json::Value v) {
      if (++count > maxApplications || !isKeepableID(id)) keepable = false;
      if (!keepable) return;
      Learned learned;
      learned.command = decodeCommand(v, learned.learnedAt);
      out.applications.emplace(std::string(id), std::move(learned));
    });
    if (!keepable) return std::nullopt;
    return out;
  } catch (const json::DecodeError&) {
    return std::nullopt;
  }
}

LearnedLaunches::LearnedLaunches(std::string path, std::string machineID, FileSystem& fs, Clock clock)
    : path_(std::move(path)), machineID_(std::move(machineID)), fs_(fs), clock_(std::move(clock)) {
  contents_.machineID = machineID_;
}

std::string LearnedLaunches::temporaryStem() {
  return std::string(fileName.substr(0, fileName.find('.')));
}

void LearnedLaunches::load() {
  if (loaded_) return;
  loaded_ = true;
  removeStaleTemporaries(fs_, path::folder(path_), temporaryStem());
  // Only a regular file of this user that nobody else may write (a link is not followed).
  const std::optional<FileStat> stat = fs_.stat(path_);
  if (!stat || stat->type != FileStat::Type::regular || stat->owner != ::geteuid() || (stat->permissions & 022) != 0) {
    return;
  }
  std::optional<Contents> read;
  try {
    read = decode(fs_.readFile(path_, maxFileBytes));
  } catch (const FileError&) {
    return;
  }
  // Another computer's file (a copied home folder, a shared folder) tells nothing about this one.
  if (!read || !text::equal(read->machineID, machineID_)) return;
  contents_ = std::move(*read);
  readFile_ = true;
}

void LearnedLaunches::changeMachineID(std::string machineID) {
  if (text::equal(machineID, machineID_)) return;
  load();
  machineID_ = std::move(machineID);
  contents_.machineID = machineID_;
  if (!readFile_) {
    loaded_ = false;
    load();
  }
}

std::optional<LaunchCommand> LearnedLaunches::command(const std::string& id) {
  load();
  auto it = contents_.applications.find(id);
  if (it == contents_.applications.end()) return std::nullopt;
  return it->second.command;
}

bool LearnedLaunches::learn(const std::string& id, const LaunchCommand& command) {
  if (!isKeepableID(id) || !isKeepable(command) || whyNeverStarted(command)) return false;
  load();
  if (auto it = contents_.applications.find(id); it != contents_.applications.end() && it->second.command == command) {
    return false;
  }
  Contents next = contents_;
  next.machineID = machineID_;
  next.applications[id] = Learned{command, clock_()};
  // Over the bound, the applications learned longest ago give way.
  while (next.applications.size() > maxApplications) {
    auto oldest = next.applications.begin();
    for (auto it = next.applications.begin(); it != next.applications.end(); ++it) {
      if (it->second.learnedAt < oldest->second.learnedAt) oldest = it;
    }
    next.applications.erase(oldest);
  }
  const std::string folder = path::folder(path_);
  fs_.createDirectories(folder);
  // A folder that could not be flushed after the rename still holds the new file.
  (void)replaceAtomically(fs_, path_, path::join(folder, temporaryName(temporaryStem())), encode(next));
  contents_ = std::move(next);
  return true;
}

}  // namespace tarnhold
