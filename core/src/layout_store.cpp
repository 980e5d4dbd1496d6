#include "tarnhold/layout_store.h"

#include "tarnhold/home_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <utility>

namespace tarnhold {

namespace {

// Temporaries of saves are ".layouts-<UUID>.tmp" beside the layouts file.
constexpr std::string_view temporaryStem = "layouts";

// Best effort: whatever is left of a failed write must not pass for a good file.
void removeQuietly(FileSystem& fs, const std::string& p) {
  try {
    if (fs.exists(p)) fs.remove(p);
  } catch (const std::exception&) {
  }
}

}  // namespace

LayoutStoreError::LayoutStoreError(Kind kind, std::int64_t version, std::uint64_t bytes, const std::string& description)
    : std::runtime_error(description), kind_(kind), version_(version), bytes_(bytes) {}

LayoutStoreError LayoutStoreError::unsupportedVersion(std::int64_t version) {
  return LayoutStoreError(Kind::unsupportedVersion, version, 0,
                          "This layouts file is version " + std::to_string(version) + "; this app supports version " +
                              std::to_string(LayoutFile::currentVersion) + ".");
}

LayoutStoreError LayoutStoreError::tooLarge(std::uint64_t bytes, std::uint64_t limit) {
  return LayoutStoreError(Kind::tooLarge, 0, bytes,
                          "The layouts would take " + formatMegabytes(bytes) + ", more than the " +
                              formatMegabytes(limit) + " a layouts file can hold.");
}

std::string LayoutStore::defaultFileURL() {
  // Only an absolute XDG_DATA_HOME counts; a relative one would depend on the working folder.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty home folder (none, or the root folder) still gives an absolute path.
  std::string base = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : home::folder() + "/.local/share";
  return path::join(path::join(base, "Tarnhold"), "layouts.json");
}

Date LayoutStore::systemNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

LayoutStore::LayoutStore(std::string fileURL, FileSystem& fs, Clock clock, std::size_t maxBytes)
    : fileURL_(std::move(fileURL)), fs_(fs), clock_(clock ? std::move(clock) : Clock(systemNow)), maxBytes_(maxBytes) {}

std::string LayoutStore::brokenStamp(Date now) {
  std::string stamp = date::formatISO8601(now).value_or("0000-01-01T00:00:00Z");
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return stamp;
}

std::string LayoutStore::backupStamp(Date now) {
  std::time_t t = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count());
  std::tm tm{};
  ::tzset();
  if (::localtime_r(&t, &tm) == nullptr) ::gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

LoadResult LayoutStore::load() {
  guardingDamagedFile_ = false;
  // Loading comes before any save of this process, so every temporary of the store there is a crash's.
  removeStaleTemporaries(fs_, path::folder(fileURL_), temporaryStem);
  if (!fs_.exists(fileURL_)) return {LoadResult::Empty{}};
  try {
    LayoutFile file = LayoutFile::decodeBytes(fs_.readFile(fileURL_, maxBytes_));
    bool backfilled =
        std::any_of(file.groups.begin(), file.groups.end(), [](const LayoutGroup& g) { return g.idWasGenerated; });
    return {LoadResult::Loaded{std::move(file), backfilled}};
  } catch (const std::exception&) {
    // Unreadable, not JSON, or not a layouts file: all the same to the user.
  }
  std::optional<std::string> backup = setDamagedFileAside();
  guardingDamagedFile_ = !backup.has_value();
  return {LoadResult::Corrupt{std::move(backup), LayoutFile::empty()}};
}

std::optional<std::string> LayoutStore::setDamagedFileAside() {
  std::string backup = fileURL_ + ".broken-" + brokenStamp(clock_());
  try {
    fs_.remove(backup);
  } catch (const std::exception&) {
    // Usually there is nothing there.
  }
  try {
    fs_.move(fileURL_, backup);
    return backup;
  } catch (const std::exception&) {
  }
  // Left in place, the damaged file would be overwritten by the next save: keep a copy instead.
  try {
    fs_.copy(fileURL_, backup);
    return backup;
  } catch (const std::exception&) {
    removeQuietly(fs_, backup);
  }
  return std::nullopt;
}

LayoutStore::SaveResult LayoutStore::save(const LayoutFile& file) {
  return write(encodeForSaving(file));
}

std::string LayoutStore::encodeForSaving(const LayoutFile& file) const {
  std::string bytes = file.encodeBytes();
  // A file load() refuses would send the next start down the damaged road with nothing.
  if (bytes.size() > maxBytes_) throw LayoutStoreError::tooLarge(bytes.size(), maxBytes_);
  return bytes;
}

LayoutStore::SaveResult LayoutStore::write(const std::string& bytes) {
  if (guardingDamagedFile_) {
    if (fs_.exists(fileURL_) && !setDamagedFileAside()) {
      throw FileError("replace", fileURL_, "the damaged layouts file could not be moved or copied aside");
    }
    guardingDamagedFile_ = false;
  }
  std::string folder = path::folder(fileURL_);
  fs_.createDirectories(folder);
  std::string temporary = path::join(folder, temporaryName(temporaryStem));
  std::optional<FileError> notFlushed;
  try {
    notFlushed = replaceAtomically(fs_, fileURL_, temporary, bytes);
  } catch (...) {
    removeQuietly(fs_, temporary);
    throw;
  }
  SaveResult result;
  if (notFlushed) result.folderNotFlushed = notFlushed->what();
  return result;
}

std::string LayoutStore::exportData(const LayoutFile& file) const {
  return file.encodeBytes();
}

std::string LayoutStore::freeBackupURL(const std::string& stamp) {
  std::string base = fileURL_ + ".backup-" + stamp;
  if (!fs_.exists(base)) return base;
  for (int n = 2;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!fs_.exists(candidate)) return candidate;
  }
}

LayoutStore::ImportResult LayoutStore::importReplacing(const std::string& bytes, const LayoutFile* unsaved) {
  LayoutFile file = LayoutFile::decodeBytes(bytes);
  if (file.version > LayoutFile::currentVersion) throw LayoutStoreError::unsupportedVersion(file.version);
  // Before the backup: a file that cannot be saved leaves nothing behind.
  const std::string encoded = encodeForSaving(file);
  const std::optional<std::string> unsavedBytes = unsaved ? std::optional(exportData(*unsaved)) : std::nullopt;

  std::optional<std::string> backup;
  if (unsavedBytes || fs_.exists(fileURL_)) {
    std::string candidate = freeBackupURL(backupStamp(clock_()));
    // Written under a save's temporary name, then renamed: a crash during the copy must not leave half a
    // file under a backup's name, and the next load removes the temporary.
    std::string temporary = path::join(path::folder(fileURL_), temporaryName(temporaryStem));
    try {
      if (unsavedBytes) {
        fs_.createDirectories(path::folder(fileURL_));
        fs_.writeFile(temporary, *unsavedBytes);
      } else {
        fs_.copy(fileURL_, temporary);
      }
      fs_.move(temporary, candidate);
    } catch (...) {
      removeQuietly(fs_, temporary);
      throw;
    }
    backup = std::move(candidate);
    // The backup now holds a damaged file's bytes too, so the save below may replace it. A backup of the
    // layouts in memory does not: the save still sets a damaged file aside first.
    if (!unsavedBytes) guardingDamagedFile_ = false;
  }
  SaveResult saved = write(encoded);
  return {std::move(file), std::move(backup), std::move(saved.folderNotFlushed)};
}

}  // namespace tarnhold
