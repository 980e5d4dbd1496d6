#pragma once
// Checks on what a group opens and launches. Groups arrive from imported files and from other machines, so
// their values are outside input: opening a document is the job, running a program is not.

#include "tarnhold/file_system.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::app::ResourceCheck {

// An application identifier that may be looked up as a desktop entry: letters, digits, ".", "_" and "-"
// only, at most 255 bytes, not starting with "-" or ".", and no "..". Anything else would reach a path or
// an argument vector in a form nobody meant.
bool isLaunchableApplicationID(std::string_view bundleID);

// The local path of a "file:" address ("file:///a%20b", "file://localhost/a", "file:/a"), percent-decoded;
// nullopt for another scheme, another host, or a path that is not absolute or holds a NUL byte.
std::optional<std::string> fileURLPath(std::string_view address);

struct FileVerdict {
  enum class Kind {
    openable,  // a document or folder; open `resolvedPath`
    missing,   // nothing there, or not an absolute path
    program,   // could run code: an execute bit, a launcher's name, or a content type that runs code
  };
  Kind kind = Kind::missing;
  std::string resolvedPath;  // every link followed; set for openable
  std::string contentType;   // for openable: the type it opens as ("inode/directory" for a folder)
  std::string why;           // for a program: the content type, or what else made it one
};

// What opening `path` would do. Links are followed; the name of the path and of its target both count for
// the launcher test and the content type, which is guessed from the name and the file's first bytes as the
// desktop's opener guesses it. An openable file is opened in the application of the type guessed for its
// target, never typed again. A path that does not start with "/" (so never one starting with "-") is
// missing.
FileVerdict checkFile(FileSystem& fs, const std::string& path);

}  // namespace tarnhold::app::ResourceCheck
