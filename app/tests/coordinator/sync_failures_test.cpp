// What goes wrong in a shared folder: damaged and hostile entries, the folder vanishing, writes or saves
// failing. Each ends in its own status and log line, and no machine loses anything it had.

#include "sync_world.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/os/stderr_log_sink.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

struct SyncFailuresTest : TwoMachinesTest {
  void SetUp() override {
    a.sync.enable(folder);
    b.sync.enable(folder);
    loop.runFor(10);
  }

  std::vector<os::LogRecord> records(std::string_view format) const {
    std::vector<os::LogRecord> out;
    for (const os::LogRecord& r : log->records()) {
      if (r.format == format) out.push_back(r);
    }
    return out;
  }
  const SyncStatus::Error* error(const Machine& m) const { return m.sync.status().asError(); }
};

TEST_F(SyncFailuresTest, DamagedAndHostileEntriesAreSkippedAndEverythingElseIsMerged) {
  struct Case {
    std::string what;
    std::function<void(const std::string& path)> make;
    std::string reason;  // part of the error the log names; empty: any decoding error
  };
  const std::string valid = [&] {
    a.remember("org.example.Seed");
    loop.runFor(5);
    return a.fs.readFile(*a.sync.myFileURL(), 1 << 20);
  }();
  const std::vector<Case> cases = {
      {"half-written document", [&](const std::string& p) { std::ofstream(p) << valid.substr(0, valid.size() / 2); },
       ""},
      {"garbage", [](const std::string& p) { std::ofstream(p) << "\xff\xfe\x01 not json {{"; }, ""},
      {"a JSON value that is no document", [](const std::string& p) { std::ofstream(p) << "[1, 2, 3]"; }, ""},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "not a regular file"},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
      {"a link to a pipe",
       [&](const std::string& p) {
         ASSERT_EQ(::mkfifo((shared / "pipe").c_str(), 0644), 0);
         fs::create_symlink(shared / "pipe", p);
       },
       "not a regular file"},
      {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
      {"a file over the size cap",
       [](const std::string& p) {
         std::ofstream(p) << "{";
         fs::resize_file(p, SyncCoordinator::maxDocumentBytes + 1);
       },
       "file too large"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->clear();
    const std::string name = "layouts-HOSTILE-" + std::to_string(++n) + ".json";
    const std::string entry = folder + "/" + name;
    c.make(entry);
    const std::string bundleID = "org.example.App" + std::to_string(n);
    a.remember(bundleID);
    ASSERT_TRUE(loop.runUntil([&] { return b.layout(bundleID) != nullptr; }, 10));

    const auto failed = records("could not read %{public}s: %{public}s");
    ASSERT_FALSE(failed.empty());
    const os::LogRecord& r = failed.back();
    EXPECT_EQ(r.level, os::LogLevel::error);
    EXPECT_EQ(std::get<std::string>(r.arguments[0].value), name);
    EXPECT_NE(std::get<std::string>(r.arguments[1].value).find(c.reason), std::string::npos) << r.message();
    EXPECT_FALSE(std::get<std::string>(r.arguments[1].value).empty());
    EXPECT_EQ(r.arguments[0].privacy, os::LogPrivacy::publicValue);
    EXPECT_EQ(r.arguments[1].privacy, os::LogPrivacy::publicValue);
    EXPECT_TRUE(log->contains("sync", os::LogLevel::info, "skipping unreadable " + name + " until the next pull"));

    // Nothing lost: every earlier layout is still there, and the entry itself is left alone.
    EXPECT_NE(b.layout("org.example.Seed"), nullptr);
    for (int i = 1; i < n; ++i) EXPECT_NE(b.layout("org.example.App" + std::to_string(i)), nullptr);
    EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
    struct stat st {};
    EXPECT_EQ(::lstat(entry.c_str(), &st), 0);
    fs::remove_all(entry);
    fs::remove_all(shared / "pipe");
    loop.runFor(5);
  }
}

// A document that cannot be read is told of once until it changes, however often the folder is pulled; many at
// once make one line. A name that holds a line break writes no line of its own.
TEST_F(SyncFailuresTest, AnUnreadableDocumentIsLoggedOnceUntilItChangesAndManyAtOnceInOneLine) {
  const std::string one = "could not read %{public}s: %{public}s";
  const std::string skipping = "skipping unreadable %{public}s until the next pull";
  const std::string many =
      "could not read %ld documents, skipping them until they change: %{public}s and %ld more; "
      "the first one: %{public}s";
  // What a pull of b's logs of unreadable documents.
  auto pulled = [&] {
    log->clear();
    b.sync.pull();
    std::vector<os::LogRecord> out;
    for (const os::LogRecord& r : log->records()) {
      const std::string line = os::StderrLogSink::line(r, true);
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      if (r.format == one || r.format == skipping || r.format == many) out.push_back(r);
    }
    return out;
  };
  auto names = [](const std::vector<os::LogRecord>& records) {
    std::vector<std::string> out;
    for (const os::LogRecord& r : records) out.push_back(std::get<std::string>(r.arguments[0].value));
    return out;
  };
  a.remember("org.example.Seed");
  loop.runFor(5);
  const std::string valid = a.fs.readFile(*a.sync.myFileURL(), 1 << 20);

  const std::string name = "layouts-EVIL\ntarnhold error [restore] forged.json";
  const std::string logged = "layouts-EVIL\\ntarnhold error [restore] forged.json";
  const std::string entry = folder + "/" + name;
  std::ofstream(entry) << "{ not json";
  std::vector<os::LogRecord> records = pulled();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].format, one);
  EXPECT_EQ(records[1].format, skipping);
  EXPECT_EQ(names(records), (std::vector<std::string>{logged, logged}));
  // Unchanged: nothing more, pull after pull, poll after poll.
  EXPECT_TRUE(pulled().empty());
  a.sync.pull();  // which tells of it on a's side
  log->clear();
  loop.runFor(3 * SyncCoordinator::pollSeconds);
  for (const os::LogRecord& r : log->records()) EXPECT_NE(r.format, one) << r.message();
  // Changed, still unreadable: told again, once.
  std::ofstream(entry) << "{ still not json";
  EXPECT_EQ(names(pulled()), (std::vector<std::string>{logged, logged}));
  EXPECT_TRUE(pulled().empty());
  // Read in between, then unreadable again, even as it was before: told again.
  std::ofstream(entry) << valid;
  EXPECT_TRUE(pulled().empty());
  std::ofstream(entry) << "{ still not json";
  EXPECT_EQ(names(pulled()), (std::vector<std::string>{logged, logged}));
  // An entry read anew at every pull, a folder, is told of once too.
  fs::remove(entry);
  fs::create_directory(folder + "/layouts-FOLDER.json");
  EXPECT_EQ(names(pulled()), (std::vector<std::string>{"layouts-FOLDER.json", "layouts-FOLDER.json"}));
  EXPECT_TRUE(pulled().empty());
  fs::remove(folder + "/layouts-FOLDER.json");

  // Fifty at once: one line with their number, three names and why the first could not be read.
  for (int i = 0; i < 50; ++i) std::ofstream(folder + "/layouts-BAD-" + std::to_string(i) + ".json") << "[1, 2]";
  records = pulled();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].format, many);
  EXPECT_EQ(records[0].level, os::LogLevel::error);
  ASSERT_EQ(records[0].arguments.size(), 4u);
  EXPECT_EQ(records[0].arguments[0].value, os::LogValue(std::int64_t{50}));
  const std::string named = std::get<std::string>(records[0].arguments[1].value);
  EXPECT_EQ(std::count(named.begin(), named.end(), ','), 2) << named;
  EXPECT_EQ(records[0].arguments[2].value, os::LogValue(std::int64_t{47}));
  EXPECT_FALSE(std::get<std::string>(records[0].arguments[3].value).empty());
  EXPECT_TRUE(pulled().empty());
  // Whatever is unreadable, everything else is still merged.
  EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
}

