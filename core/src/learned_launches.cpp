#include "tarnhold/learned_launches.h"

#include "tarnhold/json.h"

#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tarnhold {

namespace {

bool boundedText(std::string_view s) {
  return s.size() <= LearnedLaunches::maxTextBytes && s.find('\0') == std::string_view::npos;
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

}  // namespace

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
