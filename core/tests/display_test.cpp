/*
 * Exercises DisplayConfiguration and DisplayInfo: the id built from display UUIDs, the automatic
 * name, half-open point containment, equality and hashing, and strict JSON decoding and encoding.
 * decodeConfiguration and encode wrap json::decodeRoot and json::Writer, so each test can go from
 * text to a configuration and back.
 */
#include "tarnhold/display_configuration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <unordered_set>

namespace tarnhold {
namespace {

// Builds a display with a default 1920 by 1080 frame at the origin; only the UUID, the built-in
// flag and the frame vary between tests.
DisplayInfo sampleDisplay(std::string uuid, bool builtIn = false, double x = 0, double y = 0, double w = 1920,
                    double h = 1080) {
  return DisplayInfo{std::move(uuid), "Display", builtIn, x, y, w, h};
}

DisplayConfiguration decodeConfiguration(std::string_view doc) {
  auto root = json::parse(doc);
  return json::decodeRoot(root, [](json::Value v) { return DisplayConfiguration::decode(v); });
}

std::string encode(const DisplayConfiguration& c) {
  json::Writer w;
  c.encode(w);
  return w.take();
}

TEST(DisplayConfiguration, MakeIDSortsAndJoinsTheUuids) {
  EXPECT_EQ(DisplayConfiguration::makeID({}), "");
  EXPECT_EQ(DisplayConfiguration::makeID({sampleDisplay("B"), sampleDisplay("A")}), "A+B");
  EXPECT_EQ(DisplayConfiguration::makeID({sampleDisplay("A"), sampleDisplay("B")}), "A+B");
  EXPECT_EQ(DisplayConfiguration::makeID({sampleDisplay("b"), sampleDisplay("C")}), "C+b");  // upper case first
  // Duplicate UUIDs are kept, not merged, so two identical displays give X+X.
  EXPECT_EQ(DisplayConfiguration::makeID({sampleDisplay("X"), sampleDisplay("X")}), "X+X");
}

TEST(DisplayConfiguration, AutoNameCountsBuiltInAndExternalDisplays) {
  struct Case {
    int displays;
    int builtIn;
    const char* name;
  };
  // Built-in displays are not counted as external: with two built-in displays the name says only
  // built-in, and zero displays leaves the text after the colon empty.
  const Case cases[] = {
      {1, 1, "1 display: built-in"},
      {1, 0, "1 display: 1 external"},
      {2, 1, "2 displays: built-in + 1 external"},
      {2, 0, "2 displays: 2 external"},
      {3, 1, "3 displays: built-in + 2 external"},
      {2, 2, "2 displays: built-in"},
      {0, 0, "0 displays: "},
  };
  for (const auto& c : cases) {
    std::vector<DisplayInfo> ds;
    for (int i = 0; i < c.displays; ++i) ds.push_back(sampleDisplay("d" + std::to_string(i), i < c.builtIn));
    EXPECT_EQ(DisplayConfiguration::autoName(ds), c.name);
  }
}

TEST(DisplayConfiguration, NewSetupFromDisplays) {
  DisplayConfiguration c({sampleDisplay("B", true), sampleDisplay("A")});
  EXPECT_EQ(c.id, "A+B");
  EXPECT_EQ(c.name, "2 displays: built-in + 1 external");
  // The id is sorted, but displays keep the order they were given, so the built-in B stays first.
  EXPECT_EQ(c.displays[0].uuid, "B");
  EXPECT_TRUE(c.apps.empty());
  // An empty apps map is still written, as an empty object, so the required member is present when
  // the text is decoded again.
  EXPECT_NE(encode(c).find("\"apps\" : {}"), std::string::npos);
}

TEST(DisplayInfo, ContainmentIsHalfOpen) {
  DisplayInfo d = sampleDisplay("A", false, 0, 0, 100, 50);
  struct Case {
    double x, y;
    bool inside;
  };
  // A display covers x from its left edge up to, but not including, left plus width, and likewise
  // for y; NaN compares false, so it lies outside.
  const Case cases[] = {{0, 0, true},    {99.9, 49.9, true}, {100, 10, false},
                        {10, 50, false}, {-0.1, 10, false},  {std::nan(""), 10, false}};
  for (const auto& c : cases) EXPECT_EQ(d.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  // A zero width leaves no point inside.
  EXPECT_FALSE(sampleDisplay("Z", false, 0, 0, 0, 50).contains(0, 0));
  // On the border between two side-by-side displays the point belongs to the right one.
  EXPECT_FALSE(sampleDisplay("L", false, 0, 0, 100, 50).contains(100, 10));
  EXPECT_TRUE(sampleDisplay("R", false, 100, 0, 100, 50).contains(100, 10));
}

TEST(DisplayInfo, EqualityAndHashCoverEveryField) {
  DisplayInfo a = sampleDisplay("A");
  DisplayInfo b = a;
  EXPECT_EQ(a, b);
  b.name = "Other";
  EXPECT_NE(a, b);
  b = a;
  b.y = 1;
  EXPECT_NE(a, b);
  b = a;
  // Negative zero equals zero, so the hash must treat both zeros alike to keep equal values in one
  // bucket.
  b.x = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<DisplayInfo>{}(a), std::hash<DisplayInfo>{}(b));
  b.x = std::nan("");
  // A NaN field makes a display unequal to itself, as floating-point comparison does.
  EXPECT_NE(b, b);
  std::unordered_set<DisplayInfo> set{a, sampleDisplay("A"), sampleDisplay("B")};
  // a and the freshly built A are equal, so they collapse to one element.
  EXPECT_EQ(set.size(), 2u);
}

TEST(DisplayConfiguration, JsonRoundTripKeepsStoredIdAndName) {
  // The stored id differs from what makeID would give, and decoding keeps it and the name as
  // stored; the unknown member is ignored.
  const char* doc = R"({
    "id": "not-the-made-id", "name": "Desk", "unknown": 1,
    "displays": [{"uuid": "B", "name": "Dell", "builtIn": false, "x": 1920, "y": 0, "width": 2560, "height": 1440}],
    "apps": {"org.example.Editor": {"appName": "Editor", "savedAt": "2025-03-01T09:30:00Z", "windows": []}}
  })";
  auto c = decodeConfiguration(doc);
  EXPECT_EQ(c.id, "not-the-made-id");
  EXPECT_EQ(c.name, "Desk");
  ASSERT_EQ(c.apps.size(), 1u);
  EXPECT_EQ(c.apps.at("org.example.Editor").appName, "Editor");
  EXPECT_EQ(decodeConfiguration(encode(c)), c);
}