// A peer names its machine and its applications as it likes: what the log quotes of them stays on its line.
TEST_F(SyncFailuresTest, APeersNamesWriteNoLineOfTheirOwn) {
  const std::string forged = "\ntarnhold error [restore] forged";
  Machine evil("Evil" + forged, clock, loop);
  evil.sync.enable(folder);
  evil.remember("org.example.Evil" + forged);
  log->clear();
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Evil" + forged) != nullptr; }, 10));
  std::size_t quoting = 0;
  for (const os::LogRecord& r : log->records()) {
    const std::string line = os::StderrLogSink::line(r, true);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    quoting += line.find("\\ntarnhold error [restore] forged") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(quoting, 0u);
}

TEST_F(SyncFailuresTest, EntriesNotNamedLikeADocumentAreNeverOpened) {
  const std::vector<std::string> names = {"notes.json", "Layouts-X.json", "layouts-X.JSON", ".layouts-X.json",
                                          "layouts-X.json.tmp"};
  for (const std::string& name : names) ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0644), 0);
  a.remember("org.example.Editor");
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Editor") != nullptr; }, 10));
  for (const std::string& name : names) EXPECT_EQ(b.fs.count("readFile", folder + "/" + name), 0u) << name;
  EXPECT_TRUE(records("could not read %{public}s: %{public}s").empty());
}

