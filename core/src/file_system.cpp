/*
 * Wraps POSIX file calls behind FileSystem and turns every failure into a FileError that names
 * only the file. Reads accept regular files only and are capped by a byte limit. Writes are
 * flushed with fsync and closed explicitly, so late write errors still surface. On top of these,
 * replaceAtomically writes a temporary, renames it over the target and flushes the folder.
 * removeStaleTemporaries clears leftovers recognised by the ".stem-uuid.tmp" name that
 * temporaryName produces.
 */
#include "tarnhold/file_system.h"

#include "tarnhold/uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace tarnhold {

namespace {

// Only the last path component appears, e.g. reading "/a/b/c.json" gives: Couldn't read "c.json":
// reason.
std::string describe(const std::string& operation, const std::string& p, const std::string& reason) {
  return "Couldn't " + operation + " \"" + path::fileName(p) + "\": " + reason;
}

// Owns one descriptor and closes it on destruction unless it has been released. -1 means nothing
// is owned.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a deferred write error, so writers close explicitly.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// write may accept fewer bytes than asked, so the loop continues from where it stopped. An
// interrupted call is retried rather than reported.
void writeAll(int fd, std::string_view bytes, const std::string& p) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("write", p, errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// fsync needs the descriptor, so it runs before close. The descriptor is released first so that
// the destructor cannot close it a second time after a failed close.
void finishWrite(Fd& fd, const std::string& p) {
  if (::fsync(fd.get()) != 0) throw FileError("write", p, errno);
  if (::close(fd.release()) != 0) throw FileError("write", p, errno);
}

// Nanoseconds are truncated to whole microseconds.
Date toDate(const struct timespec& ts) {
  using namespace std::chrono;
  return Date{seconds{ts.tv_sec} + duration_cast<microseconds>(nanoseconds{ts.tv_nsec})};
}

}  // namespace

FileError::FileError(std::string operation, std::string p, int code)
    : FileError(std::move(operation), std::move(p), std::string(std::strerror(code))) {
  code_ = code;
}

FileError::FileError(std::string operation, std::string p, std::string reason)
    : std::runtime_error(describe(operation, p, reason)), path_(std::move(p)) {}

// lstat reports a symbolic link as a link rather than as its target. Any failure, including a
// missing file, gives nullopt. The 07777 mask keeps the setuid, setgid and sticky bits along with
// the rwx bits.
std::optional<FileStat> FileSystem::stat(const std::string& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  FileStat out;
  out.type = S_ISREG(st.st_mode)                          ? FileStat::Type::regular
             : S_ISDIR(st.st_mode)                        ? FileStat::Type::directory
             : S_ISLNK(st.st_mode)                        ? FileStat::Type::link
             : S_ISFIFO(st.st_mode)                       ? FileStat::Type::pipe
             : S_ISSOCK(st.st_mode)                       ? FileStat::Type::socket
             : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? FileStat::Type::device
                                                          : FileStat::Type::other;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modified = toDate(st.st_mtim);
  out.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.owner = static_cast<std::uint32_t>(st.st_uid);
  return out;
}

std::optional<std::string> FileSystem::realPath(const std::string& p) {
  // realpath allocates the result with malloc, so it is released with free.
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(p.c_str(), nullptr), ::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::vector<std::string> FileSystem::list(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) throw FileError("list", folder, errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, and only a reset errno tells the two apart.
  // This is why errno is cleared again after each entry.
  errno = 0;
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  if (errno != 0) throw FileError("list", folder, errno);
  return names;
}

namespace {

// The descriptor of a regular file opened for reading; anything else is refused. O_NONBLOCK: a pipe put under
// a document's name must not hang the caller.
int openRegularForReading(const std::string& p, struct stat& st) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw FileError("read", p, errno);
  if (::fstat(fd.get(), &st) != 0) throw FileError("read", p, errno);
  // The type is checked with fstat on the descriptor that was opened, so it describes the file
  // actually read.
  if (!S_ISREG(st.st_mode)) throw FileError("read", p, "not a regular file");
  return fd.release();
}

}  // namespace

// The string first holds size+1 bytes. Once full, it grows to the lesser of twice its size (at
// least 4096) and maxBytes+1. For example, a 100-byte file with maxBytes 1000 fills 100 of 101
// bytes and ends. If that file grows to 150 bytes, the string is refilled to 101 and resized to
// 1001. The result keeps at least readPadding bytes of spare capacity past its data.
std::string FileSystem::readFile(const std::string& p, std::size_t maxBytes) {
  struct stat st {};
  Fd fd(openRegularForReading(p, st));
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw FileError("read", p, "file too large");
  // Read straight into the string: one byte more than the file holds shows at once whether it grew.
  const auto expected = static_cast<std::size_t>(st.st_size);
  std::string out;
  out.reserve(expected + 1 + readPadding);
  out.resize(expected + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > maxBytes) throw FileError("read", p, "file too large");
      // With maxBytes at SIZE_MAX, adding one would wrap to zero.
      const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
      out.resize(std::min(std::max(2 * out.size(), std::size_t{4096}), limit));
    }
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", p, errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > maxBytes) throw FileError("read", p, "file too large");
  out.resize(used);  // keeps the capacity
  // Only a file that grew while it was read can have filled the room.
  if (out.capacity() - out.size() < readPadding) out.reserve(out.size() + readPadding);
  return out;
}