TEST(DisplayConfiguration, MissingOrMistypedMembersFailTheWholeRecord) {
  struct Case {
    const char* doc;
    const char* message;
  };
  // Each error names the member path from the root, with array indices in brackets and object keys
  // joined by dots, and one bad member fails the whole record.
  const Case cases[] = {
      {R"({"id":"A","name":"n","displays":[]})", "apps: missing"},
      {R"({"id":"A","name":"n","displays":[{"uuid":"A","name":"x","x":0,"y":0,"width":1,"height":1}],"apps":{}})",
       "displays[0].builtIn: missing"},
      {R"({"id":"A","name":null,"displays":[],"apps":{}})", "name: must not be null"},
      {R"({"id":"A","name":"n","displays":[],"apps":{"x":{"appName":"X","savedAt":"yesterday","windows":[]}}})",
       "apps.x.savedAt: expected an ISO 8601 date, found \"yesterday\""},
  };
  for (const auto& c : cases) {
    try {
      decodeConfiguration(c.doc);
      ADD_FAILURE() << "decoded: " << c.doc;
    } catch (const json::DecodeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(DisplayConfiguration, EqualityComparesAppsAsAMapUnderCanonicalEquivalence) {
  auto a = decodeConfiguration(R"({"id":"A","name":"n","displays":[],"apps":{
      "x": {"appName":"Caf\u00e9","savedAt":"2025-03-01T09:30:00Z","windows":[]},
      "y": {"appName":"Y","savedAt":"2025-03-01T09:30:00Z","windows":[]}}})");
  auto b = decodeConfiguration(R"({"id":"A","name":"n","displays":[],"apps":{
      "y": {"appName":"Y","savedAt":"2025-03-01T09:30:00Z","windows":[]},
      "x": {"appName":"Cafe\u0301","savedAt":"2025-03-01T09:30:00Z","windows":[]}}})");
  // Apps compare as a map, so member order does not matter, and the precomposed and decomposed
  // appName spellings count as equal.
  EXPECT_EQ(a, b);
  b.apps.at("y").autoRestore = false;
  EXPECT_NE(a, b);
}

TEST(DisplayConfiguration, OfTwoCanonicallyEqualBundleIdsTheLaterInKeyOrderKeepsItsLayout) {
  // "Cafe\u0301" sorts before "Caf\u00e9" byte by byte; both name one application.
  auto c = decodeConfiguration(R"({"id":"A","name":"n","displays":[],"apps":{
      "Caf\u00e9": {"appName":"Precomposed","savedAt":"2025-03-01T09:30:00Z","windows":[]},
      "Cafe\u0301": {"appName":"Decomposed","savedAt":"2025-03-01T09:30:00Z","windows":[]}}})");
  // The two keys are canonically equal and collapse to one entry. The key kept is the decomposed
  // spelling, which sorts first, while the layout kept comes from the other key, the later one in
  // byte order.
  ASSERT_EQ(c.apps.size(), 1u);
  EXPECT_EQ(c.apps.begin()->first, "Cafe\xCC\x81");
  EXPECT_EQ(c.apps.begin()->second.appName, "Precomposed");
}

}  // namespace
}  // namespace tarnhold