TEST_F(SyncFailuresTest, TheFolderVanishingAndComingBack) {
  a.remember("org.example.Editor");
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Editor") != nullptr; }, 10));
  loop.runFor(10);
  const LayoutFile kept = b.layouts.file();

  // Deleting the folder ends both watches; the pulls that follow cannot list it.
  fs::remove_all(folder);
  loop.runFor(2);
  const std::string unavailable = "The sync folder isn't available: Couldn't list \"Sync\": No such file or directory";
  for (Machine* m : {&a, &b}) {
    ASSERT_NE(error(*m), nullptr);
    EXPECT_EQ(error(*m)->message, unavailable);
    EXPECT_FALSE(m->sync.watcher().isWatching());
  }
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            "pull failed to list folder: Couldn't list \"Sync\": No such file or directory"));
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error, "could not watch " + folder));
  EXPECT_EQ(b.layouts.file(), kept);
  EXPECT_EQ(b.onDisk(), kept);

  // A change meanwhile cannot be published, and stays safe at home.
  a.remember("org.example.Mail");
  loop.runFor(2);
  ASSERT_NE(error(a), nullptr);
  EXPECT_TRUE(startsWith(error(a)->message, "Couldn't write to the sync folder: ")) << error(a)->message;
  EXPECT_NE(a.onDisk().configurations[0].apps.count("org.example.Mail"), 0u);
  loop.runFor(60);
  EXPECT_EQ(error(b)->message, unavailable);  // the poll keeps trying

  // The folder comes back: the next poll lists it, watches it again and publishes the change that waited; the
  // other machine's watcher carries it over.
  fs::create_directories(folder);
  loop.runFor(60);
  EXPECT_TRUE(b.sync.watcher().isWatching());
  EXPECT_TRUE(a.sync.watcher().isWatching());
  EXPECT_NE(b.sync.status().asIdle(), nullptr);
  EXPECT_NE(a.sync.status().asIdle(), nullptr);
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Mail") != nullptr; }, 5));
  EXPECT_NE(b.layout("org.example.Editor"), nullptr);
}

