#include "tarnhold/learned_launches.h"

#include "tarnhold/home_folder.h"
#include "tarnhold/json.h"

#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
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

// Whether others could change what lies at `st`: its owner (someone else), or its write bits for group or
// others. A folder of root's with the sticky bit lets others add entries but not replace anyone's, so it may
// stand on the way to a file. A link's own bits mean nothing.
std::optional<std::string> itemProblem(const FileStat& st, std::uint32_t user, bool stickyFolderAllowed) {
  if (!ownedByUserOrRoot(st, user)) return "is owned by another user";
  if (st.type == FileStat::Type::other) return std::nullopt;
  if ((st.permissions & 022) == 0) return std::nullopt;
  if (st.type == FileStat::Type::directory && stickyFolderAllowed && st.owner == 0 && (st.permissions & 01000) != 0) {
    return std::nullopt;
  }
  return "may be written by others";
}

// Checks every item from the root folder down to `path` (absolute) as written, then, when a link on the way
// leads elsewhere, every item down to where it leads. `stickyLast`: whether the last item may be a sticky
// folder of root's.
std::optional<LearnedLaunches::Untrusted> checkPath(FileSystem& fs, const std::string& path, std::uint32_t user,
                                                    bool stickyLast) {
  auto walk = [&](const std::string& p) -> std::optional<LearnedLaunches::Untrusted> {
    // "/", then "/a", "/a/b" and so on.
    std::vector<std::string> items{"/"};
    for (std::size_t at = 1; at <= p.size(); ++at) {
      if ((at == p.size() || p[at] == '/') && p[at - 1] != '/') items.push_back(p.substr(0, at));
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      const bool last = k + 1 == items.size();
      const std::optional<FileStat> st = fs.stat(items[k]);
      if (!st) return LearnedLaunches::Untrusted{items[k], "is missing"};
      if (std::optional<std::string> problem = itemProblem(*st, user, !last || stickyLast)) {
        return LearnedLaunches::Untrusted{items[k], std::move(*problem)};
      }
    }
    return std::nullopt;
  };
  if (path.empty() || path.front() != '/') return LearnedLaunches::Untrusted{path, "is not an absolute path"};
  if (std::optional<LearnedLaunches::Untrusted> problem = walk(path)) return problem;
  const std::optional<std::string> real = fs.realPath(path);
  if (!real) return LearnedLaunches::Untrusted{path, "leads nowhere"};
  if (*real != path) return walk(*real);
  return std::nullopt;
}

}  // namespace

std::optional<LearnedLaunches::Untrusted> LearnedLaunches::whyUntrusted(FileSystem& fs, const LaunchCommand& command,
                                                                        std::uint32_t user) {
  if (std::optional<Untrusted> problem = checkPath(fs, command.executable, user, false)) return problem;
  // Where it starts, and where its relative arguments lead: the folder it ran in, else the home folder.
  std::string base = command.workingFolder;
  if (base.empty() || base.front() != '/') base = home::folder();
  for (std::size_t i = 1; i < command.arguments.size(); ++i) {
    const std::string& argument = command.arguments[i];
    if (argument.empty() || argument.front() == '-') continue;
    if (argument.front() != '/' && base.empty()) continue;
    const std::string p = argument.front() == '/' ? argument : path::join(base, argument);
    // Only a file or folder can hold code to run; anything else among the arguments is no script.
    const std::optional<std::string> real = fs.realPath(p);
    if (!real) continue;
    const std::optional<FileStat> st = fs.stat(*real);
    if (!st || (st->type != FileStat::Type::regular && st->type != FileStat::Type::directory)) continue;
    if (std::optional<Untrusted> problem = checkPath(fs, p, user, true)) return problem;
  }
  // A module is looked up in the working folder first: anyone who may add files there chooses what runs.
  if (pythonModule(command.executable, command.arguments)) {
    if (base.empty()) return Untrusted{command.workingFolder, "is no folder to run a module in"};
    if (std::optional<Untrusted> problem = checkPath(fs, base, user, false)) return problem;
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
}

std::optional<LaunchCommand> LearnedLaunches::command(const std::string& id) {
  load();
  auto it = contents_.applications.find(id);
  if (it == contents_.applications.end()) return std::nullopt;
  return it->second.command;
}

bool LearnedLaunches::learn(const std::string& id, const LaunchCommand& command) {
  if (!isKeepableID(id) || !isKeepable(command)) return false;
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
