/*
 * Tests LayoutStore's load, save, import and export against a real temporary folder, using a
 * FileSystem subclass whose faults can be switched on to force half writes, failed moves and
 * copies, folders that can't be created and failed folder flushes. A fixture builds a store over a
 * clock the test controls, so broken-file and backup names are predictable. Small helpers read and
 * write raw bytes and list folders in sorted order, so assertions compare exact contents. The
 * tests check that failed saves and imports leave the previous file byte-identical with no
 * temporaries left, and that damaged files are set aside before anything replaces them.
 */
#include "tarnhold/layout_store.h"

#include "tarnhold/home_folder.h"

#include "support/scoped_home.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace tarnhold {
namespace {

using testing::TempDir;

// Reads the whole file in binary mode, so no newline translation can hide a byte difference in the
// comparisons.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates any existing file; the temporary stream is flushed and closed at the end of the
// statement, before the next line runs.
void spit(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Sorted so that assertions do not depend on the order in which the directory happens to list
// entries.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names = realFileSystem().list(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// The real file system with switchable faults, for what permission bits cannot fake under root.
class FaultyFileSystem : public FileSystem {
 public:
  bool failWrite = false;  // writes half the bytes, then fails
  bool failMove = false;
  std::string failMoveOf;  // moves of this one path fail
  bool failCopy = false;   // copies half the bytes, then fails
  bool failCreateDirectories = false;
  bool failSyncFolder = false;
  // Records every path handed to writeFile, including writes that then fail, so a test can inspect
  // the temporary name the store chose.
  std::vector<std::string> written;

  // With failWrite set, a 10-byte write leaves 5 bytes on disk before throwing, so a truncated
  // temporary really exists and the tests can prove it is removed.
  void writeFile(const std::string& p, std::string_view bytes) override {
    written.push_back(p);
    if (failWrite) {
      FileSystem::writeFile(p, bytes.substr(0, bytes.size() / 2));
      throw FileError("write", p, ENOSPC);
    }
    FileSystem::writeFile(p, bytes);
  }
  // failMoveOf matches only the source path, so a temporary can still be renamed onto that path;
  // the guard test's final save relies on this.
  void move(const std::string& from, const std::string& to) override {
    if (failMove || from == failMoveOf) throw FileError("move", from, EBUSY);
    FileSystem::move(from, to);
  }
  // Leaves a half-written destination before throwing, so the tests can check that the store
  // deletes partial copies.
  void copy(const std::string& from, const std::string& to) override {
    if (failCopy) {
      std::string bytes = slurp(from);
      FileSystem::writeFile(to, bytes.substr(0, bytes.size() / 2));
      throw FileError("copy", to, ENOSPC);
    }
    FileSystem::copy(from, to);
  }
  void createDirectories(const std::string& p) override {
    if (failCreateDirectories) throw FileError("create the folder", p, EROFS);
    FileSystem::createDirectories(p);
  }
  void syncFolder(const std::string& p) override {
    if (failSyncFolder) throw FileError("flush", p, EIO);
    FileSystem::syncFolder(p);
  }
};

// Builds a small valid file: one configuration for display "A" with one Editor window, and one
// group with a new random id on each call. Tests vary the group name so that two files differ in
// their bytes.
LayoutFile sampleFile(std::string groupName = "Work") {
  LayoutFile f = LayoutFile::empty();
  f.settings.launchWatchSeconds = 30;
  AppLayout layout;
  layout.appName = "Editor";
  layout.savedAt = date::utc(2025, 3, 1, 9, 30);
  layout.machineID = "M1";
  WindowSlot slot;
  slot.title = "notes/plan.txt";
  slot.displayUUID = "A";
  slot.width = 800;
  slot.height = 600;
  layout.windows.push_back(slot);
  f.configurations.push_back(DisplayConfiguration("A", "1 display: built-in", {}, {{"org.example.Editor", layout}}));
  f.groups.emplace_back(Uuid::random(), std::move(groupName), std::vector<std::string>{"org.example.Editor"}, true);
  return f;
}

// Pulls one alternative out of the LoadResult variant, throwing so that a wrong alternative fails
// the test with a message rather than dereferencing null.
template <class T>
const T& as(const LoadResult& r) {
  const T* v = std::get_if<T>(&r.value);
  if (v == nullptr) throw std::runtime_error("unexpected load result");
  return *v;
}

// Members are initialised in declaration order, so file, fs and now exist before store. The
// store's clock reads now through this, so a test that advances now changes the stamps the store
// produces.
class LayoutStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string folder = dir / "Tarnhold";
  std::string file = folder + "/layouts.json";
  FaultyFileSystem fs;
  // Produces the broken stamp "2025-03-04T09-15-27Z" that several tests spell out.
  Date now = date::utc(2025, 3, 4, 9, 15, 27);
  LayoutStore store{file, fs, [this] { return now; }};

  // Writes through the real file system rather than fs, so setting up the damage is not recorded
  // in fs.written.
  void putDamaged(const std::string& bytes) {
    realFileSystem().createDirectories(folder);
    spit(file, bytes);
  }
};

// Loading with no file reports Empty and leaves no folder behind; the first save then writes
// exactly one temporary beside the target and renames it into place.
TEST_F(LayoutStoreTest, EmptyRoadCreatesNothingUntilTheFirstSave) {
  EXPECT_EQ(store.load(), LoadResult{LoadResult::Empty{}});
  EXPECT_FALSE(realFileSystem().exists(folder));

  LayoutFile f = sampleFile();
  store.save(f);
  EXPECT_EQ(slurp(file), f.encodeBytes());
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});
  // The bytes went through a hidden temporary file beside the layouts file.
  ASSERT_EQ(fs.written.size(), 1u);
  EXPECT_EQ(path::folder(fs.written[0]), folder);
  // The pattern requires 36 uppercase hex digits and hyphens between ".layouts-" and ".tmp".
  EXPECT_THAT(path::fileName(fs.written[0]), ::testing::MatchesRegex(R"(\.layouts-[0-9A-F-]{36}\.tmp)"));

  EXPECT_EQ(store.load(), (LoadResult{LoadResult::Loaded{f, false}}));
}