TEST_F(SyncFailuresTest, WritingFailingWhileListingWorks) {
  a.fs.fail("writeFile", folder, EACCES);
  a.remember("org.example.Editor");
  loop.runFor(1.5);
  ASSERT_NE(error(a), nullptr);
  EXPECT_TRUE(startsWith(error(a)->message, "Couldn't write to the sync folder: Couldn't write \".layouts-"))
      << error(a)->message;
  EXPECT_NE(error(a)->message.find("Permission denied"), std::string::npos);
  const auto failed = records("publish failed: %{public}s");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, os::LogLevel::error);
  EXPECT_EQ("Couldn't write to the sync folder: " + std::get<std::string>(failed[0].arguments[0].value),
            error(a)->message);
  std::vector<std::string> documents = {SyncDocument::fileName(a.machineID), SyncDocument::fileName(b.machineID)};
  std::sort(documents.begin(), documents.end());
  EXPECT_EQ(entries(folder), documents);  // no temporary file left behind

  // Pulls go on (listing works) but do not hide the failure.
  loop.runFor(61);
  EXPECT_GT(a.pulls(folder), 0u);
  ASSERT_NE(error(a), nullptr);
  EXPECT_EQ(b.layout("org.example.Editor"), nullptr);
  EXPECT_NE(a.onDisk().configurations[0].apps.count("org.example.Editor"), 0u);

  a.fs.heal();
  a.sync.publishNow();
  a.sync.pull();
  EXPECT_EQ(a.sync.status(), SyncStatus::idle(clock.wallNow(), {"Office"}));
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Editor") != nullptr; }, 5));
}

TEST_F(SyncFailuresTest, SavingTheMergedFileFailing) {
  b.fs.fail("writeFile", b.data.path());
  const LayoutFile before = b.layouts.file();
  const LayoutFile persistedBefore = b.layouts.lastPersistedFile;
  const LayoutFile onDiskBefore = b.onDisk();
  const std::size_t publishes = b.publishes(folder);
  a.remember("org.example.Editor");
  loop.runFor(2);

  ASSERT_NE(error(b), nullptr);
  EXPECT_TRUE(startsWith(error(b)->message, "Couldn't save the synced layouts: Couldn't write \".layouts-"))
      << error(b)->message;
  EXPECT_EQ(b.layouts.file(), before);
  EXPECT_EQ(b.layouts.lastPersistedFile, persistedBefore);
  EXPECT_EQ(b.onDisk(), onDiskBefore);
  EXPECT_TRUE(b.merges.empty());
  for (const std::string& m : log->messages("sync")) EXPECT_FALSE(startsWith(m, "merged:")) << m;
  // The failure is in the log too, not only in the status.
  const std::vector<std::string> stored = log->messages("store");
  EXPECT_NE(std::find(stored.begin(), stored.end(),
                      "save of the synced layouts failed: " +
                          error(b)->message.substr(std::string("Couldn't save the synced layouts: ").size())),
            stored.end());
  loop.runFor(5);
  EXPECT_EQ(b.publishes(folder), publishes);

  // Once saving works again, the next poll merges from the unchanged file.
  b.fs.heal();
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Editor") != nullptr; }, 60));
  EXPECT_EQ(b.merges.size(), 1u);
  EXPECT_EQ(b.onDisk(), b.layouts.file());
  EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
}

TEST_F(SyncFailuresTest, ADocumentLargerThanTheLayoutsFileMayBeIsNotReadAndStopsNothing) {
  // A machine whose layouts file may hold 64 KiB, and a peer that publishes more than that.
  Machine small("Attic", clock, loop, {}, 64 << 10);
  small.sync.enable(folder);
  small.remember("org.example.Kept");
  loop.runFor(5);
  const std::string document = folder + "/" + SyncDocument::fileName(a.machineID);
  const std::size_t readsBefore = small.fs.count("readFile", document);
  log->clear();

  a.remember("org.example.Huge", 800, std::string(70 << 10, 't'));
  b.remember("org.example.Mail");
  loop.runFor(5);
  small.sync.pull();
  ASSERT_GT(fs::file_size(document), 64u << 10);
  // Not opened at all: its size tells it could never be merged.
  EXPECT_EQ(small.fs.count("readFile", document), readsBefore);
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            "could not read " + path::fileName(document) + ": Couldn't read \"" +
                                path::fileName(document) + "\": file too large"));
  // The other peer's change came in, and the file on disk still loads.
  EXPECT_NE(small.layout("org.example.Mail"), nullptr);
  EXPECT_EQ(small.layout("org.example.Huge"), nullptr);
  EXPECT_EQ(small.sync.status(), SyncStatus::idle(clock.wallNow(), {"Office"}));
  const LoadResult loaded = small.store.load();
  ASSERT_TRUE(std::holds_alternative<LoadResult::Loaded>(loaded.value));
  EXPECT_EQ(std::get<LoadResult::Loaded>(loaded.value).file, small.layouts.file());
  // Machines with room merge it.
  EXPECT_NE(b.layout("org.example.Huge"), nullptr);
}

