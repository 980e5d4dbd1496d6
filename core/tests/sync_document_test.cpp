/*
 * Tests SyncDocument, the document one machine publishes. make cuts a LayoutFile down to what one
 * machine owns. encodeBytes and decodeBytes turn the document into and back from sorted, indented
 * JSON. heldBy checks it against a layouts file, and fileName and isPeerDocumentName deal with
 * file names. The helpers build layouts, displays and groups at fixed times, and document() gives
 * valid JSON that each decoding case edits in one way.
 */
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tarnhold {
namespace {

// This machine's ID throughout; whatever kOther owns must be left out.
const std::string me = "6F1C1B7E-2D7A-4E55-9C0B-1F2A3B4C5D6E";
const std::string kOther = "0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA";

// Save time defaults to a fixed moment, and a nullopt machine leaves the layout owned by no
// machine.
AppLayout layout(std::string appName, std::optional<std::string> machine, Date at = date::utc(2025, 3, 1)) {
  AppLayout l;
  l.appName = std::move(appName);
  l.savedAt = at;
  l.machineID = std::move(machine);
  return l;
}

DisplayInfo display(std::string uuid) {
  DisplayInfo d;
  d.uuid = std::move(uuid);
  d.name = "Monitor";
  d.width = 1920;
  d.height = 1080;
  return d;
}

// Each call draws a random id, so two groups never compare equal even with the same name. The
// update time is fixed, a day after layout()'s default.
LayoutGroup group(std::string name, std::optional<std::string> machine) {
  return LayoutGroup(Uuid::random(), std::move(name), {"x.y"}, false, {}, std::move(machine), date::utc(2025, 3, 2));
}

// Here make keeps A+B with only its own app, dropping the kOther and unowned ones. It drops C,
// which has no apps, and D, which holds only kOther's, and keeps E after A+B.
TEST(SyncDocument, MakeTakesOnlyWhatThisMachineOwnsAndEveryTombstone) {
  LayoutFile file = LayoutFile::empty();
  file.settings.launchWatchSeconds = 12;
  file.configurations = {
      DisplayConfiguration("A+B", "Desk", {display("A"), display("B")},
                           {{"p.mine", layout("Mine", me)},
                            {"q.theirs", layout("Theirs", kOther)},
                            {"r.unowned", layout("Unowned", std::nullopt)}}),
      DisplayConfiguration("C", "Empty", {display("C")}),
      DisplayConfiguration("D", "Others only", {display("D")}, {{"s.theirs", layout("Theirs", kOther)}}),
      DisplayConfiguration("E", "Mine too", {display("E")}, {{"t.mine", layout("T", me)}}),
  };
  // The document holds file.groups[1] and [3], the two owned by this machine, in that order. Both
  // tombstones are copied, including the one written by kOther.
  file.groups = {group("Theirs", kOther), group("Mine", me), group("Unowned", std::nullopt), group("Also", me)};
  file.tombstones = {Tombstone(Tombstone::Kind::group, "K", date::utc(2025, 1, 2), kOther),
                     Tombstone(Tombstone::Kind::appLayout, "A+B|x", date::utc(2025, 1, 1), me)};

  Date now = date::utc(2025, 3, 5, 8);
  SyncDocument doc = SyncDocument::make(file, me, "Office", now);
  EXPECT_EQ(doc.version, SyncDocument::currentVersion);
  EXPECT_EQ(doc.machineID, me);
  EXPECT_EQ(doc.machineName, "Office");
  EXPECT_EQ(doc.publishedAt, now);
  ASSERT_EQ(doc.configurations.size(), 2u);
  EXPECT_EQ(doc.configurations[0],
            DisplayConfiguration("A+B", "Desk", {display("A"), display("B")}, {{"p.mine", layout("Mine", me)}}));
  EXPECT_EQ(doc.configurations[1].id, "E");
  ASSERT_EQ(doc.groups.size(), 2u);
  EXPECT_EQ(doc.groups[0], file.groups[1]);
  EXPECT_EQ(doc.groups[1], file.groups[3]);
  EXPECT_EQ(doc.tombstones, file.tombstones);

  // Everything owned by another machine: still a complete document, with the tombstones.
  SyncDocument stranger = SyncDocument::make(file, "nobody", "Spare", now);
  EXPECT_TRUE(stranger.configurations.empty());
  EXPECT_TRUE(stranger.groups.empty());
  EXPECT_EQ(stranger.tombstones, file.tombstones);
  // Even a document with no owned content survives encoding and decoding unchanged.
  EXPECT_EQ(SyncDocument::decodeBytes(stranger.encodeBytes()), stranger);

  // An empty layouts file yields version 1 with three empty lists.
  EXPECT_EQ(SyncDocument::make(LayoutFile::empty(), me, "Office", now), SyncDocument(1, me, "Office", now, {}, {}, {}));
}

// Keys come out in alphabetical order, with two-space indents, " : " separators and UTC dates
// ending in Z. Decoding the same text must give back the document.
TEST(SyncDocument, EncodesTheSevenKeysInSortedOrder) {
  SyncDocument doc(1, me, "Office", date::utc(2025, 3, 5, 8, 0, 1), {}, {},
                   {Tombstone(Tombstone::Kind::configuration, "A+B", date::utc(2025, 1, 1), me)});
  const std::string expected = R"({
  "configurations" : [],
  "groups" : [],
  "machineID" : "6F1C1B7E-2D7A-4E55-9C0B-1F2A3B4C5D6E",
  "machineName" : "Office",
  "publishedAt" : "2025-03-05T08:00:01Z",
  "tombstones" : [
    {
      "deletedAt" : "2025-01-01T00:00:00Z",
      "key" : "A+B",
      "kind" : "configuration",
      "machineID" : "6F1C1B7E-2D7A-4E55-9C0B-1F2A3B4C5D6E"
    }
  ],
  "version" : 1
})";
  EXPECT_EQ(doc.encodeBytes(), expected);
  EXPECT_EQ(SyncDocument::decodeBytes(expected), doc);
}

