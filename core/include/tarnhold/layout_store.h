#pragma once
// The only code that touches the layouts file on disk: loads it without ever failing (a damaged file is
// set aside and the program starts empty), saves it atomically, and exports and imports it.

#include "tarnhold/date.h"
#include "tarnhold/file_system.h"
#include "tarnhold/layout_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tarnhold {

// The outcome of LayoutStore::load().
struct LoadResult {
  // The file decoded. `backfilledGroupIDs`: some group had no id and got a fresh one while reading; the
  // caller saves at once so that the new ids stay.
  struct Loaded {
    LayoutFile file;
    bool backfilledGroupIDs = false;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  // The file existed but could not be read or decoded. `backupPath` is where its bytes now lie (moved
  // there, or copied when moving failed); absent when they could be neither moved nor copied. `file` is
  // always LayoutFile::empty().
  struct Corrupt {
    std::optional<std::string> backupPath;
    LayoutFile file;
    friend bool operator==(const Corrupt&, const Corrupt&) = default;
  };
  // There is no file.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };

  std::variant<Loaded, Corrupt, Empty> value;

  friend bool operator==(const LoadResult&, const LoadResult&) = default;
};

// The store's own error.
class LayoutStoreError : public std::runtime_error {
 public:
  enum class Kind { unsupportedVersion, tooLarge };

  // An imported file carries a version above LayoutFile::currentVersion.
  static LayoutStoreError unsupportedVersion(std::int64_t version);
  // The file would take `bytes`, more than the `limit` that loading reads.
  static LayoutStoreError tooLarge(std::uint64_t bytes, std::uint64_t limit);

  Kind kind() const { return kind_; }
  std::int64_t version() const { return version_; }
  std::uint64_t bytes() const { return bytes_; }
  // The text shown to the user; the same as what().
  std::string errorDescription() const { return what(); }

 private:
  LayoutStoreError(Kind kind, std::int64_t version, std::uint64_t bytes, const std::string& description);
  Kind kind_;
  std::int64_t version_ = 0;
  std::uint64_t bytes_ = 0;
};

class LayoutStore {
 public:
  using Clock = std::function<Date()>;

  // Files above this size count as unreadable, and nothing larger is ever written: a save, an import or a
  // merge that would pass it fails instead. No layouts file a person makes gets anywhere near it.
  static constexpr std::size_t maxFileBytes = std::size_t{64} << 20;

  // "$XDG_DATA_HOME/Tarnhold/layouts.json"; an unset, empty or relative XDG_DATA_HOME means
  // "~/.local/share". Nothing is created.
  static std::string defaultFileURL();

  // The system clock.
  static Date systemNow();

  // `maxBytes` is the cap of load and save; only tests change it.
  explicit LayoutStore(std::string fileURL, FileSystem& fs = realFileSystem(), Clock clock = systemNow,
                       std::size_t maxBytes = maxFileBytes);
  LayoutStore(const LayoutStore&) = delete;
  LayoutStore& operator=(const LayoutStore&) = delete;

  const std::string& fileURL() const { return fileURL_; }
  // The most bytes a layouts file may take (maxFileBytes but in tests).
  std::size_t maxBytes() const { return maxBytes_; }

  // Never throws (beyond running out of memory).
  LoadResult load();

  // What a save that took place left undone.
  struct SaveResult {
    // Why the folder could not be flushed after the new file took the old one's place; absent when it
    // was. The save has happened (the file holds the new bytes), but a crash before the system writes the
    // folder out could still bring the previous file back. The caller logs it.
    std::optional<std::string> folderNotFlushed;
  };

  // Writes the file atomically and durably. Throws FileError, json::EncodeError or LayoutStoreError (too
  // large for load() to read back); the previous file is then untouched. While a damaged file that load()
  // could not set aside is still in place, this first tries again to set it aside and throws rather than
  // overwrite it.
  SaveResult save(const LayoutFile& file);

  // Exactly the bytes save() writes. Throws json::EncodeError.
  std::string exportData(const LayoutFile& file) const;

  // save() in two steps, for a caller that must know whether a file fits before it is written: the bytes
  // save() writes, or LayoutStoreError (tooLarge) when load() would refuse them, or json::EncodeError;
  // then the writing of those bytes, which throws as save() does.
  std::string encodeForSaving(const LayoutFile& file) const;
  SaveResult write(const std::string& bytes);

  struct ImportResult {
    LayoutFile file;
    std::optional<std::string> backupPath;        // the copy of the replaced file; absent when there was none
    std::optional<std::string> folderNotFlushed;  // as in SaveResult
  };
  // Replaces the layouts file with the document `bytes`, after copying the current one aside. `unsaved`:
  // the layouts in use when they differ from the file (a save failed); the backup then holds them instead
  // of the file, so what the user had is what is kept. Throws json::DecodeError, LayoutStoreError (a version
  // above ours, or too large once written) or FileError; the layouts file is then unchanged. Bytes read by
  // FileSystem::readFile are decoded where they lie.
  ImportResult importReplacing(const std::string& bytes, const LayoutFile* unsaved = nullptr);

  // "2025-03-04T09-15-27Z": the UTC time with ":" replaced, safe in a file name.
  static std::string brokenStamp(Date now);
  // "20250304-101527" in the process's local time zone.
  static std::string backupStamp(Date now);

 private:
  std::optional<std::string> setDamagedFileAside();
  std::string freeBackupURL(const std::string& stamp);

  std::string fileURL_;
  FileSystem& fs_;
  Clock clock_;
  std::size_t maxBytes_;
  // A damaged file that could be neither moved nor copied aside: no save may overwrite it.
  bool guardingDamagedFile_ = false;
};

}  // namespace tarnhold