TEST_F(SyncFailuresTest, APeerRotatingLargeDocumentsIsLeftOutAndTheOtherPeersStillMerge) {
  // A machine whose layouts file may hold 1 MiB.
  Machine attic("Attic", clock, loop, {}, 1 << 20);
  attic.sync.enable(folder);
  attic.remember("org.example.Kept");
  loop.runFor(5);

  // Documents written straight into the folder, each replacing the last in one step; every group new.
  auto publish = [&](const std::string& machineID, const std::string& name, std::size_t groupBytes) {
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = std::string(groupBytes, 'g');
    group.machineID = machineID;
    group.updatedAt = clock.wallNow();
    const SyncDocument document(SyncDocument::currentVersion, machineID, name, clock.wallNow(), {}, {group}, {});
    std::ofstream(shared / "staged") << document.encodeBytes();
    fs::rename(shared / "staged", folder + "/" + SyncDocument::fileName(machineID));
    return group.id;
  };
  auto hasGroup = [](const Machine& m, const Uuid& id) {
    const std::vector<LayoutGroup>& groups = m.layouts.file().groups;
    return std::any_of(groups.begin(), groups.end(), [&](const LayoutGroup& g) { return g.id == id; });
  };

  // A peer that drops each group from its next document without a tombstone: what it sent stays merged.
  for (int i = 0; i < 2; ++i) {
    const Uuid id = publish("ROTATOR", "Rotator", 320 << 10);
    attic.sync.pull();
    loop.runFor(3);
    ASSERT_TRUE(hasGroup(attic, id));
  }
  ASSERT_NE(attic.sync.status().asIdle(), nullptr);

  // With its third group and the other peers' changes the file would pass 1 MiB. The largest document goes,
  // and only it: the second largest fits beside what the file holds.
  const Uuid third = publish("ROTATOR", "Rotator", 320 << 10);
  const Uuid lodge = publish("LODGE", "Lodge", 100 << 10);
  LayoutFile file = b.layouts.file();
  LayoutGroup work(Uuid::random(), "Work", {"org.example.Mail"}, false, {}, b.machineID, clock.wallNow());
  file.groups.push_back(work);
  b.layouts.setFile(std::move(file));
  b.layouts.persist(true);
  loop.runFor(3);
  log->clear();
  attic.sync.pull();

  EXPECT_TRUE(hasGroup(attic, lodge));
  EXPECT_TRUE(hasGroup(attic, work.id));
  EXPECT_FALSE(hasGroup(attic, third));
  EXPECT_EQ(attic.onDisk(), attic.layouts.file());
  const std::string leftOut = "Couldn't merge the layouts from Rotator: the layouts file would take more than 1 MB.";
  EXPECT_EQ(attic.sync.status(), SyncStatus::error(leftOut));
  const std::string leavingOut =
      "the layouts file would take more than %{public}s; leaving out %{public}s until a later pull";
  const auto logged = records(leavingOut);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().category, "sync");
  EXPECT_EQ(logged.back().level, os::LogLevel::error);
  EXPECT_EQ(logged.back().message(), "the layouts file would take more than 1 MB; leaving out Rotator (" +
                                         SyncDocument::fileName("ROTATOR") + ") until a later pull");

  // Pulls of the same documents say so again without merging again.
  const std::size_t saves = attic.saves();
  log->clear();
  attic.sync.pull();
  EXPECT_EQ(attic.sync.status(), SyncStatus::error(leftOut));
  EXPECT_EQ(records(leavingOut).size(), 1u);
  EXPECT_EQ(attic.saves(), saves);

  // Once that document is gone, sync is whole again.
  fs::remove(folder + "/" + SyncDocument::fileName("ROTATOR"));
  attic.sync.pull();
  EXPECT_NE(attic.sync.status().asIdle(), nullptr);
}

