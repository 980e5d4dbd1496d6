/*
 * Tests for the store of learned launch commands, checked through its public calls. The first
 * group runs decode and encode on text alone: only the exact JSON form within its bounds is read,
 * and encoding reads back unchanged. The file fixture builds instances over the real file system
 * with a clock that returns `now`, and makes a second instance with make() to show what reached
 * the disk. The trust fixture builds real files, folders, pipes and sockets with chosen modes, and
 * runs whyUntrusted on commands that name them. Cases that change owners run only as root.
 */
#include "tarnhold/learned_launches.h"

#include "support/scoped_home.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace tarnhold {
namespace {

using testing::ScopedHome;
using testing::TempDir;

// The machine identifier the file fixture uses by default; a file read under any other identifier
// gives no commands, as the last check of AFileItCannotTrustIsAsIfThereWereNone shows.
const std::string kMachine = "THIS-MACHINE";

// A command the learn tests expect to be kept: an absolute executable, two arguments and an
// absolute working folder. It is the value compared after a fresh instance reads the file.
LaunchCommand clock() {
  return LaunchCommand{"/usr/bin/xclock", {"xclock", "-digital"}, "/home/me"};
}

// Reads the whole file as bytes, with no newline translation, so the tests can decode exactly what
// was written.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes through a temporary stream that closes at the end of the statement; a write that fails is
// not reported.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The file's text with one application, whose command's members are the usual ones with `member` set to the
// JSON `value` (added when it is not one of them).
std::string fileWith(const std::string& member, const std::string& value) {
  // A std::map keeps the members sorted by key, so they are emitted in key order; for example,
  // fileWith("shell", ...) places "shell" between "learnedAt" and "workingFolder".
  std::map<std::string, std::string> members{{"arguments", R"(["xclock"])"},
                                             {"executable", R"("/usr/bin/xclock")"},
                                             {"learnedAt", R"("2025-01-01T00:00:00Z")"},
                                             {"workingFolder", R"("")"}};
  // An empty `member` leaves the accepted form unchanged, which is the first decode case.
  if (!member.empty()) members[member] = value;
  std::string command;
  // The first member opens the object with "{", and later ones follow ", ". The closing brace is
  // the first "}" of the suffix on the next line; the second one closes "applications".
  for (const auto& [k, v] : members) command += (command.empty() ? "{" : ", ") + ("\"" + k + "\": " + v);
  return R"({"applications": {"xclock": )" + command + R"(}}, "machineID": "M", "version": 1})";
}

// The same text with the application's id replaced (JSON escapes allowed).
std::string withID(std::string text, const std::string& id) {
  // The first match is the application key, because "xclock" inside the arguments array is
  // followed by "]" and not by a colon. `id` is inserted raw, so "a\\nb" reaches the JSON as the
  // escape \n.
  const std::string from = "\"xclock\": ";
  return text.replace(text.find(from), from.size(), "\"" + id + "\": ");
}

// Each rejected case differs from the accepted form in one respect only, so each rejection shows
// which rule was broken.
TEST(LearnedLaunches, DecodesOnlyTheExactFormWithinItsBounds) {
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  std::string manyArguments = "[";
  // The loop runs maxArguments + 1 times (i = 0 to maxArguments), giving one argument more than
  // the bound.
  for (std::size_t i = 0; i <= LearnedLaunches::maxArguments; ++i) manyArguments += i == 0 ? "\"a\"" : ", \"a\"";
  manyArguments += "]";
  std::string manyApplications = R"({"applications": {)";
  // Builds maxApplications + 1 applications with distinct ids app0, app1, …, so only the count is
  // over the bound.
  for (std::size_t i = 0; i <= LearnedLaunches::maxApplications; ++i) {
    if (i > 0) manyApplications += ", ";
    manyApplications += "\"app" + std::to_string(i) +
                        R"(": {"arguments": ["a"], "executable": "/bin/a", "learnedAt": "2025-01-01T00:00:00Z", )"
                        R"("workingFolder": ""})";
  }
  manyApplications += R"(}, "machineID": "M", "version": 1})";
  // maxTextBytes + 1 copies of 'a' inside the quotes: one byte over the text bound.
  const std::string longArgument = "\"" + std::string(LearnedLaunches::maxTextBytes + 1, 'a') + "\"";

  const Case cases[] = {
      {"the form", fileWith("", ""), true},
      {"an unknown member of a command", fileWith("shell", "\"sh -c\""), false},
      {"a relative executable", fileWith("executable", "\"xclock\""), false},
      {"an empty argument list", fileWith("arguments", "[]"), false},
      {"an argument that is no string", fileWith("arguments", "[\"xclock\", 1]"), false},
      {"a NUL in an argument", fileWith("arguments", "[\"xclock\\u0000-e\"]"), false},
      {"an argument over the bound", fileWith("arguments", "[" + longArgument + "]"), false},
      {"too many arguments", fileWith("arguments", manyArguments), false},
      {"a relative working folder", fileWith("workingFolder", "\"tools\""), false},
      {"a date that is none", fileWith("learnedAt", "\"yesterday\""), false},
      {"too many applications", manyApplications, false},
      {"another version", R"({"applications": {}, "machineID": "M", "version": 2})", false},
      {"an unknown member at the top", R"({"applications": {}, "machineID": "M", "version": 1, "x": 1})", false},
      {"a missing member", R"({"applications": {}, "version": 1})", false},
      {"an id with a control character", withID(fileWith("", ""), "a\\nb"), false},
      {"an id of 256 bytes", withID(fileWith("", ""), std::string(256, 'a')), false},
      {"not JSON", "{\"applications\": ", false},
      {"no object", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether decode succeeds is checked. The text is cut to 300 characters so the long cases
    // stay readable in failure output.
    EXPECT_EQ(LearnedLaunches::decode(c.text).has_value(), c.decodes) << c.text.substr(0, 300);
  }
}

// The second application covers a dotted id with an underscore, a versioned interpreter, an
// argument with a space, an empty working folder and a date with no time of day.
TEST(LearnedLaunches, EncodingReadsBackAsItWas) {
  LearnedLaunches::Contents contents;
  contents.machineID = kMachine;
  contents.applications["xclock"] = {clock(), date::utc(2025, 3, 4, 5, 6, 7)};
  contents.applications["demo_app.py"] = {LaunchCommand{"/usr/bin/python3.11", {"python3", "demo app.py"}, ""},
                                          date::utc(2025, 1, 1)};
  const std::optional<LearnedLaunches::Contents> back = LearnedLaunches::decode(LearnedLaunches::encode(contents));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, contents);
}

// Every instance made here writes to one path under a fresh temporary folder, and the folders
// above that path are not created beforehand.
struct LearnedLaunchesFile : ::testing::Test {
  TempDir temp;
  std::string path = temp / "data/Tarnhold/learned-launches.json";
  // Read through the clock lambda at every call, so a test can move the time between learns, as
  // the eviction test does.
  Date now = date::utc(2025, 1, 1);
  LearnedLaunches make(const std::string& machine = kMachine) {
    // The lambda captures `this`, so an instance made here depends on the fixture staying alive.
    return LearnedLaunches(path, machine, realFileSystem(), [this] { return now; });
  }
};

// learn returns true when it wrote the file and false when nothing changed. command returns an
// empty optional for an unknown id.
TEST_F(LearnedLaunchesFile, LearnsOnceAndKeepsItForTheNextStart) {
  LearnedLaunches learned = make();
  EXPECT_FALSE(learned.command("xclock"));
  EXPECT_TRUE(learned.learn("xclock", clock()));
  EXPECT_FALSE(learned.learn("xclock", clock()));  // nothing changed: not written again
  // A fresh instance reads the file, which shows that the first learn wrote it.
  EXPECT_EQ(make().command("xclock"), clock());

  // A command seen later replaces it.
  LaunchCommand plain{"/usr/bin/xclock", {"xclock"}, ""};
  EXPECT_TRUE(learned.learn("xclock", plain));
  EXPECT_EQ(make().command("xclock"), plain);
  // Nothing is left behind in the folder but the file.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(temp / "data/Tarnhold"), std::filesystem::directory_iterator()),
      1);
}

