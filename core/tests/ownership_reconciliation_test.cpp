/*
 * Tests LayoutFile::reconciled, stampingUnowned and reowning, which decide which records in a
 * layout file count as this machine's and which deletions leave tombstones. Each test starts from
 * saved(), a file whose setup layouts and groups are all owned by peer and stamped earlier. It
 * edits a copy and expects that copy back plus only the stamps or stones the call should add.
 * reconciled matches records against a previous file by identifier. A record whose content
 * differs, or which has no owner, gets this machine's ID and the given time, while the last
 * argument decides whether records missing since the previous file leave tombstones. The stone
 * list comes out with one entry per kind and key, the latest date winning.
 */
#include "tarnhold/layout_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <utility>

namespace tarnhold {

// Failures show the file's JSON instead of its bytes in memory.
[[maybe_unused]] static void PrintTo(const LayoutFile& f, std::ostream* os) {
  *os << f.encodeBytes();
}

namespace {

using Kind = Tombstone::Kind;

// Machine IDs for this machine and for another one; fixture records belong to peer unless a test
// changes that.
const std::string me = "MINE";
const std::string peer = "PEER";
// earlier is the time every fixture record carries; kNow is passed to each call, so a record that
// was stamped shows kNow.
const Date earlier = date::utc(2025, 1, 1, 8);
const Date kNow = date::utc(2025, 3, 4, 9, 15, 27);
// Two group identifiers; tests find the groups by these rather than by position.
const Uuid work = *Uuid::parse("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");
const Uuid play = *Uuid::parse("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8fa");

// An application layout with one 800 x 600 window slot on display A, saved earlier and owned by
// peer unless another owner, or none, is passed.
AppLayout layout(std::string name, std::optional<std::string> owner = peer) {
  AppLayout l;
  l.appName = std::move(name);
  l.savedAt = earlier;
  l.machineID = std::move(owner);
  WindowSlot s;
  s.title = "Main";
  s.displayUUID = "A";
  s.width = 800;
  s.height = 600;
  l.windows.push_back(s);
  return l;
}

// A 1920 x 1080 display; only the uuid differs between displays in these tests.
DisplayInfo display(std::string uuid) {
  DisplayInfo d;
  d.uuid = std::move(uuid);
  d.width = 1920;
  d.height = 1080;
  return d;
}

// Two setups, two groups, every record owned by a peer and stamped earlier.
LayoutFile saved() {
  // Setup A holds an editor and a mail layout, A+B only an editor one; work carries one URL
  // resource and play none.
  LayoutFile f = LayoutFile::empty();
  f.configurations.emplace_back("A", "1 display: 1 external", std::vector<DisplayInfo>{display("A")},
                                AppLayoutMap{{"x.editor", layout("Editor")}, {"x.mail", layout("Mail")}});
  f.configurations.emplace_back("A+B", "2 displays: 2 external", std::vector<DisplayInfo>{display("A"), display("B")},
                                AppLayoutMap{{"x.editor", layout("Editor")}});
  f.groups.emplace_back(
      work, "Work", std::vector<std::string>{"x.editor", "x.mail"}, false,
      std::vector<GroupResource>{GroupResource(work, GroupResource::Kind::url, "https://example.org/")}, peer, earlier);
  f.groups.emplace_back(play, "Play", std::vector<std::string>{"x.game"}, true, std::vector<GroupResource>{}, peer,
                        earlier);
  return f;
}

// Finds a group by id wherever it sits in the list and throws when none matches, so a lookup of a
// missing group fails the test.
const LayoutGroup& groupWithID(const LayoutFile& f, const Uuid& id) {
  for (const LayoutGroup& g : f.groups) {
    if (g.id == id) return g;
  }
  throw std::runtime_error("no such group");
}

// Reuses the const search; casting the result back to non-const is allowed because f itself is not
// const.
LayoutGroup& groupWithID(LayoutFile& f, const Uuid& id) {
  return const_cast<LayoutGroup&>(groupWithID(std::as_const(f), id));
}

// Finds a setup by id, throwing when none matches.
DisplayConfiguration& setup(LayoutFile& f, const std::string& id) {
  for (DisplayConfiguration& c : f.configurations) {
    if (c.id == id) return c;
  }
  throw std::runtime_error("no such setup");
}

// By default the stone records a deletion made now by this machine, the form reconciled gives a
// new one.
Tombstone stone(Kind kind, std::string key, Date at = kNow, std::string machine = me) {
  return Tombstone(kind, std::move(key), at, std::move(machine));
}

// Reconciling a file against itself changes no record, yet the stones are still tidied: the two
// group Z stones collapse to the kNow one, and the appLayout stone comes before the group stone.
TEST(Reconciled, UnchangedPersistStampsNothingButStillTidiesTombstones) {
  LayoutFile file = saved();
  file.version = 0;  // kept as read
  // Settings and version pass through untouched, which the expected copy checks by keeping them.
  file.settings.restoreOnLaunch = false;
  file.tombstones = {stone(Kind::group, "Z", earlier, peer), stone(Kind::appLayout, "C|x", earlier, peer),
                     stone(Kind::group, "Z", kNow, peer)};
  // Recording is on, but with the file as its own previous nothing is missing, so no new stone
  // appears.
  LayoutFile out = file.reconciled(file, me, kNow, true);

  LayoutFile expected = file;
  expected.tombstones = {stone(Kind::appLayout, "C|x", earlier, peer), stone(Kind::group, "Z", kNow, peer)};
  EXPECT_EQ(out, expected);
}

TEST(Reconciled, GroupsAreStampedWhenTheirContentChangedOrTheyHaveNoOwner) {
  struct Case {
    const char* name;
    std::function<void(LayoutFile&)> edit;
    bool stamped;
  } cases[] = {
      {"nothing", [](LayoutFile&) {}, false},
      {"moved to another position", [](LayoutFile& f) { std::swap(f.groups[0], f.groups[1]); }, false},
      {"only updatedAt differs", [](LayoutFile& f) { groupWithID(f, work).updatedAt = kNow; }, false},
      {"owned by yet another machine", [](LayoutFile& f) { groupWithID(f, work).machineID = "THIRD"; }, false},
      {"an empty owner still owns", [](LayoutFile& f) { groupWithID(f, work).machineID = ""; }, false},
      {"renamed", [](LayoutFile& f) { groupWithID(f, work).name = "Office"; }, true},
      {"member added", [](LayoutFile& f) { groupWithID(f, work).apps.push_back("x.chat"); }, true},
      {"members reordered",
       [](LayoutFile& f) { std::swap(groupWithID(f, work).apps[0], groupWithID(f, work).apps[1]); }, true},
      {"launchMissingApps switched", [](LayoutFile& f) { groupWithID(f, work).launchMissingApps = true; }, true},
      {"resource added",
       [](LayoutFile& f) { groupWithID(f, work).resources.push_back(GroupResource::fileAtPath("/srv/plan.txt")); },
       true},
      {"resource removed", [](LayoutFile& f) { groupWithID(f, work).resources.clear(); }, true},
      {"resource edited", [](LayoutFile& f) { groupWithID(f, work).resources[0].value = "https://example.org/other"; },
       true},
      {"unowned but equal", [](LayoutFile& f) { groupWithID(f, work).machineID.reset(); }, true},
      {"new since the last save", [](LayoutFile& f) { groupWithID(f, work).id = Uuid::random(); }, true},
  };
  // Only work is edited, or the two groups swap places. Groups are matched by id, so a swap, a new
  // updatedAt, or any owner at all (even an empty string) counts as unchanged. A reset owner
  // counts as ownerless and is stamped although nothing else changed, and a new id makes work a
  // new group.
  const LayoutFile previous = saved();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file = saved();
    c.edit(file);
    // false: the old work entry that a new id leaves behind gets no tombstone, so the expected
    // file holds none.
    LayoutFile out = file.reconciled(previous, me, kNow, false);

    LayoutFile expected = file;
    if (c.stamped) {  // the edited group stays first
      // Stamping sets both the owner and updatedAt.
      expected.groups[0].machineID = me;
      expected.groups[0].updatedAt = kNow;
    }
    EXPECT_EQ(out, expected);
  }
}

TEST(Reconciled, LayoutsAreStampedWhenTheirContentChangedOrTheyHaveNoOwner) {
  using Key = std::pair<std::string, std::string>;  // setup id, bundle id
  struct Case {
    const char* name;
    std::function<void(LayoutFile&)> edit;
    std::set<Key> stamped;
  } cases[] = {
      {"nothing", [](LayoutFile&) {}, {}},
      {"only savedAt differs", [](LayoutFile& f) { setup(f, "A").apps["x.editor"].savedAt = kNow; }, {}},
      {"setup renamed and its displays changed",
       [](LayoutFile& f) {
         setup(f, "A").name = "Desk";
         setup(f, "A").displays[0].width = 2560;
       },
       {}},
      {"autoRestore switched",
       [](LayoutFile& f) { setup(f, "A").apps["x.editor"].autoRestore = false; },
       {{"A", "x.editor"}}},
      {"a title pattern set",
       [](LayoutFile& f) { setup(f, "A").apps["x.editor"].windows[0].titlePattern = "^Main"; },
       {{"A", "x.editor"}}},
      {"a slot moved", [](LayoutFile& f) { setup(f, "A").apps["x.editor"].windows[0].x = 10; }, {{"A", "x.editor"}}},
      {"a slot added",
       [](LayoutFile& f) {
         auto& w = setup(f, "A").apps["x.editor"].windows;
         w.push_back(w[0]);
       },
       {{"A", "x.editor"}}},
      {"appName changed",
       [](LayoutFile& f) { setup(f, "A").apps["x.editor"].appName = "Editor Pro"; },
       {{"A", "x.editor"}}},
      {"unowned but equal",
       [](LayoutFile& f) { setup(f, "A+B").apps["x.editor"].machineID.reset(); },
       {{"A+B", "x.editor"}}},
      {"new application in a setup that stays",
       [](LayoutFile& f) { setup(f, "A").apps["x.new"] = layout("New"); },
       {{"A", "x.new"}}},
      {"new setup",
       [](LayoutFile& f) {
         f.configurations.emplace_back("C", "1 display: 1 external", std::vector<DisplayInfo>{display("C")},
                                       AppLayoutMap{{"x.editor", layout("Editor")}, {"x.mail", layout("Mail")}});
       },
       {{"C", "x.editor"}, {"C", "x.mail"}}},
  };
  // Layouts are matched by setup id and bundle id. A new savedAt, or a new name or displays for
  // the setup itself, is not part of a layout's content, so those cases stamp nothing. Every
  // layout in a new setup, and a new bundle in a kept setup, is new and stamped.
  const LayoutFile previous = saved();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file = saved();
    c.edit(file);
    LayoutFile out = file.reconciled(previous, me, kNow, false);

    LayoutFile expected = file;
    for (const auto& [setupID, bundleID] : c.stamped) {
      AppLayout& l = setup(expected, setupID).apps.at(bundleID);
      // A stamped layout gets this machine's ID and kNow as its savedAt.
      l.machineID = me;
      l.savedAt = kNow;
    }
    EXPECT_EQ(out, expected);
  }
}