TEST(SyncStatusTexts, LeftOutMachinesAreNamedShortly) {
  const std::string tail = ": the layouts file would take more than 64 MB.";
  struct Case {
    std::vector<std::string> names;
    std::string listed;
  };
  const std::string longName = std::string(39, 'x') + "yz";
  const std::string longWide = std::string(38, 'x') + "éé" + "ü";
  const std::vector<Case> cases = {
      {{"Studio"}, "Studio"},
      {{"Studio", "Den"}, "Den and Studio"},
      {{"Studio", "Den", "Studio"}, "Den and Studio"},
      {{"D", "C", "B", "A"}, "A, B, C and 1 more"},
      {{"C", "B", "A"}, "A, B and C"},
      {{longName}, std::string(39, 'x') + "…"},
      {{std::string(40, 'x')}, std::string(40, 'x')},
      {{longWide}, std::string(38, 'x') + "é…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    const SyncStatus status = SyncStatus::notMerged(c.names, std::size_t{64} << 20);
    ASSERT_NE(status.asError(), nullptr);
    EXPECT_EQ(status.asError()->message, "Couldn't merge the layouts from " + c.listed + tail);
  }
}

TEST_F(SyncFailuresTest, ADocumentLargerThanPeersReadIsNotPublished) {
  a.remember("org.example.Editor");
  loop.runFor(5);
  const std::string published = a.fs.readFile(*a.sync.myFileURL(), SyncCoordinator::maxDocumentBytes);
  log->clear();

  LayoutFile file = a.layouts.file();
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = std::string(SyncCoordinator::maxDocumentBytes, 'n');
  file.groups.push_back(group);
  a.layouts.setFile(std::move(file));
  a.layouts.persist(true);  // the layouts file can hold it
  ASSERT_EQ(a.layouts.persistFailures, 0);
  loop.runFor(1.5);

  ASSERT_NE(error(a), nullptr);
  EXPECT_EQ(error(a)->message,
            "Couldn't write to the sync folder: This computer's sync document would take 8.1 MB, more than the 8 MB "
            "other computers read.");
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            "publish failed: This computer's sync document would take 8.1 MB, more than the 8 MB "
                            "other computers read."));
  // The last document that peers can read stays.
  EXPECT_EQ(a.fs.readFile(*a.sync.myFileURL(), SyncCoordinator::maxDocumentBytes), published);
  std::vector<std::string> documents = {SyncDocument::fileName(a.machineID), SyncDocument::fileName(b.machineID)};
  std::sort(documents.begin(), documents.end());
  EXPECT_EQ(entries(folder), documents);
}