// Each rejected command returns false and writes nothing; the check after the loop shows that no
// file was ever made.
TEST_F(LearnedLaunchesFile, CommandsItWouldNotKeepAreNotLearned) {
  LearnedLaunches learned = make();
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"xclock", {"xclock"}, ""}));
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"/usr/bin/xclock", {}, ""}));
  EXPECT_FALSE(learned.learn("", clock()));
  // Bytes that are not UTF-8 would be stored as U+FFFD, and the command started again with another argument.
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"/usr/bin/xclock", {"xclock", "caf\xE9.txt"}, ""}));
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"/usr/bin/xcl\xFFock", {"xclock"}, ""}));
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"/usr/bin/xclock", {"xclock"}, "/home/\xC3"}));
  // A process's own files and descriptors start nothing again: a script read from a descriptor, say.
  for (const LaunchCommand& own : {LaunchCommand{"/usr/bin/python3", {"python3", "/proc/self/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "-u", "/dev/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "fd/3"}, "/dev"},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "/dev/./fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "--file=/proc/1/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "-f/proc/self/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/python3", {"python3", "file:///dev/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/java", {"java", "@/dev/fd/3"}, ""},
                                   LaunchCommand{"/usr/bin/xclock", {"xclock"}, "/proc/self/cwd"},
                                   LaunchCommand{"/proc/self/exe", {"xclock"}, ""}}) {
    // The last argument and the working folder together tell the cases apart in failure output.
    SCOPED_TRACE(own.arguments.back() + " in " + own.workingFolder);
    EXPECT_FALSE(learned.learn("xclock", own));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // UTF-8 text is kept byte for byte.
  const LaunchCommand accented{"/usr/bin/xclock", {"xclock", "caf\xC3\xA9.txt"}, "/home/\xE2\x82\xAC"};
  EXPECT_TRUE(learned.learn("xclock", accented));
  EXPECT_EQ(make().command("xclock"), accented);
}