// No size check is made. The result is shorter than maxBytes when the file is.
std::string FileSystem::readHead(const std::string& p, std::size_t maxBytes) {
  struct stat st {};
  Fd fd(openRegularForReading(p, st));
  std::string out(maxBytes, '\0');
  std::size_t filled = 0;
  while (filled < maxBytes) {
    const ssize_t n = ::read(fd.get(), out.data() + filled, maxBytes - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", p, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

// An existing file is truncated. A new one gets mode 0644, reduced by the process umask.
void FileSystem::writeFile(const std::string& p, std::string_view bytes) {
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644));
  if (fd.get() < 0) throw FileError("write", p, errno);
  writeAll(fd.get(), bytes, p);
  finishWrite(fd, p);
}

void FileSystem::move(const std::string& from, const std::string& to) {
  // rename fails across file systems, and the error names the source path.
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("move", from, errno);
}

void FileSystem::copy(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (in.get() < 0) throw FileError("copy", from, errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) throw FileError("copy", from, errno);
  if (!S_ISREG(st.st_mode)) throw FileError("copy", from, "not a regular file");
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644));
  if (out.get() < 0) throw FileError("copy", to, errno);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("copy", from, errno);
    }
    if (n == 0) break;
    writeAll(out.get(), std::string_view(buf, static_cast<std::size_t>(n)), to);
  }
  finishWrite(out, to);
}

void FileSystem::remove(const std::string& p) {
  struct stat st {};
  // lstat is used so that a link to a folder is unlinked rather than passed to rmdir. rmdir
  // removes empty folders only.
  if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (::rmdir(p.c_str()) != 0) throw FileError("remove", p, errno);
    return;
  }
  if (::unlink(p.c_str()) != 0) throw FileError("remove", p, errno);
}

// Parents are created first, recursively. For example, with nothing existing yet, "a/b/c" creates
// "a", then "a/b", then "a/b/c". stat follows links, so a link to a folder counts as present.
// EEXIST is accepted in case the folder appears between the check and mkdir.
void FileSystem::createDirectories(const std::string& p) {
  if (p.empty()) return;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw FileError("create the folder", p, ENOTDIR);
  }
  std::string parent = path::folder(p);
  if (parent != p && parent != "." && parent != "/") createDirectories(parent);
  if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) throw FileError("create the folder", p, errno);
}

// Flushes the folder's own entry, so that a rename into it is recorded on disk.
void FileSystem::syncFolder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throw FileError("flush", folder, errno);
  if (::fsync(fd.get()) != 0) throw FileError("flush", folder, errno);
}

FileSystem& realFileSystem() {
  // A single instance, created on first use.
  static FileSystem fs;
  return fs;
}

// Rounds up to the next tenth of a mebibyte. For example, 1572865 bytes give 10 + ceil(5242890 /
// 1048576) = 16 tenths, shown as "1.6 MB". Exactly 1 MiB gives "1 MB", and 0 gives "0 MB".
std::string formatMegabytes(std::uint64_t bytes) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  const std::uint64_t tenths = bytes / mebibyte * 10 + ((bytes % mebibyte) * 10 + mebibyte - 1) / mebibyte;
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10 != 0) out += "." + std::to_string(tenths % 10);
  return out + " MB";
}

namespace path {

// "a/b" gives "a", "/a" gives "/", and "a" gives ".". A trailing slash counts, so "a/" gives "a".
std::string folder(const std::string& p) {
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// A path ending in "/" gives an empty name.
std::string fileName(const std::string& p) {
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string join(const std::string& f, const std::string& name) {
  if (f.empty()) return name;
  return f.back() == '/' ? f + name : f + "/" + name;
}

}  // namespace path

// The name is ".stem-<uuid>.tmp". The leading dot hides it from ordinary listings, and
// isTemporaryOf recognises it.
std::string temporaryName(std::string_view stem) {
  std::string name = ".";
  name.append(stem);
  name += '-';
  name += Uuid::random().string();
  name += ".tmp";
  return name;
}

bool isTemporaryOf(std::string_view name, std::string_view stem) {
  constexpr std::string_view suffix = ".tmp";
  const std::size_t prefixLength = stem.size() + 2;  // "." + stem + "-"
  // prefixLength covers the dot, the stem and the dash. For stem "x" it is 3.
  if (name.size() < prefixLength + suffix.size() || !name.ends_with(suffix)) return false;
  if (name[0] != '.' || name.substr(1, stem.size()) != stem || name[prefixLength - 1] != '-') return false;
  // Exactly one UUID in between: another writer's stem may start with this one.
  return Uuid::parse(name.substr(prefixLength, name.size() - prefixLength - suffix.size())).has_value();
}

// Best effort throughout. An unreadable folder ends the sweep quietly, a failed removal is
// skipped, and only regular files are removed.
void removeStaleTemporaries(FileSystem& fs, const std::string& folder, std::string_view stem) {
  std::vector<std::string> names;
  try {
    names = fs.list(folder);
  } catch (const std::exception&) {
    return;
  }
  for (const std::string& name : names) {
    if (!isTemporaryOf(name, stem)) continue;
    const std::string p = path::join(folder, name);
    try {
      auto st = fs.stat(p);
      if (st && st->type == FileStat::Type::regular) fs.remove(p);
    } catch (const std::exception&) {
    }
  }
}

// The temporary must lie on the same file system as the target, or the rename fails. A failure
// while writing or moving removes the temporary and rethrows. A failed folder flush comes after
// the target has already been replaced, so it is returned, not thrown. nullopt means every step
// succeeded.
std::optional<FileError> replaceAtomically(FileSystem& fs, const std::string& target, const std::string& temporary,
                                           std::string_view bytes) {
  try {
    fs.writeFile(temporary, bytes);
    fs.move(temporary, target);
  } catch (...) {
    // A full disk leaves an empty temporary, a folder in the target's place a whole one: neither stays.
    try {
      if (fs.exists(temporary)) fs.remove(temporary);
    } catch (const std::exception&) {
    }
    throw;
  }
  try {
    fs.syncFolder(path::folder(target));
  } catch (const FileError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace tarnhold
