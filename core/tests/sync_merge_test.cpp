#include "tarnhold/sync_merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold {
namespace {

using Kind = Tombstone::Kind;
using std::chrono::seconds;

const Date t0 = date::utc(2025, 3, 1, 12);
Date at(int s) {
  return t0 + seconds(s);
}

const std::string local = "LOCAL";
// Peer machines: identifier and published name, used by index in the tables below.
const std::string peerIDs[] = {"P0", "P1", "P2"};
const std::string peerNames[] = {"Office", "Studio", "Attic"};

AppLayout layout(std::string appName, Date savedAt, std::optional<std::string> machine = local) {
  AppLayout l;
  l.appName = std::move(appName);
  l.savedAt = savedAt;
  l.machineID = std::move(machine);
  return l;
}

DisplayConfiguration setup(std::string id, AppLayoutMap apps, std::string name = "Desk") {
  DisplayInfo d;
  d.uuid = id;
  d.name = name + " display";
  d.width = 1920;
  d.height = 1080;
  return DisplayConfiguration(std::move(id), std::move(name), {d}, std::move(apps));
}

LayoutGroup group(const Uuid& id, std::string name, std::optional<Date> updatedAt,
                  std::optional<std::string> machine = local) {
  return LayoutGroup(id, std::move(name), {"x.y"}, false, {}, std::move(machine), updatedAt);
}

Uuid uuid(const char* s) {
  return *Uuid::parse(s);
}
const Uuid g1 = uuid("11111111-1111-4111-8111-111111111111");

SyncDocument peer(int index, std::vector<DisplayConfiguration> configs, std::vector<LayoutGroup> groups = {},
                  std::vector<Tombstone> tombstones = {}) {
  const std::string& id = peerIDs[index];
  return SyncDocument(1, id, peerNames[index], t0, std::move(configs), std::move(groups), std::move(tombstones));
}

LayoutFile fileWith(std::vector<DisplayConfiguration> configs, std::vector<LayoutGroup> groups = {},
                    std::vector<Tombstone> tombstones = {}) {
  LayoutFile f = LayoutFile::empty();
  f.configurations = std::move(configs);
  f.groups = std::move(groups);
  f.tombstones = std::move(tombstones);
  return f;
}

const AppLayout* find(const LayoutFile& f, const std::string& setupID, const std::string& bundleID) {
  for (const auto& c : f.configurations) {
    if (c.id != setupID) continue;
    auto it = c.apps.find(bundleID);
    return it == c.apps.end() ? nullptr : &it->second;
  }
  return nullptr;
}

struct Copy {
  int peer;  // index into peerIDs
  int savedAt;
};

TEST(SyncMerge, TheLatestLayoutWinsAndATieKeepsTheLocalCopy) {
  struct Case {
    const char* what;
    std::optional<int> local;  // this machine's copy's save time, none when it has no copy
    std::vector<Copy> peers;
    std::string winner;  // "local" or the winning peer's identifier
    MergeChanges::Counts counted;
  } cases[] = {
      {"a later peer copy wins", 0, {{0, 5}}, "P0", {{"Office", 1}}},
      {"a tie keeps the local copy", 5, {{0, 5}}, "local", {}},
      {"an earlier peer copy loses", 5, {{0, 4}}, "local", {}},
      {"the latest of several peers wins", 0, {{0, 3}, {1, 7}, {2, 5}}, "P1", {{"Studio", 1}}},
      {"the local copy wins a tie after an earlier peer", 5, {{0, 3}, {1, 5}}, "local", {}},
      {"peers tied: the earlier document wins", 0, {{1, 7}, {0, 7}}, "P1", {{"Studio", 1}}},
      {"a layout only a peer has is added", std::nullopt, {{2, 1}}, "P2", {{"Attic", 1}}},
      {"peers tied without a local copy", std::nullopt, {{0, 3}, {1, 3}}, "P0", {{"Office", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutFile mine = fileWith({setup("A", {})});
    if (c.local) mine.configurations[0].apps.emplace("x.y", layout("local", at(*c.local)));
    std::vector<SyncDocument> remotes;
    for (const Copy& p : c.peers) {
      remotes.push_back(peer(p.peer, {setup("A", {{"x.y", layout(peerIDs[p.peer], at(p.savedAt), peerIDs[p.peer])}})}));
    }
    auto result = SyncMerge::merge(mine, remotes, t0);
    const AppLayout* kept = find(result.file, "A", "x.y");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->appName, c.winner);
    // A peer's copy is stored exactly as sent, its owner included.
    EXPECT_EQ(kept->machineID, c.winner == "local" ? local : c.winner);
    EXPECT_EQ(result.changes.layouts, c.counted);
    EXPECT_TRUE(result.changes.groups.empty());
    ASSERT_EQ(result.file.configurations.size(), 1u);
    EXPECT_EQ(result.file.configurations[0].name, "Desk");
  }
}

TEST(SyncMerge, APeerRepublishingWhatThisMachineTookOverChangesNothing) {
  AppLayout taken = layout("Editor", at(3), peerIDs[0]);
  LayoutGroup takenGroup = group(g1, "Work", at(4), peerIDs[0]);
  LayoutFile mine = fileWith({setup("A", {{"x.y", taken}, {"p.q", layout("Own", at(1))}})}, {takenGroup},
                             {Tombstone(Kind::appLayout, "A|gone", at(-10), local)});
  std::vector<SyncDocument> remotes = {peer(0, {setup("A", {{"x.y", taken}}, "Peer's name")}, {takenGroup})};

  auto once = SyncMerge::merge(mine, remotes, t0);
  EXPECT_EQ(once.file, mine);
  EXPECT_TRUE(once.changes.isEmpty());
  auto twice = SyncMerge::merge(once.file, remotes, t0);
  EXPECT_EQ(twice.file, mine);
  EXPECT_TRUE(twice.changes.isEmpty());
}

TEST(SyncMerge, ATombstoneLaterThanTheWinningLayoutDeletesIt) {
  struct Case {
    const char* what;
    std::optional<int> local;  // save time of this machine's copy
    std::optional<int> peer;   // save time of P0's copy
    Kind kind;
    std::string key;
    int deletedAt;
    std::string writer;  // the tombstone's machine identifier
    bool inPeerDocument;
    bool deleted;
    MergeChanges::Counts counted;
  } cases[] = {
      {"later layout tombstone", 10, {}, Kind::appLayout, "A|x.y", 11, local, false, true, {{"another computer", 1}}},
      {"equal layout tombstone", 10, {}, Kind::appLayout, "A|x.y", 10, local, false, false, {}},
      {"earlier layout tombstone", 10, {}, Kind::appLayout, "A|x.y", 9, local, false, false, {}},
      {"later setup tombstone", 10, {}, Kind::configuration, "A", 11, local, false, true, {{"another computer", 1}}},
      {"equal setup tombstone", 10, {}, Kind::configuration, "A", 10, local, false, false, {}},
      {"tombstone for another layout", 10, {}, Kind::appLayout, "A|p.q", 20, local, false, false, {}},
      {"tombstone for another setup", 10, {}, Kind::configuration, "B", 20, local, false, false, {}},
      {"group tombstone with the same key", 10, {}, Kind::group, "A|x.y", 20, local, false, false, {}},
      {"a peer's tombstone counts under its name",
       10,
       {},
       Kind::appLayout,
       "A|x.y",
       11,
       "P0",
       true,
       true,
       {{"Office", 1}}},
      {"a tombstone by a machine no document names",
       10,
       {},
       Kind::configuration,
       "A",
       11,
       "P9",
       true,
       true,
       {{"another computer", 1}}},
      {"a peer's layout deleted is not counted when this machine never had it",
       {},
       10,
       Kind::appLayout,
       "A|x.y",
       11,
       "P0",
       true,
       true,
       {}},
      {"the tombstone deletes the winner, a newer peer copy",
       10,
       20,
       Kind::appLayout,
       "A|x.y",
       21,
       local,
       false,
       true,
       {{"another computer", 1}}},
      {"a peer copy newer than the tombstone survives it",
       10,
       30,
       Kind::appLayout,
       "A|x.y",
       20,
       local,
       false,
       false,
       {{"Office", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tombstone stone(c.kind, c.key, at(c.deletedAt), c.writer);
    // Saved after every tombstone in the table, so it stays.
    LayoutFile mine = fileWith({setup("A", {{"p.q", layout("Other", at(100))}})});
    if (c.local) mine.configurations[0].apps.emplace("x.y", layout("local", at(*c.local)));
    if (!c.inPeerDocument) mine.tombstones.push_back(stone);
    SyncDocument doc = peer(0, {});
    if (c.peer) doc.configurations.push_back(setup("A", {{"x.y", layout("P0", at(*c.peer), "P0")}}));
    if (c.inPeerDocument) doc.tombstones.push_back(stone);

    auto result = SyncMerge::merge(mine, {doc}, t0);
    EXPECT_EQ(find(result.file, "A", "x.y") == nullptr, c.deleted);
    EXPECT_NE(find(result.file, "A", "p.q"), nullptr);
    EXPECT_EQ(result.changes.layouts, c.counted);
    EXPECT_EQ(result.file.tombstones, mine.tombstones);  // only this machine's own tombstones stay
  }
}

TEST(SyncMerge, ASetupTombstoneDeletesItsOlderLayoutsAndAnEmptiedSetupGoes) {
  LayoutFile mine = fileWith({
      setup("A", {{"x.old", layout("X", at(10))}, {"y.new", layout("Y", at(30))}}),
      setup("B", {{"z.old", layout("Z", at(10))}}),
      setup("C", {}, "Never had layouts"),
  });
  SyncDocument doc =
      peer(0, {setup("A", {{"w.peer", layout("W", at(15), "P0")}}), setup("B", {})}, {},
           {Tombstone(Kind::configuration, "A", at(20), "P0"), Tombstone(Kind::configuration, "B", at(20), "P0"),
            Tombstone(Kind::configuration, "C", at(20), "P0")});
  auto result = SyncMerge::merge(mine, {doc}, t0);

  ASSERT_EQ(result.file.configurations.size(), 2u);
  EXPECT_EQ(result.file.configurations[0], setup("A", {{"y.new", layout("Y", at(30))}}));
  EXPECT_EQ(result.file.configurations[1], setup("C", {}, "Never had layouts"));
  // X and Z were this machine's; W never was.
  EXPECT_EQ(result.changes.layouts, (MergeChanges::Counts{{"Office", 2}}));
  EXPECT_TRUE(result.file.tombstones.empty());
}

TEST(SyncMerge, TombstonesOlderThanTheLifetimeAreDropped) {
  const auto lifetime = seconds(7776000);
  EXPECT_EQ(SyncMerge::tombstoneLifetime, 7776000.0);
  struct Case {
    const char* what;
    Date deletedAt;
    bool kept;
  } cases[] = {
      {"exactly the lifetime old", t0 - lifetime, true},
      {"a moment older than the lifetime", t0 - lifetime - std::chrono::microseconds(1), false},
      {"a year old", t0 - seconds(365 * 86400), false},
      {"a day old", t0 - seconds(86400), true},
      {"deleted now", t0, true},
      {"dated in the future", t0 + seconds(86400 * 400), true},
  };
  LayoutFile mine = fileWith({setup("A", {{"x.y", layout("X", at(0))}})});
  std::vector<Tombstone> expected;
  for (const auto& c : cases) {
    Tombstone t(Kind::appLayout, std::string("S|") + c.what, c.deletedAt, local);
    mine.tombstones.push_back(t);
    if (c.kept) expected.push_back(t);
  }
  // A peer's tombstones never enter the file, however fresh.
  SyncDocument doc = peer(0, {}, {}, {Tombstone(Kind::group, "K", t0, "P0")});
  auto result = SyncMerge::merge(mine, {doc}, t0);
  EXPECT_EQ(result.file.tombstones, expected);
  EXPECT_EQ(result.file.configurations, mine.configurations);
  EXPECT_TRUE(result.changes.isEmpty());
}

TEST(SyncMerge, WithoutPeersOnlyOwnTombstonesAndExpiryChangeTheFile) {
  const Uuid g2 = uuid("22222222-2222-4222-8222-222222222222");
  const Uuid g3 = uuid("33333333-3333-4333-8333-333333333333");
  LayoutFile mine =
      fileWith({setup("B", {{"x.y", layout("X", at(0))}}), setup("A", {{"p.q", layout("P", at(0))}}), setup("E", {})},
               {group(g2, "Two", at(0)), group(g1, "One", std::nullopt), group(g3, "Three", at(5))},
               {Tombstone(Kind::configuration, "A", at(1), local), Tombstone(Kind::group, g1.string(), at(-100), local),
                Tombstone(Kind::group, g3.string(), at(1), local)});
  mine.version = 7;
  mine.settings.restoreOnLaunch = false;
  mine.settings.displaySettleSeconds = 1.5;

  auto result = SyncMerge::merge(mine, {}, t0);
  LayoutFile expected = mine;
  expected.configurations.erase(expected.configurations.begin() + 1);  // lost its only layout
  expected.groups.erase(expected.groups.begin() + 1);                  // no update time: any tombstone wins
  EXPECT_EQ(result.file, expected);
  EXPECT_EQ(result.file.version, 7);
  EXPECT_EQ(result.changes.layouts, (MergeChanges::Counts{{"another computer", 1}}));
  EXPECT_EQ(result.changes.groups, (MergeChanges::Counts{{"another computer", 1}}));
}

TEST(SyncMerge, MachineNamesComeFromTheFirstDocumentWithThatIdentifier) {
  SyncDocument office = peer(0, {setup("A", {{"a.one", layout("1", at(1), "P0")}})});
  SyncDocument renamed = peer(0, {setup("A", {{"a.two", layout("2", at(1), "P0")}})});
  renamed.machineName = "Renamed";
  // Another machine with the same name shares its count.
  SyncDocument namesake = peer(1, {setup("A", {{"a.three", layout("3", at(1), "P1")}})});
  namesake.machineName = "Office";
  // A deletion counts under the name the documents give the tombstone's writer.
  SyncDocument deleter = peer(2, {}, {}, {Tombstone(Kind::appLayout, "A|a.mine", at(5), "P0")});

  LayoutFile mine = fileWith({setup("A", {{"a.mine", layout("Mine", at(1))}})});
  auto result = SyncMerge::merge(mine, {office, renamed, namesake, deleter}, t0);
  EXPECT_EQ(result.changes.layouts, (MergeChanges::Counts{{"Office", 4}}));
  EXPECT_EQ(result.changes.notice(), "Synced from Office: 4 layouts");
}

TEST(SyncMerge, GroupsFollowTheSameRules) {
  struct Case {
    const char* what;
    std::optional<std::optional<int>> local;  // this machine's copy and its update time
    std::vector<std::pair<int, std::optional<int>>> peers;
    std::optional<Tombstone> tombstone;  // in this machine's file
    std::optional<std::string> winner;   // none when deleted
    MergeChanges::Counts counted;
  } cases[] = {
      {"a later peer copy wins", 0, {{0, 5}}, {}, "P0", {{"Office", 1}}},
      {"a tie keeps the local copy", 5, {{0, 5}}, {}, "local", {}},
      {"a copy without update time loses to one with", std::optional<int>(), {{0, -1000}}, {}, "P0", {{"Office", 1}}},
      {"two copies without update time: the local one wins",
       std::optional<int>(),
       {{0, std::nullopt}},
       {},
       "local",
       {}},
      {"peers tied: the earlier document wins", {}, {{1, 3}, {0, 3}}, {}, "P1", {{"Studio", 1}}},
      {"a later tombstone deletes", 5, {{0, 2}}, Tombstone(Kind::group, g1.string(), at(6), "P0"), {}, {{"Office", 1}}},
      {"an equal tombstone does not", 5, {}, Tombstone(Kind::group, g1.string(), at(5), local), "local", {}},
      {"any tombstone deletes a group without update time",
       std::optional<int>(),
       {},
       Tombstone(Kind::group, g1.string(), date::utc(1970, 1, 1), local),
       {},
       {{"another computer", 1}}},
      {"a peer's group deleted is not counted when this machine never had it",
       {},
       {{0, 5}},
       Tombstone(Kind::group, g1.string(), at(6), local),
       {},
       {}},
      {"the tombstone key is the upper-case UUID",
       5,
       {},
       Tombstone(Kind::group, "11111111-1111-4111-8111-11111111111a", at(9), local),
       "local",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto time = [](std::optional<int> s) { return s ? std::optional<Date>(at(*s)) : std::nullopt; };
    LayoutFile mine = fileWith({});
    if (c.local) mine.groups.push_back(group(g1, "local", time(*c.local)));
    if (c.tombstone) mine.tombstones.push_back(*c.tombstone);
    std::vector<SyncDocument> remotes;
    for (const auto& [index, updated] : c.peers) {
      remotes.push_back(peer(index, {}, {group(g1, peerIDs[index], time(updated), peerIDs[index])}));
    }
    // Names known for the tombstone writers in the table.
    remotes.push_back(peer(0, {}));

    auto result = SyncMerge::merge(mine, remotes, t0);
    if (c.winner) {
      ASSERT_EQ(result.file.groups.size(), 1u);
      EXPECT_EQ(result.file.groups[0].name, *c.winner);
    } else {
      EXPECT_TRUE(result.file.groups.empty());
    }
    EXPECT_EQ(result.changes.groups, c.counted);
    EXPECT_TRUE(result.changes.layouts.empty());
  }
}

TEST(SyncMerge, NewGroupsFollowTheLocalOnesInUuidOrder) {
  const Uuid a = uuid("0A000000-0000-4000-8000-000000000000");
  const Uuid b = uuid("0B000000-0000-4000-8000-000000000000");
  const Uuid c = uuid("C0000000-0000-4000-8000-000000000000");
  const Uuid z = uuid("FF000000-0000-4000-8000-000000000000");
  LayoutFile mine = fileWith({}, {group(z, "Z", at(0)), group(g1, "One", at(0))});
  std::vector<SyncDocument> remotes = {peer(0, {}, {group(c, "C", at(1), "P0"), group(g1, "One+", at(1), "P0")}),
                                       peer(1, {}, {group(b, "B", at(1), "P1"), group(a, "A", at(1), "P1")})};
  for (int pass = 0; pass < 2; ++pass) {
    auto result = SyncMerge::merge(mine, remotes, t0);
    std::vector<std::string> names;
    for (const auto& g : result.file.groups) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "One+", "A", "B", "C"}));
    EXPECT_EQ(result.changes.groups, (MergeChanges::Counts{{"Office", 2}, {"Studio", 2}}));
    std::swap(remotes[0], remotes[1]);  // the document order makes no difference here
  }
}

TEST(SyncMerge, ASetupOnlyPeersHaveTakesTheLatestKeptLayoutsNameAndDisplays) {
  struct Case {
    const char* what;
    int savedAt0, savedAt1;  // save times of P0's and P1's layouts in the new setup
    bool swapDocuments;
    std::string name;
  } cases[] = {
      {"the later save decides", 20, 10, false, "P0's name"},
      {"the later save decides, whatever the order", 10, 20, true, "P1's name"},
      {"a tie goes to the later machine identifier", 10, 10, false, "P1's name"},
      {"a tie goes to the later machine identifier, whatever the order", 10, 10, true, "P1's name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutFile mine = fileWith({setup("Z", {{"x.y", layout("X", at(0))}}, "Mine")});
    std::vector<SyncDocument> remotes = {
        peer(0, {setup("N", {{"a.b", layout("A", at(c.savedAt0), "P0")}}, "P0's name"),
                 setup("Z", {{"x.y", layout("X", at(0), "P0")}}, "Renamed by P0")}),
        peer(1, {setup("N", {{"c.d", layout("C", at(c.savedAt1), "P1")}}, "P1's name"),
                 setup("M", {{"e.f", layout("E", at(1), "P1")}}, "Other")}),
    };
    if (c.swapDocuments) std::swap(remotes[0], remotes[1]);
    auto result = SyncMerge::merge(mine, remotes, t0);
    ASSERT_EQ(result.file.configurations.size(), 3u);
    // This machine's setups come first and keep their own names; new ones follow in id order.
    EXPECT_EQ(result.file.configurations[0].name, "Mine");
    EXPECT_EQ(result.file.configurations[1].id, "M");
    EXPECT_EQ(result.file.configurations[2].id, "N");
    EXPECT_EQ(result.file.configurations[2].name, c.name);
    EXPECT_EQ(result.file.configurations[2].displays[0].name, c.name + " display");
    EXPECT_EQ(result.file.configurations[2].apps.size(), 2u);
  }
}

TEST(SyncMerge, APeerSetupWithoutKeptLayoutsIsNotAdded) {
  SyncDocument doc = peer(0, {setup("N", {{"a.b", layout("A", at(1), "P0")}})}, {},
                          {Tombstone(Kind::configuration, "N", at(2), "P0")});
  auto result = SyncMerge::merge(fileWith({}), {doc}, t0);
  EXPECT_TRUE(result.file.configurations.empty());
  EXPECT_TRUE(result.changes.isEmpty());
}

TEST(SyncMerge, APeerGroupWhoseIdWasMadeAtReadingIsSkipped) {
  // The peer wrote one group without an id and one with a null id: each reading makes new ones.
  SyncDocument published = peer(0, {}, {group(g1, "Kept", at(1), "P0")});
  nlohmann::json j = nlohmann::json::parse(published.encodeBytes());
  nlohmann::json noId = j["groups"][0];
  noId.erase("id");
  noId["name"] = "No id";
  nlohmann::json nullId = noId;
  nullId["id"] = nullptr;
  nullId["name"] = "Null id";
  j["groups"].push_back(noId);
  j["groups"].push_back(nullId);
  const std::string bytes = j.dump();

  LayoutFile mine = fileWith({}, {group(uuid("22222222-2222-4222-8222-222222222222"), "Own", at(0))});
  auto first = SyncMerge::merge(mine, {SyncDocument::decodeBytes(bytes)}, t0);
  ASSERT_EQ(first.file.groups.size(), 2u);
  EXPECT_EQ(first.file.groups[1].name, "Kept");
  EXPECT_EQ(first.changes.groups, (MergeChanges::Counts{{"Office", 1}}));

  // Every pull reads the document anew; the same document merged again adds nothing.
  auto second = SyncMerge::merge(first.file, {SyncDocument::decodeBytes(bytes)}, t0);
  EXPECT_EQ(second.file, first.file);
  EXPECT_TRUE(second.changes.isEmpty());
}

TEST(SyncMerge, AnIdListedTwiceLocallyYieldsOneSetupAndOneGroup) {
  LayoutFile mine = fileWith(
      {setup("A", {{"x.y", layout("X", at(0))}}, "First"), setup("A", {{"p.q", layout("P", at(0))}}, "Second")},
      {group(g1, "One", at(0)), group(g1, "Again", at(1))});
  auto result = SyncMerge::merge(mine, {}, t0);
  ASSERT_EQ(result.file.configurations.size(), 1u);
  EXPECT_EQ(result.file.configurations[0],
            setup("A", {{"x.y", layout("X", at(0))}, {"p.q", layout("P", at(0))}}, "First"));
  ASSERT_EQ(result.file.groups.size(), 1u);
  EXPECT_EQ(result.file.groups[0].name, "Again");
  EXPECT_TRUE(result.changes.isEmpty());
}

// The sync caps rely on this: whatever a pull reads takes at most four times its bytes once merged into the
// layouts file, however compactly a peer wrote it.
TEST(SyncMerge, AMergedDocumentTakesAtMostFourTimesItsBytesInTheLayoutsFile) {
  const std::string head = R"({"version":1,"machineID":"P","machineName":"P","publishedAt":"2025-01-01T00:00:00Z",)";
  const std::string layoutOpen = R"({"appName":"","savedAt":"2025-01-01T00:00:00Z","windows":[)";
  auto repeat = [](int n, const std::function<std::string(int)>& item) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i > 0 ? "," : "") + item(i);
    return out;
  };
  auto groupWithApps = [&](const std::string& app) {
    return head + R"("configurations":[],"tombstones":[],"groups":[{"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)" +
           R"("name":"","launchMissingApps":false,"apps":[)" + repeat(3000, [&](int) { return app; }) + "]}]}";
  };
  auto setupWith = [&](const std::string& displays, const std::string& apps) {
    return head + R"("groups":[],"tombstones":[],"configurations":[{"id":"S","name":"","displays":[)" + displays +
           R"(],"apps":{)" + apps + "}}]}";
  };
  const std::string slot = R"({"title":"","displayUUID":"","x":1e5,"y":0,"width":0,"height":0,"minimized":false})";
  const std::string display = R"({"uuid":"","name":"","builtIn":false,"x":0,"y":0,"width":0,"height":0})";
  struct Case {
    const char* shape;
    std::string document;
  } cases[] = {
      {"group apps that are empty strings", groupWithApps(R"("")")},
      {"group apps that are slashes", groupWithApps(R"("/")")},
      {"groups without resources", head + R"("configurations":[],"tombstones":[],"groups":[)" +
                                       repeat(1000,
                                              [](int i) {
                                                char id[40];
                                                std::snprintf(id, sizeof id, "%08X-0000-4000-8000-000000000000", i);
                                                return R"({"id":")" + std::string(id) +
                                                       R"(","name":"","apps":[],"launchMissingApps":false})";
                                              }) +
                                       "]}"},
      {"window slots", setupWith("", R"("a":)" + layoutOpen + repeat(1000, [&](int) { return slot; }) + "]}")},
      {"displays", setupWith(repeat(1000, [&](int) { return display; }), R"("a":)" + layoutOpen + "]}")},
      {"application layouts",
       setupWith("", repeat(1000, [&](int i) { return "\"" + std::to_string(i) + "\":" + layoutOpen + "]}"; }))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const SyncDocument doc = SyncDocument::decodeBytes(c.document);
    const LayoutFile merged = SyncMerge::merge(LayoutFile::empty(), {doc}, at(0)).file;
    ASSERT_FALSE(merged.configurations.empty() && merged.groups.empty());
    const std::size_t written = merged.encodeBytes().size() - LayoutFile::empty().encodeBytes().size();
    EXPECT_LE(written, 4 * c.document.size());
  }
}

}  // namespace
}  // namespace tarnhold