// Only the two names made from the plain "layouts" prefix are removed; the one made from a longer
// prefix and the hand-named one survive both loads.
TEST_F(LayoutStoreTest, LoadingRemovesTheTemporariesThatCrashedSavesLeft) {
  realFileSystem().createDirectories(folder);
  const std::string crashed1 = temporaryName("layouts");
  const std::string crashed2 = temporaryName("layouts");
  // A sync folder may be this very folder: another machine's temporary is not the store's.
  const std::string machine = temporaryName("layouts-0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
  for (const std::string& name : {crashed1, crashed2, machine, std::string(".layouts-notes.tmp")}) {
    spit(folder + "/" + name, "{\"version\": 1, \"half");
  }
  // With no layouts file (the crash came before the first save finished) and with one.
  EXPECT_EQ(store.load(), LoadResult{LoadResult::Empty{}});
  std::vector<std::string> rest = {".layouts-notes.tmp", machine};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(listing(folder), rest);

  // Recreating a crashed temporary before the save shows that the following load removes it again,
  // even when a layouts file exists.
  spit(folder + "/" + crashed1, "half");
  LayoutFile f = sampleFile();
  store.save(f);
  EXPECT_EQ(as<LoadResult::Loaded>(store.load()).file, f);
  rest.push_back("layouts.json");
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(listing(folder), rest);
}

// Export and save share one encoding, so exported bytes equal the file on disk.
TEST_F(LayoutStoreTest, ExportGivesExactlyTheSavedBytes) {
  LayoutFile f = sampleFile();
  store.save(f);
  EXPECT_EQ(store.exportData(f), slurp(file));
}

// Each case round-trips: once the made-up ids have been saved, the second load finds every id
// present and returns the same file.
TEST_F(LayoutStoreTest, BackfilledGroupIDsIsSetWhenAnyIdWasMadeAtReading) {
  const std::string withID = R"({"id": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "name": "A", "apps": [],
                                 "launchMissingApps": false})";
  const std::string noID = R"({"name": "B", "apps": [], "launchMissingApps": false})";
  const std::string nullID = R"({"id": null, "name": "C", "apps": [], "launchMissingApps": false})";
  struct Case {
    const char* name;
    std::string groups;
    bool backfilled;
  } cases[] = {
      {"absent id", "[" + noID + "]", true},
      {"null id", "[" + nullID + "]", true},
      {"one absent among ids", "[" + withID + "," + noID + "]", true},
      {"every group has an id", "[" + withID + "]", false},
      {"no groups", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A full settings object is written, so the groups array is the only thing that differs
    // between cases.
    putDamaged(R"({"version": 1, "configurations": [], "groups": )" + c.groups +
               R"(, "settings": {"restoreOnLaunch": true, "restoreOnDisplayChange": true,
                  "launchWatchSeconds": 60, "displaySettleSeconds": 3}})");
    LoadResult::Loaded first = as<LoadResult::Loaded>(store.load());
    EXPECT_EQ(first.backfilledGroupIDs, c.backfilled);
    // Saving at once is what keeps the made-up ids from changing at every start.
    store.save(first.file);
    LoadResult::Loaded second = as<LoadResult::Loaded>(store.load());
    EXPECT_FALSE(second.backfilledGroupIDs);
    EXPECT_EQ(second.file, first.file);
  }
}