// The writer token comes last, only when there is one; readers that know only the other seven keys (any earlier
// version's) skip it like any unknown key.
TEST(SyncDocument, TheWriterTokenIsAnOptionalKeyOfItsOwn) {
  SyncDocument doc(1, me, "Office", date::utc(2025, 3, 5, 8, 0, 1), {}, {}, {});
  doc.writer = "5B0E2C44-1A9F-4F7D-8E3C-2D1B0A9F8E7D";
  const std::string bytes = doc.encodeBytes();
  // writer sorts after version, so it is the final key.
  EXPECT_TRUE(bytes.ends_with(R"(  "version" : 1,
  "writer" : "5B0E2C44-1A9F-4F7D-8E3C-2D1B0A9F8E7D"
})")) << bytes;
  EXPECT_EQ(SyncDocument::decodeBytes(bytes), doc);

  nlohmann::json withoutWriter = nlohmann::json::parse(bytes);
  withoutWriter.erase("writer");
  SyncDocument earlier = SyncDocument::decodeBytes(withoutWriter.dump());
  // A missing writer decodes as empty, and == takes the writer into account, so the two differ
  // until it is copied over.
  EXPECT_FALSE(earlier.writer);
  EXPECT_FALSE(earlier == doc);
  earlier.writer = doc.writer;
  EXPECT_EQ(earlier, doc);
}