TEST(Reconciled, DeletionsLeaveOneTombstoneEachOnlyWhenRecorded) {
  struct Case {
    const char* name;
    std::function<void(LayoutFile&)> edit;
    std::vector<Tombstone> recorded;
  } cases[] = {
      {"nothing deleted", [](LayoutFile&) {}, {}},
      {"a setup deleted",
       [](LayoutFile& f) { f.configurations.erase(f.configurations.begin()); },
       {stone(Kind::configuration, "A")}},
      {"an application removed from a setup that stays",
       [](LayoutFile& f) { setup(f, "A").apps.erase("x.mail"); },
       {stone(Kind::appLayout, "A|x.mail")}},
      {"a group deleted",
       [](LayoutFile& f) { f.groups.erase(f.groups.begin() + 1); },
       {stone(Kind::group, "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8FA")}},
      {"everything deleted",
       [](LayoutFile& f) {
         f.configurations.clear();
         f.groups.clear();
       },
       {stone(Kind::configuration, "A"), stone(Kind::configuration, "A+B"),
        stone(Kind::group, "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"),
        stone(Kind::group, "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8FA")}},
  };
  // New stones are made at kNow by me. A deleted setup is keyed by its id, and an app removed from
  // a kept setup by "setup|bundle". A deleted group is keyed by its id in the text form shown in
  // the literals. Deleting a whole setup leaves only its configuration stone, not one per layout.
  // The everything case lists configurations first, then groups by key.
  const LayoutFile previous = saved();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file = saved();
    c.edit(file);
    // Recording on: each deletion leaves exactly the stones listed.
    EXPECT_EQ(file.reconciled(previous, me, kNow, true).tombstones, c.recorded);
    // Recording off: the same deletions leave no stone.
    EXPECT_EQ(file.reconciled(previous, me, kNow, false).tombstones, std::vector<Tombstone>{});
    // Deletions alone stamp nothing that remains.
    LayoutFile unstamped = file.reconciled(previous, me, kNow, true);
    unstamped.tombstones.clear();
    EXPECT_EQ(unstamped, file);
  }
}

