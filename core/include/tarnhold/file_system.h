#pragma once
// The core's one seam to the file system. The layout store and the sync code reach files only through it,
// so tests can inject faults (a write that fails half-way, a rename that fails, a folder that cannot be
// made) that permission bits cannot fake when the tests run as root.

#include "tarnhold/date.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold {

// A failed file operation: errno, the path and a description for the user.
class FileError : public std::runtime_error {
 public:
  FileError(std::string operation, std::string path, int code);
  FileError(std::string operation, std::string path, std::string reason);
  const std::string& path() const { return path_; }
  int code() const { return code_; }

 private:
  std::string path_;
  int code_ = 0;
};

struct FileStat {
  enum class Type { regular, directory, other };
  Type type = Type::other;
  std::uint64_t size = 0;
  Date modified{};
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  std::uint64_t inode = 0;        // a file replaced by a rename has a new one
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The item at `path` itself (a symbolic link is not followed); nullopt when there is none.
  virtual std::optional<FileStat> stat(const std::string& path);
  bool exists(const std::string& path) { return stat(path).has_value(); }

  // The absolute path of the item `path` leads to, every symbolic link followed; nullopt when nothing is
  // there (a dangling link included).
  virtual std::optional<std::string> realPath(const std::string& path);

  // Names of the entries of a folder ("." and ".." left out), in no particular order.
  virtual std::vector<std::string> list(const std::string& folder);

  // Reads a whole regular file. Anything else (a folder, a pipe, a device) and a file over `maxBytes` is
  // refused with a FileError; opening never blocks.
  virtual std::string readFile(const std::string& path, std::size_t maxBytes);

  // Creates or truncates `path`, writes `bytes` and flushes them to the disk before returning.
  virtual void writeFile(const std::string& path, std::string_view bytes);

  // Renames in one step, replacing an item at `to`.
  virtual void move(const std::string& from, const std::string& to);

  // Copies a regular file's bytes to a new file at `to` (replacing one there) and flushes them.
  virtual void copy(const std::string& from, const std::string& to);

  virtual void remove(const std::string& path);

  // Creates the folder and every missing parent; an existing folder is fine.
  virtual void createDirectories(const std::string& path);

  // Flushes a folder's entries (a rename inside it) to the disk.
  virtual void syncFolder(const std::string& folder);
};

// The process's real file system.
FileSystem& realFileSystem();

namespace path {
std::string folder(const std::string& p);    // everything before the last "/" ("." when there is none)
std::string fileName(const std::string& p);  // the last component
std::string join(const std::string& folder, const std::string& name);
}  // namespace path

// Replaces `target` durably: writes `bytes` to `temporary` (which must be in the same folder), flushes it,
// renames it over `target` and flushes the folder. The target is never left half-written.
void replaceAtomically(FileSystem& fs, const std::string& target, const std::string& temporary, std::string_view bytes);

}  // namespace tarnhold