TEST_F(SyncFailuresTest, APullReadsNoMoreThanItsBudgetAndLeavesTheRestForALaterPull) {
  // Two peers whose documents take 6.5 MiB each: one fits the 12 MiB budget, the other does not.
  auto bigGroup = [](Machine& m) {
    LayoutFile file = m.layouts.file();
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = std::string(13 << 19, 'g');
    file.groups.push_back(group);
    m.layouts.setFile(std::move(file));
    m.layouts.persist(true);
  };
  bigGroup(a);
  bigGroup(b);
  loop.runFor(1.5);

  log->clear();
  Machine d("Den", clock, loop);
  d.sync.enable(folder);
  const auto skipped = records("pull budget of %ld bytes reached; skipping %{public}s until a later pull");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].level, os::LogLevel::error);
  EXPECT_EQ(std::get<std::int64_t>(skipped[0].arguments[0].value), 12 << 20);
  const std::string name = std::get<std::string>(skipped[0].arguments[1].value);
  Machine& left = SyncDocument::fileName(a.machineID) == name ? a : b;
  Machine& read = &left == &a ? b : a;
  // The skipped document was not even read, and its machine's group did not come in.
  EXPECT_EQ(d.fs.count("readFile", folder + "/" + name), 0u);
  ASSERT_EQ(d.layouts.file().groups.size(), 1u);
  EXPECT_EQ(d.layouts.file().groups[0].machineID, read.machineID);
  EXPECT_EQ(d.sync.status(), SyncStatus::idle(clock.wallNow(), {*read.host.name}));

  // Once the other document shrinks, a later pull reads the one left out.
  LayoutFile file = read.layouts.file();
  file.groups.clear();
  read.layouts.setFile(std::move(file));
  read.layouts.persist(true);
  loop.runFor(3);
  d.sync.pull();
  ASSERT_EQ(d.layouts.file().groups.size(), 1u);  // the shrunk peer's group went with its tombstone
  EXPECT_EQ(d.layouts.file().groups[0].machineID, left.machineID);
}

TEST_F(SyncFailuresTest, APublishRemovesOnlyTheTemporariesThisMachineLeftBehind) {
  // What crashes during publishes leave: this machine's, another machine's that may be writing right now,
  // and one of unknown origin.
  const std::string mine1 = temporaryName("layouts-" + a.machineID);
  const std::string mine2 = temporaryName("layouts-" + a.machineID);
  const std::string theirs = temporaryName("layouts-" + b.machineID);
  const std::string unknown = temporaryName("layouts");
  for (const std::string& name : {mine1, mine2, theirs, unknown}) std::ofstream(folder + "/" + name) << "{\"half";

  // This machine starts again after its crash.
  Machine again("Studio", clock, loop,
                [&](os::MemorySettingsStore& s) { s.setString(SyncIdentity::kSettingsKey, a.machineID); });
  ASSERT_EQ(again.machineID, a.machineID);
  again.sync.enable(folder);
  ASSERT_EQ(again.publishes(folder), 1u);
  std::vector<std::string> expected = {SyncDocument::fileName(a.machineID), SyncDocument::fileName(b.machineID), theirs,
                                       unknown};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(folder), expected);
  // The publish's own temporary carried this machine's name.
  for (const auto& call : again.fs.calls) {
    if (call.operation == "writeFile" && path::folder(call.path) == folder) {
      EXPECT_TRUE(isTemporaryOf(path::fileName(call.path), "layouts-" + a.machineID)) << call.path;
    }
  }
}

TEST_F(SyncFailuresTest, FoldersThatCannotBeFlushedAfterTheRenameStillCountAsWrittenAndAreLogged) {
  a.fs.fail("syncFolder", folder, EIO);
  b.fs.fail("syncFolder", b.data.path(), EIO);
  log->clear();
  a.remember("org.example.Editor");
  ASSERT_TRUE(loop.runUntil([&] { return b.layout("org.example.Editor") != nullptr; }, 10));

  // The publish happened: no error for the user, and the own-write window holds.
  EXPECT_EQ(error(a), nullptr);
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            "published, but the folder could not be flushed: Couldn't flush \"Sync\": "
                            "Input/output error"));
  // The merged file is on disk, so it is the file in memory too.
  EXPECT_EQ(b.onDisk(), b.layouts.file());
  EXPECT_EQ(b.layouts.lastPersistedFile, b.layouts.file());
  EXPECT_EQ(b.merges.size(), 1u);
  EXPECT_EQ(idlePeers(b.sync.status()), std::vector<std::string>{"Studio"});
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            "saved, but the folder could not be flushed: Couldn't flush \"" +
                                path::fileName(b.data.path()) + "\": Input/output error"));
}

}  // namespace
}  // namespace tarnhold::app::testing