// The real file system, failing as a full disk does: the file is made, then nothing more can be written.
class FullDisk : public FileSystem {
 public:
  // Creates the target empty, so a file exists, then throws ENOSPC. Any file a failed learn leaves
  // behind is therefore its own leftover.
  void writeFile(const std::string& p, std::string_view) override {
    FileSystem::writeFile(p, "");
    throw FileError("write", p, ENOSPC);
  }
};

TEST_F(LearnedLaunchesFile, AWriteThatFailsLeavesNoTemporaryBehind) {
  const std::string folder = temp / "data/Tarnhold";
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
  };
  // A folder where the file belongs.
  std::filesystem::create_directories(path + "/in the way");
  LearnedLaunches blocked = make();
  EXPECT_THROW(blocked.learn("xclock", clock()), FileError);
  // Only the blocking folder is there, under the file's name, so the failed learn left no
  // temporary file of its own.
  EXPECT_EQ(names(), std::vector<std::string>{"learned-launches.json"});
  // Clears the blocker but keeps data/Tarnhold, so the full-disk half starts from an empty folder.
  std::filesystem::remove_all(path);

  // A full disk, again and again.
  FullDisk full;
  LearnedLaunches learned(path, kMachine, full, [this] { return now; });
  // Each attempt uses a different argument, so each is a change that must be written. An unchanged
  // command would return false without writing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(learned.learn("xclock", LaunchCommand{"/usr/bin/xclock", {"xclock", std::to_string(i)}, ""}),
                 FileError);
  }
  // After three failed writes the folder is empty: each file FullDisk created was removed.
  EXPECT_TRUE(names().empty());
}

TEST(LearnedLaunches, PythonRunningAModuleIsKnownByTheModule) {
  struct Case {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<std::string> module;
  };
  // The cases expect the module after "-m", or glued as "-mNAME", even after interpreter options
  // that take a value ("-W ignore", "-X dev"). No module is found after a script or "-c", for a
  // name that is not dotted identifiers, or for a program other than python.
  const Case cases[] = {
      {"/usr/bin/python3.11", {"python3", "-m", "tkinter"}, "tkinter"},
      {"/usr/bin/python3.11", {"python3", "-mtkinter"}, "tkinter"},
      {"/usr/bin/python3.11", {"python3", "-u", "-W", "ignore", "-m", "idlelib.idle", "-n"}, "idlelib.idle"},
      {"/usr/bin/python3", {"/usr/bin/python3", "-X", "dev", "-m", "http.server", "8000"}, "http.server"},
      {"/usr/bin/python3.11", {"python3", "demo.py", "-m", "tkinter"}, std::nullopt},  // a script's own option
      {"/usr/bin/python3.11", {"python3", "-c", "import tkinter", "-m", "x"}, std::nullopt},
      {"/usr/bin/python3.11", {"python3", "-m"}, std::nullopt},
      {"/usr/bin/python3.11", {"python3", "-m", "../evil"}, std::nullopt},
      {"/usr/bin/python3.11", {"python3", "-m", "a..b"}, std::nullopt},
      {"/usr/bin/python3.11", {"python3", "-m", "9lives"}, std::nullopt},
      {"/usr/bin/python3.11", {"python3", "-m", "pkg."}, std::nullopt},
      {"/usr/bin/gvim", {"gvim", "-m", "notes"}, std::nullopt},  // another program's -m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(pythonModule(c.executable, c.arguments), c.module);
  }
}

