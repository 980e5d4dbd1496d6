/*
 * Runs the file layer against a real temporary folder: size-capped whole-file reads with spare
 * buffer room, head reads, listing, copying, moving and removing, permissions and link resolution.
 * It also covers the atomic replace, which writes a temporary and renames it over the target. Two
 * FileSystem subclasses each override a single step to force a failure. The naming helpers for
 * temporaries, stale-temporary cleanup, error text and megabyte formatting are checked on their
 * own.
 */
#include "tarnhold/file_system.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

namespace tarnhold {
namespace {

using testing::TempDir;

// Reads a file through the standard library directly, so these checks do not depend on the
// FileSystem under test.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSystem, ReadsOnlyRegularFilesUnderTheCap) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  fs.writeFile(dir / "doc.json", "{}");
  EXPECT_EQ(fs.readFile(dir / "doc.json", 2), "{}");
  // The cap includes the file size: two bytes pass with cap 2 and fail with cap 1.
  EXPECT_THROW(fs.readFile(dir / "doc.json", 1), FileError);
  EXPECT_THROW(fs.readFile(dir / "missing.json", 100), FileError);
  // Only regular files are read: a folder, a FIFO and a link to the endless /dev/zero all throw
  // FileError.
  fs.createDirectories(dir / "folder.json");
  EXPECT_THROW(fs.readFile(dir / "folder.json", 100), FileError);
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  EXPECT_THROW(fs.readFile(dir / "pipe.json", 100), FileError);  // refused, not blocked on
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.json").c_str()), 0);
  EXPECT_THROW(fs.readFile(dir / "zero.json", 100), FileError);
}

TEST(FileSystem, ReadsWholeFilesWithRoomPastTheirEnd) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  // Sizes around the room kept past the end and the first growth of the buffer; the JSON reader reads up
  // to the room past the end of what it is given.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, FileSystem::readPadding - 1, FileSystem::readPadding,
                           std::size_t{4095}, std::size_t{4096}, std::size_t{200001}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    fs.writeFile(dir / "doc.json", bytes);
    // Each size is read once with a cap equal to it and once with spare cap, and a cap one byte
    // below the size must throw.
    for (std::size_t cap : {size, size + 1000}) {
      const std::string read = fs.readFile(dir / "doc.json", cap);
      EXPECT_EQ(read, bytes);
      // The string's spare capacity must cover readPadding in every case, including the empty
      // file.
      EXPECT_GE(read.capacity() - read.size(), FileSystem::readPadding);
    }
    if (size > 0) {
      EXPECT_THROW(fs.readFile(dir / "doc.json", size - 1), FileError);
    }
  }
  // A file whose size the system does not know ahead (as under /proc) is read whole all the same.
  const std::string status = fs.readFile("/proc/self/status", 1 << 20);
  EXPECT_NE(status.find("Name:"), std::string::npos);
  EXPECT_GE(status.capacity() - status.size(), FileSystem::readPadding);
}

TEST(FileSystem, ReadsTheHeadOfAnyRegularFileAndNothingElse) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  const std::string big(200000, 'x');
  fs.writeFile(dir / "big.bin", "MZ" + big);
  // readHead returns at most the requested count, and less for short files; a large file raises no
  // cap error.
  EXPECT_EQ(fs.readHead(dir / "big.bin", 4), "MZxx");
  EXPECT_EQ(fs.readHead(dir / "big.bin", 100000).size(), 100000u);
  fs.writeFile(dir / "short.txt", "hi");
  EXPECT_EQ(fs.readHead(dir / "short.txt", 4096), "hi");
  fs.writeFile(dir / "empty", "");
  EXPECT_EQ(fs.readHead(dir / "empty", 4096), "");
  EXPECT_THROW(fs.readHead(dir / "missing", 10), FileError);
  fs.createDirectories(dir / "folder");
  EXPECT_THROW(fs.readHead(dir / "folder", 10), FileError);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(fs.readHead(dir / "pipe", 10), FileError);  // refused, not blocked on
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  EXPECT_THROW(fs.readHead(dir / "zero", 10), FileError);
}