// Each case gets a fresh folder. A file already sitting at the broken name is replaced rather than
// kept: afterwards only that name exists, and it has the damaged entry's type and size.
TEST(LayoutStoreDamage, UnreadableOrUndecodableFilesAreMovedAsideAndLoadStartsEmpty) {
  const std::string stamp = "2025-03-04T09-15-27Z";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"not JSON", [](const std::string& p) { spit(p, "{\"version\": 1,"); }},
      {"JSON but not a layouts file", [](const std::string& p) { spit(p, R"({"version": 1, "groups": []})"); }},
      {"an unknown tombstone kind",
       [](const std::string& p) {
         spit(p, R"({"version": 1, "configurations": [], "groups": [], "settings": {"restoreOnLaunch": true,
                     "restoreOnDisplayChange": true, "launchWatchSeconds": 60, "displaySettleSeconds": 3},
                     "tombstones": [{"kind": "Group", "key": "K", "deletedAt": "2025-01-01T00:00:00Z",
                                     "machineID": "m"}]})");
       }},
      {"over the size cap",
       [](const std::string& p) {
         spit(p, "{}");
         std::filesystem::resize_file(p, LayoutStore::maxFileBytes + 1);  // sparse: costs no disk
       }},
      {"a folder", [](const std::string& p) { realFileSystem().createDirectories(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "layouts.json";
    const std::string broken = file + ".broken-" + stamp;
    c.make(file);
    auto before = realFileSystem().stat(file);
    // Bytes are captured only for small regular files; the folder and oversized cases compare only
    // type and size.
    std::string bytes = before->type == FileStat::Type::regular && before->size < 1000 ? slurp(file) : "";
    spit(broken, "a damaged file from earlier in the same second");

    LayoutStore store(file, realFileSystem(), [] { return date::utc(2025, 3, 4, 9, 15, 27); });
    EXPECT_EQ(store.load(), (LoadResult{LoadResult::Corrupt{broken, LayoutFile::empty()}}));
    EXPECT_FALSE(realFileSystem().exists(file));
    auto after = realFileSystem().stat(broken);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type, before->type);
    EXPECT_EQ(after->size, before->size);
    if (!bytes.empty()) {
      EXPECT_EQ(slurp(broken), bytes);
    }
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{path::fileName(broken)}));
  }
}

// When the move fails the store falls back to a copy, so the original stays in place beside an
// identical broken copy.
TEST_F(LayoutStoreTest, DamagedFileThatCannotBeMovedIsCopiedAside) {
  putDamaged("not json");
  fs.failMoveOf = file;
  const std::string broken = file + ".broken-2025-03-04T09-15-27Z";
  EXPECT_EQ(store.load(), (LoadResult{LoadResult::Corrupt{broken, LayoutFile::empty()}}));
  EXPECT_EQ(slurp(file), "not json");
  EXPECT_EQ(slurp(broken), "not json");

  // With its bytes safe in the copy, the damaged file may now be replaced.
  fs.failMoveOf.clear();
  LayoutFile f = sampleFile();
  store.save(f);
  EXPECT_EQ(slurp(file), f.encodeBytes());
  EXPECT_EQ(slurp(broken), "not json");
}