// Real files and folders with their modes set, under a private temporary folder (in /tmp, root's sticky
// folder). Owners other than this user can be made only as root.
struct LearnedLaunchTrust : ::testing::Test {
  TempDir temp;
  // The effective user, passed to whyUntrusted as the owner to trust.
  const std::uint32_t me = static_cast<std::uint32_t>(::geteuid());
  // The id given to files meant to be another user's; chown to it succeeds only as root.
  static constexpr std::uint32_t kNobody = 65534;

  void SetUp() override {
    // The temporary folder must itself be a trusted place for the cases to mean anything.
    const std::string probe = file("probe/app", 0755);
    // If even a plain 0755 program here is reported, every case would fail for that reason, so the
    // test is skipped rather than failed.
    if (LearnedLaunches::whyUntrusted(realFileSystem(), LaunchCommand{probe, {"app"}, ""}, me)) {
      GTEST_SKIP() << "the temporary folder " << temp.path() << " is not a trusted place here";
    }
  }

  // The folder and those above it in the temporary folder, made 0755 whatever the umask; then `mode`.
  std::string folder(const std::string& name, mode_t mode = 0755) {
    std::string p = temp.path();
    for (const auto& part : std::filesystem::path(name)) {
      p += "/" + part.string();
      // mkdir returns 0 only for a folder it created, so folders made earlier keep their modes;
      // chmod sets 0755 exactly, whatever the umask.
      if (::mkdir(p.c_str(), 0755) == 0) ::chmod(p.c_str(), 0755);
    }
    ::chmod(p.c_str(), mode);
    return p;
  }
  std::string file(const std::string& name, mode_t mode = 0755) {
    const std::string p = temp / name;
    // This resets the parent to 0755, so a case that opens a folder must call folder(…, mode)
    // after file(), as the cases do.
    folder(std::filesystem::path(name).parent_path().string());
    // Any content will do: the checks look only at the file's type, owner and mode.
    writeText(p, "#!/bin/sh\n");
    ::chmod(p.c_str(), mode);
    return p;
  }
  // A named pipe at `name`, in a folder of `folderMode`.
  std::string pipe(const std::string& name, mode_t folderMode = 0755) {
    const std::string p = temp / name;
    // `folderMode` applies only to the pipe's own parent folder.
    folder(std::filesystem::path(name).parent_path().string(), folderMode);
    if (::mkfifo(p.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << p;
    return p;
  }
  // A listening socket of this process at `name`, kept until the test ends.
  std::string socket(const std::string& name) {
    const std::string p = temp / name;
    folder(std::filesystem::path(name).parent_path().string());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path is reported as a failure, but the code still goes on with the
    // copy.
    if (p.size() >= sizeof address.sun_path) ADD_FAILURE() << "too long for a socket: " << p;
    // At most sizeof sun_path − 1 bytes are copied, so the zeroed last byte ends the name.
    p.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind creates the socket file at the path; the descriptor is kept open in `sockets` until
    // TearDown closes it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind " << p;
    sockets.push_back(fd);
    return p;
  }
  void TearDown() override {
    for (int fd : sockets) ::close(fd);
  }
  std::optional<LearnedLaunches::Untrusted> check(const LaunchCommand& c) {
    return LearnedLaunches::whyUntrusted(realFileSystem(), c, me);
  }
  std::vector<int> sockets;
};

TEST_F(LearnedLaunchTrust, OnlyFilesAndFoldersNoOneElseCanChangeAreStarted) {
  // Root's own sticky folders count as trusted, so a few expectations depend on whether the test
  // runs as root.
  const bool root = me == 0;
  const std::string python = file("bin/python3");
  const std::string app = file("bin/app");
  // Makes "myhome" the home folder, which the "~/" case expands.
  const ScopedHome home(folder("myhome"));
  struct Case {
    const char* name;
    std::function<LaunchCommand()> make;  // sets the files up
    // A path that starts with '/' is compared as it stands; any other path is taken relative to
    // the temporary folder.
    std::optional<std::string> path;      // what is not trusted (relative to the temporary folder), if anything
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a program in a private folder",
       [&] {
         return LaunchCommand{file("ok/app"), {"app"}, ""};
       },
       std::nullopt, ""},
      {"a program the group may write",
       [&] {
         return LaunchCommand{file("g/app", 0775), {"app"}, ""};
       },
       "g/app", "may be written by others"},
      {"a program anyone may write",
       [&] {
         return LaunchCommand{file("o/app", 0757), {"app"}, ""};
       },
       "o/app", "may be written by others"},
      {"a folder above it anyone may write",
       [&] {
         const std::string p = file("open/sub/app");
         // The open folder is two levels above the program, and it is the one reported, not the
         // program or its direct parent.
         folder("open", 0777);
         return LaunchCommand{p, {"app"}, ""};
       },
       "open", "may be written by others"},
      {"a sticky folder above it: trusted only when it is root's",
       [&] {
         const std::string p = file("sticky/app");
         folder("sticky", 01777);
         return LaunchCommand{p, {"app"}, ""};
       },
       root ? std::nullopt : std::optional<std::string>("sticky"), root ? "" : "may be written by others"},
      {"a missing program",
       [&] {
         // The report names "none", the first part of the path that does not exist, and not the
         // program below it.
         return LaunchCommand{temp / "none/app", {"app"}, ""};
       },
       "none", "is missing"},
      {"a link from a private folder to a program in an open one",
       [&] {
         const std::string target = file("open2/app");
         folder("open2", 0777);
         folder("links");
         // The link sits in a private folder, but the report names the target's folder, so the
         // link is followed to the target.
         std::filesystem::create_symlink(target, temp / "links/app");
         return LaunchCommand{temp / "links/app", {"app"}, ""};
       },
       "open2", "may be written by others"},
      {"the interpreter's script in a folder anyone may write",
       [&] {
         const std::string script = file("scripts/demo.py", 0644);
         folder("scripts", 0777);
         return LaunchCommand{python, {"python3", "-u", script}, ""};
       },
       "scripts", "may be written by others"},
      {"the script the group may write, relative to the working folder",
       [&] {
         file("work/demo.py", 0664);
         // A relative script is resolved against the working folder.
         return LaunchCommand{python, {"python3", "demo.py"}, temp / "work"};
       },
       "work/demo.py", "may be written by others"},
      {"a script and arguments that are no files",
       [&] {
         const std::string script = file("tools/demo.py", 0644);
         // Arguments that name no existing file pass, even paths such as missing.txt and
         // ~/notes/none.txt. The whole command is trusted, because the script and its folders are
         // private.
         return LaunchCommand{python,
                              {"python3", script, "-v", "+300+300", "missing.txt", "-digital", "--ratio=1/2",
                               "--url=https://example.com/a/b", "-n3", "@team", "~/notes/none.txt", "a:b"},
                              temp / "tools"};
       },
       std::nullopt, ""},
      {"a module run in a folder anyone may add to",
       [&] {
         // For a module, the working folder is checked, and an open one is reported.
         return LaunchCommand{python, {"python3", "-m", "tkinter"}, folder("drop", 0777)};
       },
       "drop", "may be written by others"},
      {"a module run in root's sticky folder",
       [&] {
         return LaunchCommand{python, {"python3", "-m", "tkinter"}, "/tmp"};
       },
       "/tmp", "may be written by others"},
      {"a module run in a private folder",
       [&] {
         return LaunchCommand{python, {"python3", "-m", "tkinter"}, folder("home")};
       },
       std::nullopt, ""},
      {"a program run in root's sticky folder, where its relative files lead",
       [&] {
         // The working folder is checked for a plain program too, and root's /tmp is reported.
         return LaunchCommand{file("plain/app"), {"app"}, "/tmp"};
       },
       "/tmp", "may be written by others"},
      // Whatever its other end writes is read as the script.
      {"a pipe where the script was",
       [&] {
         return LaunchCommand{python, {"python3", pipe("pipes/notetool.py")}, ""};
       },
       "pipes/notetool.py", "is a pipe"},
      {"a socket among the arguments",
       [&] {
         return LaunchCommand{python, {"python3", "-u", socket("sockets/s")}, ""};
       },
       "sockets/s", "is a socket"},
      {"a device among the arguments",
       [&] {
         // A device is reported by its path, without being opened.
         return LaunchCommand{python, {"python3", "/dev/tty"}, ""};
       },
       "/dev/tty", "is a device"},
      {"the devices that hold nothing to run",
       [&] {
         // These devices pass in each form shown: after an option, glued to "-i", through "." and
         // as a file URI.
         return LaunchCommand{
             app, {"app", "--log=/dev/null", "/dev/zero", "-i/dev/urandom", "/dev/./full", "file:///dev/random"}, ""};
       },
       std::nullopt, ""},
      {"a value glued to a short option, in a folder anyone may write",
       [&] {
         const std::string script = file("glued/evil.sh", 0644);
         folder("glued", 0777);
         return LaunchCommand{app, {"app", "-f" + script}, ""};
       },
       "glued", "may be written by others"},
      {"a relative value glued to short options, a file the group may write",
       [&] {
         file("work2/evil.conf", 0664);
         // After the clustered flags "-x" and "f", the rest, evil.conf, is read as a path relative
         // to the working folder.
         return LaunchCommand{app, {"app", "-xfevil.conf"}, temp / "work2"};
       },
       "work2/evil.conf", "may be written by others"},
      {"an option's relative value, a file anyone may write in the start folder",
       [&] {
         file("work3/evil.conf", 0666);
         return LaunchCommand{app, {"app", "--config=evil.conf"}, temp / "work3"};
       },
       "work3/evil.conf", "may be written by others"},
      {"a file address in a folder anyone may write, percent-encoded",
       [&] {
         file("uri dir/evil.sh", 0644);
         folder("uri dir", 0777);
         // The check must decode %20 to a space to find the open "uri dir" folder.
         return LaunchCommand{app, {"app", "file://" + temp.path() + "/uri%20dir/evil.sh"}, ""};
       },
       "uri dir", "may be written by others"},
      {"a file address of localhost, a file anyone may write",
       [&] {
         // An upper-case scheme and the host "localhost" are accepted as file addresses, and only
         // the path after the host is checked.
         return LaunchCommand{app, {"app", "--open=FILE://localhost" + file("urihost/evil.sh", 0666)}, ""};
       },
       "urihost/evil.sh", "may be written by others"},
      {"a file named like an option after \"--\", which anyone may write",
       [&] {
         file("work4/-evil.sh", 0666);
         // After "--", an argument that starts with "-" is taken as a file name.
         return LaunchCommand{app, {"app", "--", "-evil.sh"}, temp / "work4"};
       },
       "work4/-evil.sh", "may be written by others"},
      {"a file of further arguments anyone may write",
       [&] {
         return LaunchCommand{app, {"app", "@" + file("resp/args", 0666)}, ""};
       },
       "resp/args", "may be written by others"},
      {"a value after a name without dashes, a file anyone may write",
       [&] {
         return LaunchCommand{app, {"app", "if=" + file("named/in.img", 0666)}, ""};
       },
       "named/in.img", "may be written by others"},
      {"a class path, one part in a folder anyone may write",
       [&] {
         file("lib/app.jar", 0644);
         const std::string plugin = file("plugins/evil.jar", 0644);
         folder("plugins", 0777);
         // The class path is split at ':'. lib/app.jar is relative to the working folder and
         // passes, while the plugin's open folder is reported.
         return LaunchCommand{app, {"java", "-cp", "lib/app.jar:" + plugin, "Main"}, temp.path()};
       },
       "plugins", "may be written by others"},
      {"a path in the home folder the program expands, a file anyone may write",
       [&] {
         file("myhome/.evilrc", 0666);
         return LaunchCommand{app, {"app", "--rc=~/.evilrc"}, ""};
       },
       "myhome/.evilrc", "may be written by others"},
      // Python looks for the script's modules beside it first: another user's tkinter.py there runs.
      {"a script in a sticky folder others may add to",
       [&] {
         const std::string script = file("dropbox/notetool.py", 0644);
         // Unlike the sticky folder above a program, this is expected to be reported even as root,
         // because the script's own folder is flagged.
         folder("dropbox", 01777);
         return LaunchCommand{python, {"python3", script}, ""};
       },
       "dropbox", "may be written by others"},
      {"a missing script in a sticky folder others may add to",
       [&] {
         folder("emptied", 01777);
         // For a missing script, the nearest existing folder, the sticky one, is what is reported.
         return LaunchCommand{python, {"python3", temp / "emptied/notetool.py"}, ""};
       },
       "emptied", "may be written by others"},
      {"a missing script below a missing folder in a sticky one",
       [&] {
         folder("emptied2", 01777);
         return LaunchCommand{python, {"python3", temp / "emptied2/tools/notetool.py"}, ""};
       },
       "emptied2", "may be written by others"},
      {"a missing script in a private folder: only this user can put it there",
       [&] {
         // Nothing is missing but the script, and its folder is private, so nothing is reported.
         return LaunchCommand{python, {"python3", folder("mine") + "/notetool.py"}, ""};
       },
       std::nullopt, ""},
      {"an option's value naming a path in a folder anyone may write",
       [&] {
         return LaunchCommand{python, {"python3", "--config=" + folder("open3", 0777) + "/rc.py"}, ""};
       },
       "open3", "may be written by others"},
      {"a descriptor of the process",
       [&] {
         return LaunchCommand{python, {"python3", "/proc/self/fd/3"}, ""};
       },
       "/proc/self/fd/3", "is under /proc"},
      {"a descriptor of the process, through /dev/fd",
       [&] {
         return LaunchCommand{python, {"python3", "/dev/fd/3"}, ""};
       },
       "/dev/fd/3", "is under /dev/fd"},
      {"a link to a file under /proc",
       [&] {
         folder("proclink");
         std::filesystem::create_symlink("/proc/self/status", temp / "proclink/status");
         return LaunchCommand{python, {"python3", temp / "proclink/status"}, ""};
       },
       "/proc/" + std::to_string(::getpid()) + "/status", "is under /proc"},
  };
  // Each of these needs chown, which fails unless run as root; its result is ignored, and the list
  // is used only when root.
  std::vector<Case> ownedCases = {
      {"a program of another user",
       [&] {
         const std::string p = file("theirs/app");
         (void)::chown(p.c_str(), kNobody, kNobody);
         return LaunchCommand{p, {"app"}, ""};
       },
       "theirs/app", "is owned by another user"},
      {"a folder above it of another user",
       [&] {
         const std::string p = file("theirfolder/app");
         (void)::chown((temp / "theirfolder").c_str(), kNobody, kNobody);
         return LaunchCommand{p, {"app"}, ""};
       },
       "theirfolder", "is owned by another user"},
      {"a sticky folder of another user",
       [&] {
         const std::string p = file("theirsticky/app");
         folder("theirsticky", 01777);
         (void)::chown((temp / "theirsticky").c_str(), kNobody, kNobody);
         return LaunchCommand{p, {"app"}, ""};
       },
       "theirsticky", "is owned by another user"},
      {"a link of another user's to a private program",
       [&] {
         const std::string target = file("mine/app");
         folder("theirlink");
         std::filesystem::create_symlink(target, temp / "theirlink/app");
         (void)::lchown((temp / "theirlink/app").c_str(), kNobody, kNobody);
         return LaunchCommand{temp / "theirlink/app", {"app"}, ""};
       },
       "theirlink/app", "is owned by another user"},
      {"the script of another user",
       [&] {
         const std::string script = file("shared/demo.py", 0644);
         (void)::chown(script.c_str(), kNobody, kNobody);
         return LaunchCommand{python, {"python3", script}, ""};
       },
       "shared/demo.py", "is owned by another user"},
      {"another user's pipe where the script was, in root's sticky folder",
       [&] {
         const std::string p = pipe("sticky4/notetool.py", 01777);
         (void)::chown(p.c_str(), kNobody, kNobody);
         return LaunchCommand{python, {"python3", p}, ""};
       },
       "sticky4", "may be written by others"},
      {"another user's pipe where the script was, in a private folder",
       [&] {
         const std::string p = pipe("pipes2/notetool.py");
         (void)::chown(p.c_str(), kNobody, kNobody);
         return LaunchCommand{python, {"python3", p}, ""};
       },
       "pipes2/notetool.py", "is owned by another user"},
  };
  // As root, the owner cases run first and the general ones after them; otherwise only the general
  // cases run.
  if (root) {
    ownedCases.insert(ownedCases.end(), cases.begin(), cases.end());
  } else {
    std::cout << "not root: the cases of files of other users are left out\n";
    ownedCases = cases;
  }
  for (const Case& c : ownedCases) {
    SCOPED_TRACE(c.name);
    const std::optional<LearnedLaunches::Untrusted> got = check(c.make());
    if (!c.path) {
      // The message is built only on failure, when `got` has a value, so dereferencing it there is
      // sound.
      EXPECT_FALSE(got) << got->path << " " << got->reason;
      continue;
    }
    if (!got) {
      ADD_FAILURE() << "trusted";
      continue;
    }
    // Relative expectations are joined to the temporary folder before comparing.
    EXPECT_EQ(got->path, c.path->front() == '/' ? *c.path : temp / *c.path);
    EXPECT_EQ(got->reason, c.reason);
  }
}

TEST_F(LearnedLaunchesFile, AFileItCannotTrustIsAsIfThereWereNone) {
  struct Case {
    const char* name;
    std::function<void(const std::string& text)> place;
    bool trusted;
  };
  const Case cases[] = {
      {"this computer's file", [&](const std::string& t) { writeText(path, t); }, true},
      {"writable by others",
       [&](const std::string& t) {
         writeText(path, t);
         ::chmod(path.c_str(), 0666);
       },
       false},
      {"writable by the group",
       [&](const std::string& t) {
         writeText(path, t);
         ::chmod(path.c_str(), 0620);
       },
       false},
      {"a link to a file",
       [&](const std::string& t) {
         writeText(temp / "elsewhere.json", t);
         std::filesystem::create_symlink(temp / "elsewhere.json", path);
       },
       false},
  };
  LearnedLaunches::Contents contents;
  contents.machineID = kMachine;
  contents.applications["xclock"] = {clock(), now};
  // Each case writes the same valid encoding. Only how it is placed differs, so a missing command
  // comes from trust alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the data folder or the link target, so no case sees the one before
    // it.
    std::filesystem::remove_all(temp / "data");
    std::filesystem::remove(temp / "elsewhere.json");
    std::filesystem::create_directories(temp / "data/Tarnhold");
    c.place(LearnedLaunches::encode(contents));
    EXPECT_EQ(make().command("xclock").has_value(), c.trusted);
  }
  // Another computer's file.
  EXPECT_FALSE(make("OTHER-MACHINE").command("xclock"));
}