TEST(FileSystem, StatListMoveCopyRemove) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  fs.createDirectories(dir / "a/b/c");
  EXPECT_EQ(fs.stat(dir / "a/b/c")->type, FileStat::Type::directory);
  // Creating an existing folder succeeds, while a path through a regular file fails.
  fs.createDirectories(dir / "a/b/c");  // existing is fine
  fs.writeFile(dir / "a/one", "1");
  EXPECT_THROW(fs.createDirectories(dir / "a/one/x"), FileError);
  fs.copy(dir / "a/one", dir / "a/two");
  fs.move(dir / "a/two", dir / "a/three");
  auto names = fs.list(dir / "a");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "one", "three"}));
  EXPECT_EQ(slurp(dir / "a/three"), "1");
  EXPECT_EQ(fs.stat(dir / "a/three")->size, 1u);
  fs.remove(dir / "a/three");
  EXPECT_FALSE(fs.exists(dir / "a/three"));
  // Removing a file that is already gone throws instead of being ignored.
  EXPECT_THROW(fs.remove(dir / "a/three"), FileError);
  EXPECT_THROW(fs.list(dir / "nope"), FileError);
}

TEST(FileSystem, PermissionsAndRealPathFollowLinks) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  fs.writeFile(dir / "tool", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir / "tool").c_str(), 0750), 0);
  // Only the permission bits are compared, so the file type bits are not part of the permissions
  // value.
  EXPECT_EQ(fs.stat(dir / "tool")->permissions, 0750u);
  ASSERT_EQ(::symlink((dir / "tool").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  const std::string real = *fs.realPath(dir / "tool");
  EXPECT_EQ(fs.realPath(dir / "link"), real);
  EXPECT_EQ(fs.realPath(dir / "./link"), real);
  EXPECT_EQ(path::fileName(real), "tool");
  // A dangling link and a missing path both give nullopt instead of throwing.
  EXPECT_EQ(fs.realPath(dir / "dangling"), std::nullopt);
  EXPECT_EQ(fs.realPath(dir / "nothing"), std::nullopt);
}

// Each subclass overrides one step and inherits the rest, so replaceAtomically runs against the
// disk up to the failing call.
class FailingMove : public FileSystem {
 public:
  void move(const std::string& from, const std::string&) override { throw FileError("move", from, EIO); }
};

class FailingFolderFlush : public FileSystem {
 public:
  void syncFolder(const std::string& folder) override { throw FileError("flush", folder, EIO); }
};

TEST(FileSystem, ReplaceAtomicallyNeverLeavesTheTargetHalfWritten) {
  TempDir dir;
  realFileSystem().writeFile(dir / "layouts.json", "old");
  replaceAtomically(realFileSystem(), dir / "layouts.json", dir / ".tmp1", "new");
  EXPECT_EQ(slurp(dir / "layouts.json"), "new");
  EXPECT_FALSE(realFileSystem().exists(dir / ".tmp1"));

  FailingMove failing;
  // The move from the temporary to the target throws, so the target keeps its earlier bytes, and
  // the written temporary is removed before the error propagates.
  EXPECT_THROW(replaceAtomically(failing, dir / "layouts.json", dir / ".tmp2", "newer"), FileError);
  EXPECT_EQ(slurp(dir / "layouts.json"), "new");
  EXPECT_FALSE(realFileSystem().exists(dir / ".tmp2")) << "a failed replacement leaves no temporary behind";
}

TEST(FileSystem, ReplaceAtomicallyAnswersAFolderThatCouldNotBeFlushedAfterTheRename) {
  TempDir dir;
  realFileSystem().writeFile(dir / "layouts.json", "old");
  // nullopt means both the rename and the folder flush succeeded.
  EXPECT_EQ(replaceAtomically(realFileSystem(), dir / "layouts.json", dir / ".tmp1", "new"), std::nullopt);

  // The target holds the new bytes, so this is not a failed replacement.
  FailingFolderFlush unflushed;
  std::optional<FileError> notFlushed;
  // A flush failure after the rename comes back as a returned FileError instead of an exception,
  // and its message names the folder by its last component.
  ASSERT_NO_THROW(notFlushed = replaceAtomically(unflushed, dir / "layouts.json", dir / ".tmp2", "newer"));
  ASSERT_TRUE(notFlushed.has_value());
  EXPECT_EQ(std::string(notFlushed->what()),
            "Couldn't flush \"" + path::fileName(dir.path()) + "\": " + std::strerror(EIO));
  EXPECT_EQ(slurp(dir / "layouts.json"), "newer");
  EXPECT_FALSE(realFileSystem().exists(dir / ".tmp2"));
}

TEST(FileSystem, TemporariesAreKnownByTheirWritersStem) {
  // Temporary names are a dot, the stem, a dash, an upper-case UUID and .tmp. The stem must match
  // exactly, so a machine suffix such as M1 makes a different stem, and M1-M2 is not M1's.
  const std::string uuid = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
  struct Case {
    std::string name;
    std::string stem;
    bool ours;
  } cases[] = {
      {".layouts-" + uuid + ".tmp", "layouts", true},
      {".layouts-M1-" + uuid + ".tmp", "layouts-M1", true},
      {".layouts-M1-" + uuid + ".tmp", "layouts", false},        // a machine's, not the store's
      {".layouts-" + uuid + ".tmp", "layouts-M1", false},        // the store's, not a machine's
      {".layouts-M1-M2-" + uuid + ".tmp", "layouts-M1", false},  // machine "M1-M2"
      {".layouts-M1-" + uuid + ".tmp", "layouts-M1-M2", false},
      {".layouts-" + uuid + ".json", "layouts", false},
      {"layouts-" + uuid + ".tmp", "layouts", false},
      {".layouts-not-a-uuid.tmp", "layouts", false},
      {".layouts-.tmp", "layouts", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isTemporaryOf(c.name, c.stem), c.ours) << c.name << " / " << c.stem;
  const std::string made = temporaryName("layouts-M1");
  EXPECT_TRUE(isTemporaryOf(made, "layouts-M1")) << made;
  // temporaryName draws a fresh UUID each time, so two calls differ.
  EXPECT_NE(made, temporaryName("layouts-M1"));
}

TEST(FileSystem, RemovingStaleTemporariesLeavesEverythingElse) {
  TempDir dir;
  FileSystem& fs = realFileSystem();
  const std::string own = temporaryName("layouts-M1");
  const std::string other = temporaryName("layouts-M2");
  const std::string store = temporaryName("layouts");
  for (const std::string& name : {own, other, store, std::string("layouts-M1.json"), std::string("notes.tmp")}) {
    fs.writeFile(dir / name, "x");
  }
  const std::string ownFolder = temporaryName("layouts-M1");
  fs.createDirectories(dir / ownFolder);  // not a file: not ours to remove
  // Only regular files named as temporaries of exactly layouts-M1 are removed; the M2 and store
  // temporaries, the other files and the folder stay.
  removeStaleTemporaries(fs, dir.path(), "layouts-M1");
  auto names = fs.list(dir.path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {other, store, "layouts-M1.json", "notes.tmp", ownFolder};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  removeStaleTemporaries(fs, dir / "missing", "layouts");  // nothing to list: nothing happens
}

TEST(FileSystem, ErrorsDescribeTheFileByName) {
  try {
    realFileSystem().readFile("/nonexistent-folder/layouts.json", 10);
    FAIL();
  } catch (const FileError& e) {
    // what() names only the last path component, while path() keeps the full path and code() keeps
    // the errno value.
    EXPECT_EQ(std::string(e.what()), "Couldn't read \"layouts.json\": No such file or directory");
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(e.path(), "/nonexistent-folder/layouts.json");
  }
}

TEST(FileSystem, SizesForPeopleRoundUpToATenthOfAMegabyte) {
  constexpr std::uint64_t mb = 1 << 20;
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 MB"},
               {1, "0.1 MB"},
               {mb, "1 MB"},
               {mb + 1, "1.1 MB"},
               {3 * mb / 2, "1.5 MB"},
               {64 * mb, "64 MB"},
               {64 * mb + 1, "64.1 MB"},
               {131 * mb / 2, "65.5 MB"}};
  // Bytes are divided by 1 << 20 and rounded up to the next tenth, and a zero tenth is dropped: 1
  // byte gives 0.1, 64 MB plus 1 byte gives 64.1, and exactly 1 MB gives 1 with no decimal.
  for (const Case& c : cases) EXPECT_EQ(formatMegabytes(c.bytes), c.text) << c.bytes;
}

TEST(Path, Components) {
  EXPECT_EQ(path::folder("/a/b/layouts.json"), "/a/b");
  EXPECT_EQ(path::folder("/layouts.json"), "/");
  // A bare name has the folder ".", and a file at the root has the folder "/".
  EXPECT_EQ(path::folder("layouts.json"), ".");
  EXPECT_EQ(path::fileName("/a/b/layouts.json"), "layouts.json");
  EXPECT_EQ(path::join("/a/", "b"), "/a/b");
  // join adds a slash only when the first part does not already end with one.
  EXPECT_EQ(path::join("/a", "b"), "/a/b");
}

}  // namespace
}  // namespace tarnhold