TEST(Reconciled, TombstonesComeOutOnePerKeyEitherWay) {
  const LayoutFile previous = saved();
  LayoutFile file = saved();
  file.groups.erase(file.groups.begin() + 1);  // Play deleted again after it came back
  const std::string playKey = play.string();
  // Two OTHER stones share a date but come from different machines, and a stored play stone is
  // older than this save.
  file.tombstones = {stone(Kind::group, "OTHER", earlier, peer), stone(Kind::group, playKey, earlier, peer),
                     stone(Kind::configuration, "Z", earlier, peer), stone(Kind::group, "OTHER", earlier, me)};

  // Play is missing against previous, so its new kNow stone by me replaces the stored earlier one.
  // The two OTHER stones collapse to the peer's. The output puts the configuration stone before
  // the group stones, and playKey before OTHER.
  EXPECT_EQ(file.reconciled(previous, me, kNow, true).tombstones,
            (std::vector<Tombstone>{stone(Kind::configuration, "Z", earlier, peer),
                                    stone(Kind::group, playKey, kNow, me), stone(Kind::group, "OTHER", earlier, peer)}));
  // Recording off: no new stone, so the stored play stone stays as read, while duplicates are
  // still collapsed and the list still ordered.
  EXPECT_EQ(
      file.reconciled(previous, me, kNow, false).tombstones,
      (std::vector<Tombstone>{stone(Kind::configuration, "Z", earlier, peer),
                              stone(Kind::group, playKey, earlier, peer), stone(Kind::group, "OTHER", earlier, peer)}));

  // A stored deletion later than this save (a peer's clock ahead) stays the one kept.
  const Date ahead = kNow + std::chrono::hours(1);
  file.tombstones = {stone(Kind::group, playKey, ahead, peer)};
  // The later date wins whichever side it comes from: the stored stone an hour past kNow beats the
  // new one at kNow.
  EXPECT_EQ(file.reconciled(previous, me, kNow, true).tombstones,
            std::vector<Tombstone>{stone(Kind::group, playKey, ahead, peer)});
}