// Sync may settle on another identifier for this computer while it runs: what it learned stays learned either way.
TEST_F(LearnedLaunchesFile, WhatWasLearnedStaysLearnedWhenThisComputerTakesAnotherIdentifier) {
  // A new identifier: the file written under the old one is kept, and written under the new one next time.
  {
    LearnedLaunches before = make("OLD");
    ASSERT_TRUE(before.learn("xclock", clock()));
  }
  // A fresh instance under the old identifier, which reads the file written just before.
  LearnedLaunches learned = make("OLD");
  learned.changeMachineID("NEW");
  EXPECT_EQ(learned.command("xclock"), clock());
  LaunchCommand plain{"/usr/bin/xclock", {"xclock"}, ""};
  ASSERT_TRUE(learned.learn("xlogo", plain));
  // Learning under NEW rewrote the file with the entry read under OLD, so both reach an instance
  // made with NEW.
  EXPECT_EQ(make("NEW").command("xclock"), clock());
  EXPECT_EQ(make("NEW").command("xlogo"), plain);

  // Started under an identifier given from elsewhere (a copied preference), then back to the one this computer
  // wrote its file under: that file is read.
  LearnedLaunches copied = make("COPIED");
  // The file was written under NEW, so an instance under COPIED reads nothing.
  EXPECT_FALSE(copied.command("xclock"));
  copied.changeMachineID("NEW");
  // After the change to NEW, that file is read.
  EXPECT_EQ(copied.command("xlogo"), plain);
}