// A document its home could have written: everything in it stands in the layouts file as saved then or later, or
// was deleted there since.
TEST(SyncDocument, HeldByAFileThatHoldsEverythingItHoldsOrDeletedItSince) {
  // before and after fall on either side of then, the document's own time.
  const Date then = date::utc(2025, 3, 2), before = date::utc(2025, 3, 1), after = date::utc(2025, 3, 3);
  const LayoutGroup work = group("Work", me);
  DisplayConfiguration setup({display("D1")});
  setup.apps["org.example.Editor"] = layout("Editor", me, then);
  const SyncDocument doc(1, me, "Office", then, {setup}, {work}, {});

  struct Case {
    const char* name;
    std::function<void(LayoutFile&)> change;
    bool held;
  };
  const Case cases[] = {
      {"the same", [](LayoutFile&) {}, true},
      {"changed here since",
       [&](LayoutFile& f) {
         f.groups[0].updatedAt = after;
         f.configurations[0].apps["org.example.Editor"].savedAt = after;
       },
       true},
      {"another computer's since",
       [&](LayoutFile& f) {
         f.groups[0].machineID = kOther;
         f.groups[0].updatedAt = after;
       },
       true},
      {"an older group", [&](LayoutFile& f) { f.groups[0].updatedAt = before; }, false},
      {"an older layout", [&](LayoutFile& f) { f.configurations[0].apps["org.example.Editor"].savedAt = before; },
       false},
      {"the group deleted since",
       [&](LayoutFile& f) {
         f.groups.clear();
         f.tombstones.emplace_back(Tombstone::Kind::group, work.id.string(), after, me);
       },
       true},
      {"the group deleted before",
       [&](LayoutFile& f) {
         f.groups.clear();
         f.tombstones.emplace_back(Tombstone::Kind::group, work.id.string(), before, me);
       },
       false},
      {"the layout deleted since",
       [&](LayoutFile& f) {
         f.configurations[0].apps.clear();
         f.tombstones.emplace_back(Tombstone::Kind::appLayout, Tombstone::appLayoutKey(setup.id, "org.example.Editor"),
                                   after, me);
       },
       true},
      {"the setup deleted since",
       [&](LayoutFile& f) {
         f.configurations.clear();
         f.tombstones.emplace_back(Tombstone::Kind::configuration, setup.id, after, me);
       },
       true},
      {"the group never here", [](LayoutFile& f) { f.groups.clear(); }, false},
      {"the setup never here", [](LayoutFile& f) { f.configurations.clear(); }, false},
  };
  // Each case starts from a file holding exactly the document's content, then changes it. A newer
  // save, a new owner or a later tombstone still counts as held. An older save, an older
  // tombstone, or content missing without a tombstone does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file = LayoutFile::empty();
    file.configurations = doc.configurations;
    file.groups = doc.groups;
    c.change(file);
    EXPECT_EQ(doc.heldBy(file), c.held);
  }
  // A document with nothing in it is held even by an empty file.
  EXPECT_TRUE(SyncDocument(1, me, "Office", then, {}, {}, {}).heldBy(LayoutFile::empty()));
}

TEST(SyncDocument, RoundTripsWithNestedRecords) {
  LayoutFile file = LayoutFile::empty();
  // The app name mixes non-ASCII UTF-8 bytes with double quotes to exercise escaping.
  AppLayout l = layout("Editor \xE2\x80\x94 \"quoted\"", me, date::utc(2025, 3, 1, 9, 30));
  WindowSlot slot;
  slot.title = "plan.txt";
  slot.titlePattern = "^plan";
  slot.displayUUID = "A";
  slot.width = 800.5;
  slot.height = 600;
  slot.spaceIndex = 2;
  l.windows.push_back(slot);
  l.autoRestore = false;
  file.configurations = {DisplayConfiguration("A", "One", {display("A")}, {{"org.example.Editor", l}})};
  LayoutGroup g = group("Work", me);
  g.resources.push_back(GroupResource(Uuid::random(), GroupResource::Kind::url, "https://tarnhold.example/"));
  file.groups = {g};
  SyncDocument doc = SyncDocument::make(file, me, "Office", date::utc(2025, 3, 5));
  SyncDocument back = SyncDocument::decodeBytes(doc.encodeBytes());
  EXPECT_EQ(back, doc);
  // Re-encoding the decoded copy must give identical bytes, not just an equal document.
  EXPECT_EQ(back.encodeBytes(), doc.encodeBytes());

  // Equality covers the machine name, and publishedAt down to a microsecond.
  SyncDocument renamed = doc;
  renamed.machineName = "Studio";
  EXPECT_NE(renamed, doc);
  SyncDocument later = doc;
  later.publishedAt += std::chrono::microseconds(1);
  EXPECT_NE(later, doc);
}

// Returns a minimal valid document as compact JSON. When edit is given, it changes the parsed tree
// first, so each case differs from the valid form in one way.
std::string document(const std::function<void(nlohmann::json&)>& edit = {}) {
  nlohmann::json j = nlohmann::json::parse(R"({
    "version": 1,
    "machineID": "6F1C1B7E-2D7A-4E55-9C0B-1F2A3B4C5D6E",
    "machineName": "Office",
    "publishedAt": "2025-03-05T08:00:00Z",
    "configurations": [{"id": "A", "name": "One", "displays": [], "apps": {
      "x.y": {"appName": "X", "savedAt": "2025-01-01T00:00:00Z", "windows": []}}}],
    "groups": [{"id": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "name": "Work", "apps": [], "launchMissingApps": false}],
    "tombstones": [{"kind": "group", "key": "K", "deletedAt": "2025-01-01T00:00:00Z", "machineID": "m"}]
  })");
  if (edit) edit(j);
  return j.dump();
}