TEST(Reconciled, FirstMatchWinsForDuplicateIdentifiers) {
  LayoutFile previous = saved();
  LayoutFile renamed = saved();
  groupWithID(renamed, work).name = "Office";
  previous.groups.push_back(groupWithID(renamed, work));  // an equal copy, but second
  // Only the first work entry in previous is compared, and it has the old name, so the renamed
  // group is stamped. The second entry with the same id leaves no tombstone, because that id is
  // still present.
  LayoutFile out = renamed.reconciled(previous, me, kNow, true);
  EXPECT_EQ(groupWithID(out, work).machineID, me);
  EXPECT_EQ(out.tombstones, std::vector<Tombstone>{});
}

TEST(StampingUnowned, GivesOwnerlessRecordsThisMachineAndLeavesTheRest) {
  LayoutFile owned = saved();
  owned.tombstones = {stone(Kind::group, "Z", kNow, peer), stone(Kind::group, "Z", earlier, peer)};
  EXPECT_EQ(owned.stampingUnowned(me, kNow), owned);  // tombstones neither sorted nor deduplicated

  LayoutFile file = owned;
  groupWithID(file, play).machineID.reset();
  groupWithID(file, play).updatedAt.reset();
  setup(file, "A").apps["x.mail"].machineID.reset();
  // Only records without an owner are touched.
  LayoutFile out = file.stampingUnowned(me, kNow);

  LayoutFile expected = file;
  // A group with neither owner nor updatedAt gets both.
  groupWithID(expected, play).machineID = me;
  groupWithID(expected, play).updatedAt = kNow;
  setup(expected, "A").apps["x.mail"].machineID = me;  // its save time stays
  EXPECT_EQ(out, expected);
}

TEST(Reowning, GivesWhatAnEarlierIdentifierOwnedToTheNewOneAndKeepsTheirTimes) {
  const std::string old = "OLD";
  LayoutFile file = saved();
  // work and A's editor belong to old, A+B's editor already to me, play to nobody, and mail to
  // peer.
  groupWithID(file, work).machineID = old;
  groupWithID(file, play).machineID.reset();
  setup(file, "A").apps["x.editor"].machineID = old;
  setup(file, "A+B").apps["x.editor"].machineID = me;
  file.tombstones = {stone(Kind::group, "Z", earlier, old)};

  LayoutFile expected = file;
  groupWithID(expected, work).machineID = me;
  setup(expected, "A").apps["x.editor"].machineID = me;
  EXPECT_EQ(file.reowning(old, me), expected);  // times, unowned, other owners and tombstones as they were
  // An ID that owns nothing leaves the file as it was.
  EXPECT_EQ(file.reowning("NOBODY", me), file);
}

}  // namespace
}  // namespace tarnhold
