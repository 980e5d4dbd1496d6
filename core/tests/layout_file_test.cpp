#include "tarnhold/layout_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace tarnhold {
namespace {

// The fixtures' folder comes from CTest's environment: a path on the compile command would keep a build in
// another checkout from reusing the cached object.
std::string fixture(const char* name) {
  const char* folder = std::getenv("TARNHOLD_CORE_FIXTURES");
  if (folder == nullptr || folder[0] == '\0') {
    ADD_FAILURE() << "TARNHOLD_CORE_FIXTURES is not set: run the tests through ctest, which sets it";
    return {};
  }
  std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small valid document to take apart; `edit` changes it before it is decoded.
std::string document(const std::function<void(nlohmann::json&)>& edit = {}) {
  nlohmann::json j = nlohmann::json::parse(R"({
    "version": 1,
    "settings": {"restoreOnLaunch": true, "restoreOnDisplayChange": false,
                 "launchWatchSeconds": 30, "displaySettleSeconds": 2},
    "configurations": [{"id": "A+B", "name": "Two", "apps": {},
      "displays": [
        {"uuid": "A", "name": "a", "builtIn": true, "x": 0, "y": 0, "width": 100, "height": 100},
        {"uuid": "B", "name": "b", "builtIn": false, "x": 100, "y": 0, "width": 100, "height": 100}]}],
    "groups": [
      {"id": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "name": "Work", "apps": ["x.y"], "launchMissingApps": false},
      {"id": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8FA", "name": "Play", "apps": [], "launchMissingApps": true}],
    "tombstones": [{"kind": "group", "key": "K", "deletedAt": "2025-01-01T00:00:00Z", "machineID": "m"}]
  })");
  if (edit) edit(j);
  return j.dump();
}

std::string decodeError(const std::string& bytes) {
  try {
    LayoutFile::decodeBytes(bytes);
  } catch (const json::DecodeError& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(LayoutFile, RichFileRoundTripsByteForByte) {
  std::string bytes = fixture("layouts_rich.json");
  LayoutFile file = LayoutFile::decodeBytes(bytes);
  EXPECT_EQ(file.encodeBytes(), bytes);

  ASSERT_EQ(file.configurations.size(), 2u);
  EXPECT_EQ(file.configurations[0].apps.size(), 2u);
  EXPECT_EQ(file.configurations[0].apps.at("org.example.Editor").windows[1].x, 1e21);
  ASSERT_EQ(file.groups.size(), 2u);
  ASSERT_EQ(file.groups[0].resources.size(), 2u);
  EXPECT_EQ(file.groups[0].resources[1].value, "~/Documents/plan.txt");
  EXPECT_EQ(file.groups[0].updatedAt, date::utc(2025, 3, 2, 10));
  EXPECT_EQ(file.groups[1].name, "Tab\tand \\ backslash \x01");
  EXPECT_FALSE(file.groups[0].idWasGenerated);
  EXPECT_EQ(file.settings, Settings(true, false, 0, 2.5));
  EXPECT_EQ(file.tombstones.size(), 3u);
  EXPECT_EQ(LayoutFile::decodeBytes(file.encodeBytes()), file);
}

TEST(LayoutFile, EmptyEncodesToTheFiveRootKeys) {
  const std::string expected = R"({
  "configurations" : [],
  "groups" : [],
  "settings" : {
    "displaySettleSeconds" : 3,
    "launchWatchSeconds" : 60,
    "restoreOnDisplayChange" : true,
    "restoreOnLaunch" : true
  },
  "tombstones" : [],
  "version" : 1
})";
  EXPECT_EQ(LayoutFile::empty().encodeBytes(), expected);
  EXPECT_EQ(LayoutFile::decodeBytes(expected), LayoutFile::empty());
  EXPECT_EQ(LayoutFile::empty().version, LayoutFile::currentVersion);
  EXPECT_EQ(LayoutFile::currentVersion, 1);
}

TEST(LayoutFile, TombstonesAreOptionalOnReadAndAlwaysWritten) {
  for (auto edit : std::vector<std::function<void(nlohmann::json&)>>{
           [](nlohmann::json& j) { j.erase("tombstones"); }, [](nlohmann::json& j) { j["tombstones"] = nullptr; }}) {
    LayoutFile f = LayoutFile::decodeBytes(document(edit));
    EXPECT_TRUE(f.tombstones.empty());
    EXPECT_NE(f.encodeBytes().find("\"tombstones\" : []"), std::string::npos);
  }
}

TEST(LayoutFile, AFailingMemberFailsTheWholeDocumentAndNamesItsPath) {
  using J = nlohmann::json;
  struct Case {
    std::function<void(J&)> edit;
    const char* error;
  } cases[] = {
      {[](J& j) { j.erase("version"); }, "version: missing"},
      {[](J& j) { j.erase("settings"); }, "settings: missing"},
      {[](J& j) { j.erase("configurations"); }, "configurations: missing"},
      {[](J& j) { j.erase("groups"); }, "groups: missing"},
      {[](J& j) { j["groups"] = nullptr; }, "groups: must not be null"},
      {[](J& j) { j["version"] = 1.5; }, "version: expected an integer, found a fraction"},
      {[](J& j) { j["version"] = "1"; }, "version: expected an integer, found a string"},
      {[](J& j) { j["settings"].erase("restoreOnLaunch"); }, "settings.restoreOnLaunch: missing"},
      {[](J& j) { j["settings"].erase("restoreOnDisplayChange"); }, "settings.restoreOnDisplayChange: missing"},
      {[](J& j) { j["settings"].erase("launchWatchSeconds"); }, "settings.launchWatchSeconds: missing"},
      {[](J& j) { j["settings"].erase("displaySettleSeconds"); }, "settings.displaySettleSeconds: missing"},
      {[](J& j) { j["settings"]["displaySettleSeconds"] = "3"; },
       "settings.displaySettleSeconds: expected a number, found a string"},
      {[](J& j) { j["configurations"][0]["displays"][1]["builtIn"] = "no"; },
       "configurations[0].displays[1].builtIn: expected a boolean, found a string"},
      {[](J& j) { j["groups"][1].erase("launchMissingApps"); }, "groups[1].launchMissingApps: missing"},
      {[](J& j) { j["groups"][0]["apps"][0] = 7; }, "groups[0].apps[0]: expected a string, found a number"},
      {[](J& j) { j["groups"][0]["id"] = "0A1B2C3D"; }, R"(groups[0].id: expected a UUID, found "0A1B2C3D")"},
      {[](J& j) { j["groups"][0]["id"] = 12; }, "groups[0].id: expected a string, found a number"},
      {[](J& j) { j["groups"][0]["resources"] = "~/x"; }, "groups[0].resources: expected an array, found a string"},
      {[](J& j) { j["groups"][0]["machineID"] = 1; }, "groups[0].machineID: expected a string, found a number"},
      {[](J& j) { j["groups"][0]["updatedAt"] = "2025-03-01 09:30:00"; },
       R"(groups[0].updatedAt: expected an ISO 8601 date, found "2025-03-01 09:30:00")"},
      {[](J& j) { j["tombstones"][0]["kind"] = "Group"; },
       R"(tombstones[0].kind: expected "group", "configuration" or "appLayout", found "Group")"},
      {[](J& j) { j["tombstones"][0].erase("machineID"); }, "tombstones[0].machineID: missing"},
      {[](J& j) { j["tombstones"] = J::object(); }, "tombstones: expected an array, found an object"},
      {[](J& j) { j = J::array(); }, "expected an object, found an array"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeError(document(c.edit)), c.error);
  for (const char* notJson : {"", "{\"version\": 1,", "{} {}", "{\"a\": 1e400}", "\"\\ud800\""}) {
    EXPECT_EQ(decodeError(notJson).rfind("not valid JSON: ", 0), 0u) << notJson;
  }
}

TEST(LayoutFile, TextThatIsNotJSONSaysOnWhichLine) {
  struct Case {
    const char* text;
    std::size_t line;
  };
  const Case cases[] = {
      {"layouts, please", 1},
      {"{\n  \"version\": 1,\n  \"settings\": {,\n}", 3},
      {"{\n\"version\": 1,\n\n", 4},
      {"\xEF\xBB\xBF{\n} x", 2},
      {"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      LayoutFile::decodeBytes(std::string(c.text));
      ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& e) {
      EXPECT_TRUE(e.isNotJSON());
      EXPECT_EQ(e.line(), c.line);
    }
  }
  // JSON of another shape is JSON.
  try {
    LayoutFile::decodeBytes(std::string("{\"name\": \"x\"}"));
    ADD_FAILURE() << "decoded";
  } catch (const json::DecodeError& e) {
    EXPECT_FALSE(e.isNotJSON());
  }
}

TEST(LayoutFile, VersionIsReadAndWrittenAsHeld) {
  for (std::int64_t v : {std::int64_t{2}, std::int64_t{0}, std::int64_t{-3}, std::int64_t{9007199254740993}}) {
    LayoutFile f = LayoutFile::decodeBytes(document([v](nlohmann::json& j) { j["version"] = v; }));
    EXPECT_EQ(f.version, v);
    EXPECT_NE(f.encodeBytes().find("\"version\" : " + std::to_string(v) + "\n"), std::string::npos);
  }
}

TEST(LayoutFile, AGroupWithoutIdGetsAFreshOneAtEveryDecoding) {
  for (auto edit :
       std::vector<std::function<void(nlohmann::json&)>>{[](nlohmann::json& j) { j["groups"][1].erase("id"); },
                                                         [](nlohmann::json& j) { j["groups"][1]["id"] = nullptr; }}) {
    std::string bytes = document(edit);
    LayoutFile first = LayoutFile::decodeBytes(bytes);
    LayoutFile second = LayoutFile::decodeBytes(bytes);
    EXPECT_FALSE(first.groups[0].idWasGenerated);
    EXPECT_TRUE(first.groups[1].idWasGenerated);
    EXPECT_NE(first.groups[1].id, second.groups[1].id);
    EXPECT_NE(first.groups[1].id, Uuid());
    EXPECT_NE(first, second);

    // The new id is written, the flag is not, and the file read back carries the same id.
    std::string written = first.encodeBytes();
    EXPECT_EQ(written.find("idWasGenerated"), std::string::npos);
    LayoutFile reread = LayoutFile::decodeBytes(written);
    EXPECT_FALSE(reread.groups[1].idWasGenerated);
    EXPECT_EQ(reread, first);  // the flag takes no part in equality
  }
}

TEST(LayoutFile, GroupResourcesAreReadOneByOne) {
  std::string bytes = document([](nlohmann::json& j) {
    j["groups"][0]["resources"] = nlohmann::json::parse(R"([
      {"id": "11111111-2222-4333-8444-555555555555", "kind": "url", "value": "https://tarnhold.example/"},
      {"id": "11111111-2222-4333-8444-555555555556", "kind": "URL", "value": "https://tarnhold.example/x"},
      3,
      null,
      {"id": "11111111-2222-4333-8444-555555555557", "kind": "file"},
      {"id": "nope", "kind": "file", "value": "~/a"},
      {"id": "11111111-2222-4333-8444-555555555558", "kind": "file", "value": "~/Documents/plan.txt"}
    ])");
  });
  LayoutFile f = LayoutFile::decodeBytes(bytes);
  ASSERT_EQ(f.groups[0].resources.size(), 2u);
  EXPECT_EQ(f.groups[0].resources[0].kind, GroupResource::Kind::url);
  EXPECT_EQ(f.groups[0].resources[0].value, "https://tarnhold.example/");
  EXPECT_EQ(f.groups[0].resources[1].kind, GroupResource::Kind::file);
  EXPECT_EQ(f.groups[0].resources[1].value, "~/Documents/plan.txt");
  EXPECT_EQ(f.groups[0].name, "Work");
  EXPECT_EQ(f.groups[1].name, "Play");

  // Absent or null resources read as none and are written as an empty array.
  LayoutFile none = LayoutFile::decodeBytes(document([](nlohmann::json& j) { j["groups"][1]["resources"] = nullptr; }));
  EXPECT_TRUE(none.groups[1].resources.empty());
  EXPECT_NE(none.encodeBytes().find("\"resources\" : []"), std::string::npos);
}

TEST(LayoutFile, OptionalGroupMembersAreWrittenOnlyWhenPresent) {
  LayoutFile f = LayoutFile::decodeBytes(document([](nlohmann::json& j) {
    j["groups"][0]["machineID"] = nullptr;
    j["groups"][0]["updatedAt"] = nullptr;
    j["groups"][1]["machineID"] = "M";
    j["groups"][1]["updatedAt"] = "2025-03-01T10:30:00+01:00";
  }));
  EXPECT_EQ(f.groups[0].machineID, std::nullopt);
  EXPECT_EQ(f.groups[0].updatedAt, std::nullopt);
  EXPECT_EQ(f.groups[1].updatedAt, date::utc(2025, 3, 1, 9, 30));

  nlohmann::json written = nlohmann::json::parse(f.encodeBytes());
  EXPECT_FALSE(written["groups"][0].contains("machineID"));
  EXPECT_FALSE(written["groups"][0].contains("updatedAt"));
  EXPECT_EQ(written["groups"][1]["machineID"], "M");
  EXPECT_EQ(written["groups"][1]["updatedAt"], "2025-03-01T09:30:00Z");
}

TEST(LayoutFile, UnknownKeysAreIgnoredAndNotWrittenBack) {
  LayoutFile f = LayoutFile::decodeBytes(document([](nlohmann::json& j) {
    j["extra"] = {{"nested", true}};
    j["settings"]["theme"] = "dark";
    j["groups"][0]["colour"] = "red";
    j["tombstones"][0]["note"] = nullptr;
    j["configurations"][0]["displays"][0]["scale"] = 2;
  }));
  EXPECT_EQ(f, LayoutFile::decodeBytes(document()));
  std::string written = f.encodeBytes();
  for (const char* key : {"extra", "theme", "colour", "note", "scale"}) {
    EXPECT_EQ(written.find(key), std::string::npos) << key;
  }
}

TEST(LayoutFile, EqualityFollowsListOrderButNotTheOrderOfAppLayouts) {
  LayoutFile a = LayoutFile::decodeBytes(document());
  LayoutFile swapped = a;
  std::swap(swapped.groups[0], swapped.groups[1]);
  EXPECT_NE(a, swapped);

  const char* twoApps = R"({"version": 1, "groups": [],
    "settings": {"restoreOnLaunch": true, "restoreOnDisplayChange": true, "launchWatchSeconds": 60,
                 "displaySettleSeconds": 3},
    "configurations": [{"id": "A", "name": "One", "displays": [], "apps": {
      %s}}]})";
  const char* p = R"("p.q": {"appName": "P", "savedAt": "2025-01-01T00:00:00Z", "windows": []})";
  const char* x = R"("x.y": {"appName": "X", "savedAt": "2025-01-01T00:00:00Z", "windows": []})";
  auto withApps = [&](const char* first, const char* second) {
    std::string body = std::string(first) + ", " + second;
    std::string text = twoApps;
    text.replace(text.find("%s"), 2, body);
    return LayoutFile::decodeBytes(text);
  };
  EXPECT_EQ(withApps(p, x), withApps(x, p));

  LayoutFile settingsDiffer = a;
  settingsDiffer.settings.launchWatchSeconds = 30.5;
  EXPECT_NE(a, settingsDiffer);
}

TEST(LayoutFile, DatesAreWrittenInWholeSeconds) {
  LayoutFile f = LayoutFile::empty();
  Date withFraction = date::utc(2025, 3, 1, 9, 30) + std::chrono::milliseconds(750);
  f.groups.push_back(LayoutGroup(Uuid::random(), "G", {}, false, {}, "m", withFraction));
  f.tombstones.push_back(Tombstone(Tombstone::Kind::group, "K", withFraction, "m"));
  LayoutFile back = LayoutFile::decodeBytes(f.encodeBytes());
  EXPECT_NE(back, f);
  EXPECT_EQ(back.groups[0].updatedAt, date::utc(2025, 3, 1, 9, 30));
  EXPECT_EQ(back.tombstones[0].deletedAt, date::utc(2025, 3, 1, 9, 30));
}

TEST(LayoutFile, NonFiniteNumbersCannotBeEncoded) {
  LayoutFile f = LayoutFile::empty();
  f.settings.launchWatchSeconds = std::numeric_limits<double>::infinity();
  EXPECT_THROW(f.encodeBytes(), json::EncodeError);
  f.settings.launchWatchSeconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(f.encodeBytes(), json::EncodeError);
}

}  // namespace
}  // namespace tarnhold