// With both move and copy failing, the load reports Corrupt with no path, and no half copy
// survives the failed copy.
TEST_F(LayoutStoreTest, DamagedFileThatCanBeNeitherMovedNorCopiedGuardsEverySave) {
  putDamaged("not json");
  fs.failMoveOf = file;
  fs.failCopy = true;
  EXPECT_EQ(store.load(), (LoadResult{LoadResult::Corrupt{std::nullopt, LayoutFile::empty()}}));
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});  // no half copy left behind

  // Every save tries again and refuses to overwrite the user's only copy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Each save retries the set-aside, fails and throws, and leaves the damaged file untouched.
    EXPECT_THROW(store.save(sampleFile()), FileError);
    EXPECT_EQ(slurp(file), "not json");
    EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});
  }

  // Once the damaged file can be set aside, the save goes ahead.
  fs.failCopy = false;
  // Moving the clock 5 s forward makes the set-aside copy land at 09-15-32 rather than 09-15-27.
  // failMoveOf is still set, so the set-aside is a copy, and only the rename from the temporary
  // succeeds.
  now += std::chrono::seconds(5);
  LayoutFile f = sampleFile();
  store.save(f);
  EXPECT_EQ(slurp(file), f.encodeBytes());
  EXPECT_EQ(slurp(file + ".broken-2025-03-04T09-15-32Z"), "not json");
}

// Once the damaged file has been removed from outside, the save goes ahead with no broken copy
// created.
TEST_F(LayoutStoreTest, GuardEndsWhenTheDamagedFileIsGone) {
  putDamaged("not json");
  fs.failMoveOf = file;
  fs.failCopy = true;
  EXPECT_EQ(store.load(), (LoadResult{LoadResult::Corrupt{std::nullopt, LayoutFile::empty()}}));
  realFileSystem().remove(file);
  store.save(sampleFile());
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});
}

// A pointer to a member picks which fault each case switches on. Clearing it after each case means
// the next case starts with a working file system.
TEST_F(LayoutStoreTest, FailedSavesLeaveThePreviousFileByteIdentical) {
  struct Case {
    const char* name;
    bool FaultyFileSystem::*fault;
  } cases[] = {
      {"a write that fails half-way", &FaultyFileSystem::failWrite},
      {"a rename that fails", &FaultyFileSystem::failMove},
      {"a folder that cannot be created", &FaultyFileSystem::failCreateDirectories},
  };
  store.save(sampleFile("Before"));
  const std::string previous = slurp(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs.*c.fault = true;
    EXPECT_THROW(store.save(sampleFile("After")), FileError);
    fs.*c.fault = false;
    EXPECT_EQ(slurp(file), previous);
    EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});  // no temporary file left
  }

  LayoutFile unencodable = sampleFile("After");
  // NaN cannot be encoded, so save and export both throw before anything touches the disk.
  unencodable.settings.displaySettleSeconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(store.save(unencodable), json::EncodeError);
  EXPECT_THROW(store.exportData(unencodable), json::EncodeError);
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});
}

// A flush failure after the rename still counts as a successful save: the new bytes are in place
// and the error comes back as a note naming the folder by its last component.
TEST_F(LayoutStoreTest, AFolderThatCannotBeFlushedAfterTheRenameIsASaveWithANote) {
  EXPECT_EQ(store.save(sampleFile("Flushed")).folderNotFlushed, std::nullopt);

  fs.failSyncFolder = true;
  LayoutFile saved = sampleFile("Saved");
  LayoutStore::SaveResult result;
  ASSERT_NO_THROW(result = store.save(saved));
  EXPECT_EQ(result.folderNotFlushed, "Couldn't flush \"Tarnhold\": Input/output error");
  EXPECT_EQ(slurp(file), saved.encodeBytes());
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});

  LayoutFile imported = sampleFile("Imported");
  LayoutStore::ImportResult import = store.importReplacing(imported.encodeBytes());
  EXPECT_EQ(import.folderNotFlushed, "Couldn't flush \"Tarnhold\": Input/output error");
  EXPECT_EQ(import.file, imported);
  EXPECT_EQ(slurp(file), imported.encodeBytes());
}