TEST_F(LearnedLaunchesFile, AnUntrustedFileIsReplacedByTheNextLearnedCommand) {
  std::filesystem::create_directories(temp / "data/Tarnhold");
  writeText(path, "{ not json");
  LearnedLaunches learned = make();
  // An undecodable file reads as empty, and the next learn below replaces it.
  EXPECT_FALSE(learned.command("xclock"));
  EXPECT_TRUE(learned.learn("xclock", clock()));
  EXPECT_EQ(make().command("xclock"), clock());
}

TEST_F(LearnedLaunchesFile, OverTheBoundTheLongestUnseenGoesFirst) {
  LearnedLaunches learned = make();
  for (std::size_t i = 0; i < LearnedLaunches::maxApplications; ++i) {
    // Each app is learned an hour later than the one before, so app0 is the longest unseen.
    now = date::utc(2025, 1, 1) + std::chrono::hours(static_cast<int>(i));
    ASSERT_TRUE(learned.learn("app" + std::to_string(i), clock()));
  }
  now += std::chrono::hours(1);
  // One more than the bound. The test expects app0, the oldest, to be dropped and the file to keep
  // exactly maxApplications entries.
  ASSERT_TRUE(learned.learn("newest", clock()));
  LearnedLaunches again = make();
  EXPECT_FALSE(again.command("app0"));
  EXPECT_TRUE(again.command("app1"));
  EXPECT_TRUE(again.command("newest"));
  const std::optional<LearnedLaunches::Contents> contents = LearnedLaunches::decode(readText(path));
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->applications.size(), LearnedLaunches::maxApplications);
}

}  // namespace
}  // namespace tarnhold
