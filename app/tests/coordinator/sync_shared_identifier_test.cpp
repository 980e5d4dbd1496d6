// One identifier, two homes: a document of this home's name that another computer or home wrote is never
// published over, this home's own documents are never taken for another's whatever happened to them, a home
// given another's identifier keeps its own, and a home that takes a new identifier leaves nothing behind.

#include "sync_world.h"

#include "tarnhold/app/sync_identity.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts `bytes` in place of `path` as sync tools do: written aside, then renamed over it (a new inode).
void putBack(const std::string& path, const std::string& bytes) {
  const std::string aside = path + ".incoming";
  std::ofstream(aside, std::ios::binary) << bytes;
  fs::rename(aside, path);
}

std::vector<std::string> documentsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("layouts-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The same home started again with sync on: its settings as `settings` holds them, its layouts file as it was.
std::unique_ptr<Machine> restart(SyncWorld& w, const Machine& home, const os::MemorySettingsStore& settings) {
  auto again = std::make_unique<Machine>(*home.host.name, w.clock, w.loop, [&](os::MemorySettingsStore& s) {
    s = settings;
    s.setBool(SyncCoordinator::kEnabledKey, true);
  });
  again->layouts.current = home.layouts.file();
  again->layouts.lastPersistedFile = home.layouts.file();
  return again;
}

struct SharedIdentifierTest : TwoMachinesTest {
  void SetUp() override {
    a.sync.enable(folder);
    b.sync.enable(folder);
    a.remember("org.example.Editor");
    loop.runFor(10);
  }

  static const LayoutGroup* group(const Machine& m, const std::string& name) {
    for (const LayoutGroup& g : m.layouts.file().groups) {
      if (g.name == name) return &g;
    }
    return nullptr;
  }
  void addGroup(Machine& m, const std::string& name) {
    LayoutFile file = m.layouts.file();
    file.groups.emplace_back(Uuid::random(), name, std::vector<std::string>{}, false);
    m.layouts.setFile(std::move(file));
    m.layouts.persist(true);
  }

  // The document of `m`'s name as an earlier version, which wrote no writer token, published it from a home
  // that holds a group of its own.
  std::string publishAsAnother(const std::string& machineID) {
    const LayoutGroup theirs(Uuid::random(), "Theirs", {}, false, {}, machineID, clock.wallNow());
    const std::string bytes = SyncDocument(1, machineID, "Clone", clock.wallNow(), {}, {theirs}, {}).encodeBytes();
    putBack(folder + "/" + SyncDocument::fileName(machineID), bytes);
    return bytes;
  }
};

// This home's own mishaps: whatever became of its writes, of its preferences or of its document, a document it
// wrote is its own. Publishing goes on, and nothing says another computer uses its identifier.
TEST(SharedIdentifier, ThisHomesOwnMishapsAreNeverTakenForAnothersDocument) {
  struct Case {
    const char* name;
    // Runs on the first run; hands back the preferences a restart finds, or none for no restart.
    std::function<std::optional<os::MemorySettingsStore>(SyncWorld&, Machine&)> mishap;
  };
  auto failTwice = [](SyncWorld& w, Machine& a) {
    a.fs.fail("writeFile", w.folder);
    a.remember("org.example.Mail");
    w.loop.runFor(5);
    a.remember("org.example.Notes");
    w.loop.runFor(5);
    EXPECT_NE(a.sync.status().asError(), nullptr);
    a.fs.heal();
  };
  const Case cases[] = {
      {"two publishes fail, then a restart",
       [&](SyncWorld& w, Machine& a) -> std::optional<os::MemorySettingsStore> {
         failTwice(w, a);
         return a.settings;
       }},
      {"two publishes fail, then a sync tool writes the same bytes back",
       [&](SyncWorld& w, Machine& a) -> std::optional<os::MemorySettingsStore> {
         failTwice(w, a);
         putBack(*a.sync.myFileURL(), contents(*a.sync.myFileURL()));
         w.loop.runFor(5);
         return std::nullopt;
       }},
      {"a crash keeps the preferences of two publishes before",
       [](SyncWorld& w, Machine& a) -> std::optional<os::MemorySettingsStore> {
         const os::MemorySettingsStore before = a.settings;
         a.remember("org.example.Mail");
         w.loop.runFor(5);
         a.remember("org.example.Notes");
         w.loop.runFor(5);
         return before;
       }},
      {"a backup puts back a document from before a restart",
       [](SyncWorld& w, Machine& a) -> std::optional<os::MemorySettingsStore> {
         const std::string earlier = contents(*a.sync.myFileURL());
         a.sync.disable();
         auto again = restart(w, a, a.settings);
         again->sync.start();  // publishes twice
         w.loop.runFor(5);
         putBack(*again->sync.myFileURL(), earlier);
         w.loop.runFor(5);
         again->sync.disable();
         return again->settings;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncWorld w;
    Machine a("Studio", w.clock, w.loop);
    Machine peer("Office", w.clock, w.loop);
    a.sync.enable(w.folder);
    peer.sync.enable(w.folder);
    a.remember("org.example.Editor");
    w.loop.runFor(5);

    const std::optional<os::MemorySettingsStore> settings = c.mishap(w, a);
    std::unique_ptr<Machine> again;
    Machine* home = &a;
    if (settings) {
      a.sync.disable();
      again = restart(w, a, *settings);
      home = again.get();
      home->sync.start();
      w.loop.runFor(5);
    }
    const std::size_t publishes = home->publishes(w.folder);
    home->remember("org.example.Calendar");
    w.loop.runFor(5);
    const SyncStatus status = home->sync.status();
    EXPECT_TRUE(status.asIdle()) << (status.asError() ? status.asError()->message : "");
    EXPECT_GT(home->publishes(w.folder), publishes);
    const SyncDocument published = SyncDocument::decodeBytes(contents(*home->sync.myFileURL()));
    EXPECT_EQ(published.machineName, "Studio");
    EXPECT_EQ(published.configurations.at(0).apps.count("org.example.Calendar"), 1u);
    // The peer has it too.
    EXPECT_TRUE(w.loop.runUntil([&] { return peer.layout("org.example.Calendar") != nullptr; }, 10));
  }
}

// With the folder full, a publish fails; once it has room again, the next poll publishes what waited.
TEST_F(SharedIdentifierTest, PublishingResumesOnceTheFolderHasRoomAgain) {
  a.fs.fail("writeFile", folder);
  a.remember("org.example.Mail");
  loop.runFor(5);
  ASSERT_NE(a.sync.status().asError(), nullptr);
  a.fs.heal();
  loop.runFor(SyncCoordinator::pollSeconds + SyncCoordinator::pollToleranceSeconds + 5);
  EXPECT_TRUE(a.sync.status().asIdle());
  const SyncDocument published = SyncDocument::decodeBytes(contents(*a.sync.myFileURL()));
  EXPECT_EQ(published.configurations.at(0).apps.count("org.example.Mail"), 1u);
}

// A home that had an identifier of its own and is given another's (its settings copied from the other home,
// or its disk cloned) keeps its own: the other's document stays as the other wrote it, nothing of the other's is
// published as this home's, and both merge both ways.
TEST_F(SharedIdentifierTest, AHomeGivenAnothersIdentifierKeepsItsOwn) {
  struct Case {
    const char* name;
    bool othersDocumentThere;  // else only the other's items in the layouts file tell
  };
  for (const Case c : {Case{"another's document there", true}, Case{"only another's items", false}}) {
    SCOPED_TRACE(c.name);
    SyncWorld world;
    Machine owner("Studio", world.clock, world.loop);
    Machine home("Office", world.clock, world.loop);
    owner.sync.enable(world.folder);
    home.sync.enable(world.folder);
    // Apart: a folder event within the own-write window of a publish is taken for that publish.
    world.loop.runFor(5);
    addGroup(owner, "Owner's");
    world.loop.runFor(5);
    addGroup(home, "Home's");
    world.loop.runFor(5);
    ASSERT_NE(group(home, "Owner's"), nullptr);
    const std::string ownersDocument = *owner.sync.myFileURL();
    if (!c.othersDocumentThere) owner.sync.removeMyFile();
    const std::string ownersBytes = c.othersDocumentThere ? contents(ownersDocument) : "";
    home.sync.disable();

    // The owner's identifier, copied into both places.
    os::MemorySettingsStore copied = home.settings;
    copied.setString(SyncIdentity::kSettingsKey, owner.machineID);
    std::unique_ptr<Machine> restarted = restart(world, home, copied);
    Machine& again = *restarted;
    again.sync.start();
    world.loop.runFor(5);

    EXPECT_EQ(again.sync.machineID(), home.machineID);
    EXPECT_EQ(again.layouts.machineID(), home.machineID);
    EXPECT_EQ(again.settings.stringValue(SyncIdentity::kSettingsKey), home.machineID);
    EXPECT_TRUE(world.log->contains(
        "sync", os::LogLevel::info,
        SyncDocument::fileName(owner.machineID) +
            " in the sync folder or the layouts file is another computer's or home's: this computer keeps its sync "
            "identifier " +
            home.machineID));
    EXPECT_EQ(c.othersDocumentThere ? contents(ownersDocument) : "", ownersBytes);
    ASSERT_NE(group(again, "Owner's"), nullptr);
    ASSERT_NE(group(again, "Home's"), nullptr);
    EXPECT_EQ(group(again, "Owner's")->machineID, owner.machineID);
    EXPECT_EQ(group(again, "Home's")->machineID, home.machineID);
    if (!c.othersDocumentThere) continue;

    // Both go on: each one's change reaches the other, and neither shows an error.
    addGroup(owner, "Owner's second");
    world.loop.runFor(5);
    addGroup(again, "Home's second");
    world.loop.runFor(5);
    EXPECT_NE(group(again, "Owner's second"), nullptr);
    ASSERT_NE(group(owner, "Home's second"), nullptr);
    EXPECT_EQ(group(owner, "Home's second")->machineID, home.machineID);
    EXPECT_EQ(idlePeers(owner.sync.status()), std::vector<std::string>{"Office"});
    EXPECT_EQ(idlePeers(again.sync.status()), std::vector<std::string>{"Studio"});
    EXPECT_EQ(SyncDocument::decodeBytes(contents(ownersDocument)).machineName, "Studio");
  }
}

// A home that took no writer token yet (an earlier version made none) knows its own document by what it holds.
TEST_F(SharedIdentifierTest, AnEarlierVersionsDocumentIsThisHomesWhenItHoldsNothingThisHomeDoesNot) {
  // As an earlier version published it: without a writer token.
  a.sync.disable();
  const std::string mine = *a.sync.myFileURL();
  SyncDocument earlier = SyncDocument::decodeBytes(contents(mine));
  earlier.writer.reset();
  putBack(mine, earlier.encodeBytes());
  os::MemorySettingsStore before = a.settings;
  before.remove(SyncCoordinator::kWriterKey);

  auto again = restart(*this, a, before);
  again->sync.start();
  loop.runFor(5);
  EXPECT_TRUE(again->sync.status().asIdle());
  EXPECT_TRUE(SyncDocument::decodeBytes(contents(mine)).writer.has_value());
  again->sync.disable();

  // One holding a group this home never had was another's.
  const std::string theirs = publishAsAnother(a.machineID);
  auto other = restart(*this, a, before);
  other->sync.start();
  loop.runFor(5);
  EXPECT_EQ(other->sync.status(), SyncStatus::identifierInUse());
  EXPECT_EQ(contents(mine), theirs);
  EXPECT_TRUE(log->contains("sync", os::LogLevel::error,
                            SyncDocument::fileName(a.machineID) +
                                " in the sync folder is another computer's or home's, which uses this computer's "
                                "identifier " +
                                a.machineID +
                                "; this computer does not publish over it until it has an identifier of its own"));
}

// Two homes to which an earlier version gave one identifier, both without a writer token: the one that finds
// the other's document under it is told, and whichever of them then takes a new identifier, both publish, both
// merge both ways, neither shows an error, each keeps what it made, and no document is left of an identifier
// nobody goes by.
TEST_F(SharedIdentifierTest, AHomeToldOfASharedIdentifierAndTheWayOutFromEitherHome) {
  struct Case {
    const char* name;
    bool theToldOneLeaves;
  };
  for (const Case c : {Case{"the home told takes a new one", true}, Case{"the other takes a new one", false}}) {
    SCOPED_TRACE(c.name);
    SyncWorld world;
    const std::string sharedID = "3690FFFD-8813-41BB-9E6B-77EA90E4B845";
    auto withShared = [&](os::MemorySettingsStore& s) { s.setString(SyncIdentity::kSettingsKey, sharedID); };
    auto first = std::make_unique<Machine>("Studio", world.clock, world.loop, withShared);
    auto second = std::make_unique<Machine>("Office", world.clock, world.loop, withShared);
    addGroup(*first, "First's");
    addGroup(*second, "Second's");
    first->sync.enable(world.folder);
    world.loop.runFor(5);
    second->sync.enable(world.folder);
    world.loop.runFor(5);

    const std::string sharedDocument = world.folder + "/" + SyncDocument::fileName(sharedID);
    EXPECT_TRUE(first->sync.status().asIdle());
    EXPECT_EQ(second->sync.status(), SyncStatus::identifierInUse());
    EXPECT_EQ(SyncDocument::decodeBytes(contents(sharedDocument)).machineName, "Studio");
    EXPECT_EQ(group(*second, "First's"), nullptr);  // it never reads the document of its own name

    // The way out: quit, remove the identifier from both places, start again.
    std::unique_ptr<Machine>& leaving = c.theToldOneLeaves ? second : first;
    leaving->sync.disable();
    os::MemorySettingsStore settings = leaving->settings;
    settings.remove(SyncIdentity::kSettingsKey);
    leaving = restart(world, *leaving, settings);
    ASSERT_NE(leaving->machineID, sharedID);
    leaving->sync.start();
    // Within a poll at the latest (a folder event within a publish's own-write window waits for it).
    world.loop.runFor(SyncCoordinator::pollSeconds + SyncCoordinator::pollToleranceSeconds + 5);

    const std::string fresh = leaving->sync.machineID();
    EXPECT_EQ(fresh, leaving->machineID);
    EXPECT_EQ(documentsIn(world.folder), (std::vector<std::string>{SyncDocument::fileName(std::min(sharedID, fresh)),
                                                                   SyncDocument::fileName(std::max(sharedID, fresh))}));
    for (Machine* home : {first.get(), second.get()}) {
      EXPECT_TRUE(home->sync.status().asIdle()) << *home->host.name;
      EXPECT_EQ(idlePeers(home->sync.status()), std::vector<std::string>{home == first.get() ? "Office" : "Studio"});
      ASSERT_NE(group(*home, "First's"), nullptr) << *home->host.name;
      ASSERT_NE(group(*home, "Second's"), nullptr) << *home->host.name;
      EXPECT_EQ(group(*home, "First's")->machineID, first->sync.machineID()) << *home->host.name;
      EXPECT_EQ(group(*home, "Second's")->machineID, second->sync.machineID()) << *home->host.name;
    }
    EXPECT_EQ(SyncDocument::decodeBytes(contents(sharedDocument)).machineName,
              c.theToldOneLeaves ? "Studio" : "Office");
  }
}

// "Remove My File" leaves another's document in place.
TEST_F(SharedIdentifierTest, RemovingThisHomesFileLeavesAnothers) {
  const std::string mine = *a.sync.myFileURL();
  a.sync.disable();
  os::MemorySettingsStore noToken = a.settings;
  noToken.remove(SyncCoordinator::kWriterKey);
  const std::string theirs = publishAsAnother(a.machineID);
  auto again = restart(*this, a, noToken);
  again->sync.removeMyFile();
  EXPECT_EQ(contents(mine), theirs);
  EXPECT_TRUE(log->contains(
      "sync", os::LogLevel::info,
      "left " + SyncDocument::fileName(a.machineID) + " in the sync folder: another computer or home wrote it"));
}

}  // namespace
}  // namespace tarnhold::app::testing