TEST_F(LayoutStoreTest, NothingIsWrittenThatLoadingWouldRefuse) {
  // A cap exactly the size of one file: that file saves and loads, one byte more is refused.
  const LayoutFile fits = sampleFile("Work");
  // Cap is the exact size of the "Work" file. "Works" is one byte longer, so its save is refused
  // with bytes() equal to cap + 1.
  const std::size_t cap = fits.encodeBytes().size();
  LayoutStore capped(
      file, fs, [this] { return now; }, cap);
  capped.save(fits);
  const std::string previous = slurp(file);
  try {
    capped.save(sampleFile("Works"));
    ADD_FAILURE() << "a file over the cap was saved";
  } catch (const LayoutStoreError& e) {
    EXPECT_EQ(e.kind(), LayoutStoreError::Kind::tooLarge);
    EXPECT_EQ(e.bytes(), cap + 1);
  }
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});
  EXPECT_EQ(as<LoadResult::Loaded>(capped.load()).file, fits);

  // An import whose compact text is under the cap, but whose written form is not (pretty printing takes
  // an empty string in an array from 3 bytes to 12): refused before any backup is made.
  std::string compact = R"({"version":1,"configurations":[],"settings":{"restoreOnLaunch":true,)"
                        R"("restoreOnDisplayChange":true,"launchWatchSeconds":60,"displaySettleSeconds":3},)"
                        R"("groups":[{"name":"G","launchMissingApps":false,"apps":[)"
                        "\"\"";
  while (compact.size() < cap - 10) compact += ",\"\"";
  compact += "]}]}";
  ASSERT_LE(compact.size(), cap);
  EXPECT_THROW(capped.importReplacing(compact), LayoutStoreError);
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});

  // Checks the wording of the too-large message for a size above the default cap.
  EXPECT_EQ(LayoutStoreError::tooLarge(68'700'000, LayoutStore::maxFileBytes).errorDescription(),
            "The layouts would take 65.6 MB, more than the 64 MB a layouts file can hold.");
}

// The first import has no file to back up. Later imports share one stamp because now does not
// move, so the backups take the suffixes "", "-2" and "-3", each holding the file as it was before
// that import.
TEST_F(LayoutStoreTest, ImportsKeepNumberedBackupsOfTheReplacedFile) {
  LayoutFile first = sampleFile("First");
  auto noBackup = store.importReplacing(first.encodeBytes());  // nothing to back up yet
  EXPECT_EQ(noBackup.file, first);
  EXPECT_EQ(noBackup.backupPath, std::nullopt);

  const std::string base = file + ".backup-" + LayoutStore::backupStamp(now);
  std::string previous = slurp(file);
  for (const std::string& suffix : {std::string(), std::string("-2"), std::string("-3")}) {
    LayoutFile next = sampleFile("After" + suffix);
    auto result = store.importReplacing(next.encodeBytes());
    EXPECT_EQ(result.file, next);
    EXPECT_EQ(result.backupPath, base + suffix);
    EXPECT_EQ(slurp(base + suffix), previous);
    EXPECT_EQ(slurp(file), next.encodeBytes());
    previous = slurp(file);
  }
  // The copies went through temporaries; none is left.
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"layouts.json", path::fileName(base),
                                                       path::fileName(base) + "-2", path::fileName(base) + "-3"}));
}

// Refused imports: a newer version fails with its kind and number, and truncated JSON fails to
// decode; neither changes the file or leaves extra entries.
TEST_F(LayoutStoreTest, RefusedImportsChangeNothingOnDisk) {
  store.save(sampleFile("Kept"));
  const std::string previous = slurp(file);

  nlohmann::json v2 = nlohmann::json::parse(sampleFile().encodeBytes());
  v2["version"] = 2;
  try {
    store.importReplacing(v2.dump());
    ADD_FAILURE() << "version 2 was imported";
  } catch (const LayoutStoreError& e) {
    EXPECT_EQ(e.kind(), LayoutStoreError::Kind::unsupportedVersion);
    EXPECT_EQ(e.version(), 2);
    EXPECT_EQ(e.errorDescription(), "This layouts file is version 2; this app supports version 1.");
  }
  EXPECT_THROW(store.importReplacing("{\"version\": 1"), json::DecodeError);
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});

  // Older versions are taken as they are.
  nlohmann::json v0 = nlohmann::json::parse(sampleFile().encodeBytes());
  // Version 0 is kept as read, not raised to the current version.
  v0["version"] = 0;
  EXPECT_EQ(store.importReplacing(v0.dump()).file.version, 0);
}