// Returns the DecodeError message, or "(decoded)" when decoding succeeds; other exception types
// are not caught here.
std::string decodeError(const std::string& bytes) {
  try {
    SyncDocument::decodeBytes(bytes);
  } catch (const json::DecodeError& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(SyncDocument, EveryMemberIsRequiredAndAnyFailureFailsTheWholeDocument) {
  using J = nlohmann::json;
  struct Case {
    std::function<void(J&)> edit;
    const char* error;
  } cases[] = {
      {[](J& j) { j.erase("version"); }, "version: missing"},
      {[](J& j) { j.erase("machineID"); }, "machineID: missing"},
      {[](J& j) { j.erase("machineName"); }, "machineName: missing"},
      {[](J& j) { j.erase("publishedAt"); }, "publishedAt: missing"},
      {[](J& j) { j.erase("configurations"); }, "configurations: missing"},
      {[](J& j) { j.erase("groups"); }, "groups: missing"},
      {[](J& j) { j.erase("tombstones"); }, "tombstones: missing"},
      {[](J& j) { j["tombstones"] = nullptr; }, "tombstones: must not be null"},
      {[](J& j) { j["machineName"] = nullptr; }, "machineName: must not be null"},
      {[](J& j) { j["machineName"] = 7; }, "machineName: expected a string, found a number"},
      {[](J& j) { j["publishedAt"] = "yesterday"; }, R"(publishedAt: expected an ISO 8601 date, found "yesterday")"},
      {[](J& j) { j["version"] = "1"; }, "version: expected an integer, found a string"},
      {[](J& j) { j["tombstones"][0]["kind"] = "Group"; },
       R"(tombstones[0].kind: expected "group", "configuration" or "appLayout", found "Group")"},
      {[](J& j) { j["configurations"][0]["apps"]["x.y"].erase("savedAt"); },
       "configurations[0].apps.x.y.savedAt: missing"},
      {[](J& j) { j["groups"][0].erase("name"); }, "groups[0].name: missing"},
      {[](J& j) { j = J::array(); }, "expected an object, found an array"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeError(document(c.edit)), c.error);
  // rfind at position 0 is a prefix test: truncated input must fail with a message beginning "not
  // valid JSON: ".
  EXPECT_EQ(decodeError("{\"version\": 1,").rfind("not valid JSON: ", 0), 0u);
}

// A higher version is kept as read rather than refused, and unknown keys such as settings are
// dropped. So once version is reset, the result equals the plain document.
TEST(SyncDocument, ReadsAnyVersionAndIgnoresUnknownKeys) {
  SyncDocument plain = SyncDocument::decodeBytes(document());
  SyncDocument v2 = SyncDocument::decodeBytes(document([](nlohmann::json& j) {
    j["version"] = 2;
    j["settings"] = {{"restoreOnLaunch", false}};
    j["extra"] = nullptr;
  }));
  EXPECT_EQ(v2.version, 2);
  v2.version = 1;
  EXPECT_EQ(v2, plain);

  // A group without an id gets one made at reading, and says so.
  SyncDocument noId = SyncDocument::decodeBytes(document([](nlohmann::json& j) { j["groups"][0].erase("id"); }));
  EXPECT_TRUE(noId.groups[0].idWasGenerated);
  EXPECT_FALSE(plain.groups[0].idWasGenerated);
}

// fileName builds "layouts-" + id + ".json". A peer name needs exactly that prefix and suffix,
// case-sensitive, with anything or nothing between, and must not be this machine's own name, which
// is compared byte for byte.
TEST(SyncDocument, PeerDocumentNames) {
  EXPECT_EQ(SyncDocument::fileName(me), "layouts-" + me + ".json");
  struct Case {
    std::string name;
    bool peer;
  } cases[] = {
      {"layouts-" + kOther + ".json", true},
      {"layouts-.json", true},
      {"layouts-anything at all.json", true},
      {"layouts-" + me + ".json", false},                                                  // this machine's own
      {"layouts-" + std::string("6f1c1b7e-2d7a-4e55-9c0b-1f2a3b4c5d6e") + ".json", true},  // compared exactly
      {"Layouts-" + kOther + ".json", false},
      {"layouts-" + kOther + ".JSON", false},
      {"layouts-" + kOther + ".json.tmp", false},
      {".layouts-" + kOther + ".json", false},
      {"layouts.json", false},
      {"layouts-", false},
      {".json", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SyncDocument::isPeerDocumentName(c.name, me), c.peer) << c.name;
}

}  // namespace
}  // namespace tarnhold
