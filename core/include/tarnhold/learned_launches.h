#pragma once
// How to start again the applications that have no desktop entry (a clock or a script started from a
// terminal), learned from their running processes on this computer: the program's file and arguments and the
// folder it ran in. They live in a small file of this computer beside the layouts file, never in the layouts
// file, an export or a sync document.
//
// Whatever is in that file may be started, so it is read as data that must not be able to do harm: it counts
// only when it is a regular file of this user that no one else may write, written by this computer (its
// machine identifier), strictly in the form below and within the bounds below; anything else is as if there
// were no file, and the next learned command replaces it. Commands are started as argument vectors, never
// through a shell.
//
//   { "applications" : { "<id>" : { "arguments" : [ "xclock", "-digital" ], "executable" : "/usr/bin/xclock",
//     "learnedAt" : "2025-01-01T00:00:00Z", "workingFolder" : "/home/me" } }, "machineID" : "...", "version" : 1 }

#include "tarnhold/date.h"
#include "tarnhold/file_system.h"
#include "tarnhold/text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold {

// How to start a program: the file it runs (an absolute path), its arguments (the first being the name it was
// started under) and the folder it runs in (absolute; empty for the home folder).
struct LaunchCommand {
  std::string executable;
  std::vector<std::string> arguments;
  std::string workingFolder;
  friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// The module Python runs ("-m NAME" or "-mNAME" among the options before any script) when `executable` is a
// Python interpreter; nullopt for anything else, a script or "-c" included, and for a name that is no dotted
// module name.
std::optional<std::string> pythonModule(const std::string& executable, const std::vector<std::string>& arguments);

class LearnedLaunches {
 public:
  using Clock = std::function<Date()>;

  static constexpr std::string_view fileName = "learned-launches.json";
  static constexpr std::int64_t version = 1;
  // Bounds: applications kept (the longest unseen go first), arguments of one command, bytes of one path or
  // argument, bytes of one whole command, bytes of the file.
  static constexpr std::size_t maxApplications = 200;
  static constexpr std::size_t maxArguments = 128;
  static constexpr std::size_t maxTextBytes = 4096;
  static constexpr std::size_t maxCommandBytes = 16384;
  static constexpr std::size_t maxFileBytes = std::size_t{4} << 20;

  struct Learned {
    LaunchCommand command;
    Date learnedAt{};
    friend bool operator==(const Learned&, const Learned&) = default;
  };
  struct Contents {
    std::string machineID;
    std::map<std::string, Learned, text::Less> applications;
    friend bool operator==(const Contents&, const Contents&) = default;
  };

  // Whether the file would keep this command: an absolute executable, one to maxArguments arguments, an
  // absolute or empty working folder, every text UTF-8 without a NUL byte and within maxTextBytes, and
  // maxCommandBytes in all.
  static bool isKeepable(const LaunchCommand& command);
  // Whether `id` can name an application here: 1 to 255 bytes, no control character.
  static bool isKeepableID(std::string_view id);

  // What makes a command unsafe to start: the file at `path` (or a folder or link on the way to it) and why.
  struct Untrusted {
    std::string path;
    std::string reason;
  };
  // Why starting `command` could run code that someone other than `user` (or root) put there; nullopt when it
  // cannot. The rule covers everything the command may touch: its executable; every path its arguments may
  // name (pathsInArgument; a relative one in the folder it starts in), whether or not anything is there now;
  // the folder it starts in (startFolder), where Python looks for a module; and the folder that holds each
  // such path, where an interpreter looks for its script's modules. Each of them that is there must be a file
  // or folder (a pipe, socket or device is refused, but for root's null, zero, full, random and urandom
  // devices in /dev) owned by `user` or root that no one else may write, and so must every folder above it,
  // except that a folder of root's with the sticky bit (such as /tmp) may stand further up the way; what is
  // named but not there needs such a folder no one else may add to as the nearest one above it. A link on the
  // way must be owned by `user` or root, and where it leads is held to the same rules. Nothing may lie under
  // /proc or /dev/fd (whyNeverStarted).
  static std::optional<Untrusted> whyUntrusted(FileSystem& fs, const LaunchCommand& command, std::uint32_t user);
  // The part of that rule that no file can change: the executable, the working folder or a path an argument
  // names lies under /proc or /dev/fd, a process's own files and descriptors. Such a command is never learned.
  static std::optional<Untrusted> whyNeverStarted(const LaunchCommand& command);
  // Every path one argument may name to the program that reads it, as written (relative ones are relative to
  // the folder it starts in): the word itself (after "--" even one like an option names a file); what follows
  // each "=" ("--config=rc", "if=/p"); a value glued to short options ("-f/p", "-xfrc": from each place after
  // one or more option letters, up to the first character that is no letter or digit); the file after "@" (a
  // file of further arguments); each part of a ":"-separated list (a class or library path); the local file of
  // a "file:" address (its host not read, percent-decoded, read with and without what follows "?"); and for
  // "~" or "~/..." the home folder too. A path may name nothing that is there.
  static std::vector<std::string> pathsInArgument(std::string_view argument);
  // The folder `command` starts in: its working folder while that is a folder, else the home folder (else "/").
  static std::string startFolder(FileSystem& fs, const LaunchCommand& command);

  // The file's bytes.
  static std::string encode(const Contents& contents);
  // The contents, or nullopt for anything that is not exactly this form within these bounds.
  static std::optional<Contents> decode(std::string_view bytes);

  // `path` is the file; `machineID` this computer's identifier.
  LearnedLaunches(std::string path, std::string machineID, FileSystem& fs, Clock clock);

  // The command learned for the application, read from the file the first time.
  std::optional<LaunchCommand> command(const std::string& id);
  // Keeps `command` as the way to start `id`, and saves the file when that changed something. A command that
  // is not keepable, or that whyNeverStarted refuses, is left out. Throws FileError when the save fails (the
  // file then stays as it was). Answers whether the file was written.
  bool learn(const std::string& id, const LaunchCommand& command);

  // This computer goes by `machineID` from now on (sync settled on another identifier). What was learned under
  // the identifier it went by until now stays learned, and the file is written under the new one next time; a
  // file this computer wrote under `machineID` before is read when nothing was learned under the old one.
  void changeMachineID(std::string machineID);

  const std::string& path() const { return path_; }

 private:
  void load();
  static std::string temporaryStem();

  std::string path_;
  std::string machineID_;
  FileSystem& fs_;
  Clock clock_;
  bool loaded_ = false;
  bool readFile_ = false;  // the load took the file's contents
  Contents contents_;
};

}  // namespace tarnhold