// A failed backup copy stops the import before the save and leaves no half backup. A failed save
// after a good backup keeps both the original and the backup.
TEST_F(LayoutStoreTest, FailedImportsKeepTheLayoutsFile) {
  store.save(sampleFile("Kept"));
  const std::string previous = slurp(file);
  const std::string backup = file + ".backup-" + LayoutStore::backupStamp(now);

  // The backup copy fails: nothing is saved and no half copy stays.
  fs.failCopy = true;
  EXPECT_THROW(store.importReplacing(sampleFile("New").encodeBytes()), FileError);
  fs.failCopy = false;
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"layouts.json"});

  // The save fails: the file stays and so does the backup.
  fs.failWrite = true;
  EXPECT_THROW(store.importReplacing(sampleFile("New").encodeBytes()), FileError);
  fs.failWrite = false;
  EXPECT_EQ(slurp(file), previous);
  EXPECT_EQ(slurp(backup), previous);
}

// The load leaves the damaged file guarded. The import's backup copy then holds the damaged bytes,
// which counts as setting them aside, so the import may replace the file even though moving still
// fails.
TEST_F(LayoutStoreTest, ImportOverAGuardedDamagedFileKeepsItInTheBackup) {
  putDamaged("not json");
  fs.failMoveOf = file;
  fs.failCopy = true;
  store.load();
  fs.failCopy = false;  // the backup copy works, moving still does not
  LayoutFile f = sampleFile();
  auto result = store.importReplacing(f.encodeBytes());
  ASSERT_TRUE(result.backupPath);
  EXPECT_EQ(slurp(*result.backupPath), "not json");
  EXPECT_EQ(slurp(file), f.encodeBytes());
}

// Sets TZ for one test and puts it back.
class ScopedEnv {
 public:
  // The old value is copied into a string because a later setenv may invalidate the pointer getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) previous_ = old;
    set(value);
  }
  ~ScopedEnv() { set(previous_ ? previous_->c_str() : nullptr); }

 private:
  // tzset makes local-time conversions pick up a changed TZ straight away.
  void set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
    ::tzset();
  }
  // Kept as a bare pointer, so the name must outlive the object; the callers pass literals.
  const char* name_;
  std::optional<std::string> previous_;
};

// The broken stamp is UTC and drops the 900 ms instead of rounding, so 27 s stays 27. The backup
// stamp follows TZ: "EET-2" is UTC+2, giving 11:15:27, and "HST10" is UTC-10, giving 23:15:27 on
// the previous day.
TEST(LayoutStoreStamps, BrokenStampIsUtcAndBackupStampIsLocalTime) {
  const Date t = date::utc(2025, 3, 4, 9, 15, 27) + std::chrono::milliseconds(900);
  EXPECT_EQ(LayoutStore::brokenStamp(t), "2025-03-04T09-15-27Z");
  struct Case {
    const char* tz;
    const char* stamp;
  } cases[] = {{"UTC0", "20250304-091527"}, {"EET-2", "20250304-111527"}, {"HST10", "20250303-231527"}};
  for (const Case& c : cases) {
    ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(LayoutStore::backupStamp(t), c.stamp) << c.tz;
    EXPECT_EQ(LayoutStore::brokenStamp(t), "2025-03-04T09-15-27Z") << c.tz;
  }
}

using testing::ScopedHome;

// An unset, empty or relative XDG_DATA_HOME falls back to HOME/.local/share, and a trailing slash
// adds no extra separator. Computing the path creates no folders.
TEST(LayoutStoreDefault, FileLivesUnderAnAbsoluteXdgDataHome) {
  TempDir dir;
  ScopedHome home(dir / "home");
  const std::string fallback = dir / "home/.local/share/Tarnhold/layouts.json";
  struct Case {
    const char* xdg;
    std::string expected;
  } cases[] = {
      {nullptr, fallback},
      {"", fallback},
      {"relative/data", fallback},
      {"/srv/data", "/srv/data/Tarnhold/layouts.json"},
      {"/srv/data/", "/srv/data/Tarnhold/layouts.json"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(LayoutStore::defaultFileURL(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{});  // nothing created
}

}  // namespace
}  // namespace tarnhold
