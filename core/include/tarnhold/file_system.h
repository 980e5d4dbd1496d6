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
  // A link is the link itself (stat does not follow it); a device is a character or block device.
  enum class Type { regular, directory, link, pipe, socket, device, other };
  Type type = Type::other;
  std::uint64_t size = 0;
  Date modified{};
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  std::uint64_t inode = 0;        // a file replaced by a rename has a new one
  std::uint32_t owner = 0;        // the owning user's id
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

  // Spare room readFile leaves past the end of the bytes it answers (capacity() - size()), so that a
  // reader that looks a little past the end (the JSON reader) can read them where they lie.
  static constexpr std::size_t readPadding = 64;

  // Reads a whole regular file. Anything else (a folder, a pipe, a device) and a file over `maxBytes` is
  // refused with a FileError; opening never blocks.
  virtual std::string readFile(const std::string& path, std::size_t maxBytes);

  // Reads at most `maxBytes` from the start of a regular file, however large it is. Anything else is refused
  // with a FileError; opening never blocks.
  virtual std::string readHead(const std::string& path, std::size_t maxBytes);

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

// A size for people: mebibytes with at most one decimal, rounded up so a size over a limit never reads as
// the limit ("64 MB", "65.5 MB").
std::string formatMegabytes(std::uint64_t bytes);

namespace path {
std::string folder(const std::string& p);    // everything before the last "/" ("." when there is none)
std::string fileName(const std::string& p);  // the last component
std::string join(const std::string& folder, const std::string& name);
}  // namespace path

// Hidden temporary files of atomic replacements: "." + `stem` + "-" + a new random UUID + ".tmp". The stem
// names the writer ("layouts" for the layouts file; "layouts-" + the machine id in a shared folder), so a
// writer can tell its own leftovers from those of other writers.
std::string temporaryName(std::string_view stem);
// Whether `name` was made by temporaryName() with exactly this stem.
bool isTemporaryOf(std::string_view name, std::string_view stem);
// Removes the regular files in `folder` that temporaryName() made with `stem`: only a crash leaves them, as a
// failed write removes its own. Call it while the writer has no write under way. Best effort: never throws.
void removeStaleTemporaries(FileSystem& fs, const std::string& folder, std::string_view stem);

// Replaces `target` durably: writes `bytes` to `temporary` (which must be in the same folder), flushes it,
// renames it over `target` and flushes the folder. The target is never left half-written. Throws while the
// target still holds its old bytes (and the temporary is removed); once the rename is done the replacement
// has happened, so a failure to flush the folder afterwards is answered instead (a crash before the system
// writes the folder out could still bring the old file back).
std::optional<FileError> replaceAtomically(FileSystem& fs, const std::string& target, const std::string& temporary,
                                           std::string_view bytes);

}  // namespace tarnhold
