/*
 * Checks the JSON form of AppLayout and WindowSlot, AppLayout::carryingPatterns, and LiveWindow's
 * centre and equality. The helpers decode a document through json::decodeRoot and encode through
 * json::Writer. They build slots on display D1, sized 800 x 600, inside a fixed Mail layout. The
 * cases pin the exact written text, round trips and decoding errors. They also pin how title
 * patterns pass from an earlier layout to a new one, and that carrying spends no more than one
 * regex budget.
 */
#include "tarnhold/app_layout.h"
#include "tarnhold/bounded_regex.h"
#include "tarnhold/live_window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarnhold {
namespace {

AppLayout decodeLayout(std::string_view doc) {
  auto root = json::parse(doc);
  return json::decodeRoot(root, [](json::Value v) { return AppLayout::decode(v); });
}

std::string encode(const AppLayout& a) {
  json::Writer w;
  a.encode(w);
  return w.take();
}

WindowSlot slot(std::string title, std::optional<std::string> pattern = std::nullopt) {
  WindowSlot s;
  s.title = std::move(title);
  s.titlePattern = std::move(pattern);
  s.displayUUID = "D1";
  s.width = 800;
  s.height = 600;
  return s;
}

AppLayout layout(std::vector<WindowSlot> windows) {
  // The save time matches the savedAt string that the exact-form case expects; the layout has no
  // machineID and autoRestore is on.
  return AppLayout{"Mail", date::utc(2025, 3, 1, 9, 30, 0), std::move(windows), std::nullopt, true};
}

// Leaving autoRestore out or setting it to null both read as true, and only false turns it off; a
// string fails with DecodeError, and a null machineID reads as absent.
TEST(AppLayout, AutoRestoreReadsAsOnUnlessFalse) {
  const std::string base = R"({"appName":"Mail","savedAt":"2025-03-01T09:30:00Z","windows":[])";
  EXPECT_TRUE(decodeLayout(base + "}").autoRestore);
  EXPECT_TRUE(decodeLayout(base + R"(,"autoRestore":null})").autoRestore);
  EXPECT_TRUE(decodeLayout(base + R"(,"autoRestore":true})").autoRestore);
  EXPECT_FALSE(decodeLayout(base + R"(,"autoRestore":false})").autoRestore);
  EXPECT_THROW(decodeLayout(base + R"(,"autoRestore":"no"})"), json::DecodeError);
  EXPECT_FALSE(decodeLayout(base + R"(,"machineID":null})").machineID);
}

// The expected text shows sorted keys, two-space indents, " : " between key and value, and whole
// doubles written without a fraction (10, 600). The absent machineID and spaceIndex are left out,
// but titlePattern is written as null.
TEST(AppLayout, WritesTheExactForm) {
  AppLayout a = layout({slot("Inbox")});
  a.windows[0].x = 10;
  a.windows[0].y = 20.5;
  EXPECT_EQ(encode(a),
            "{\n"
            "  \"appName\" : \"Mail\",\n"
            "  \"autoRestore\" : true,\n"
            "  \"savedAt\" : \"2025-03-01T09:30:00Z\",\n"
            "  \"windows\" : [\n"
            "    {\n"
            "      \"displayUUID\" : \"D1\",\n"
            "      \"height\" : 600,\n"
            "      \"minimized\" : false,\n"
            "      \"title\" : \"Inbox\",\n"
            "      \"titlePattern\" : null,\n"
            "      \"width\" : 800,\n"
            "      \"x\" : 10,\n"
            "      \"y\" : 20.5\n"
            "    }\n"
            "  ]\n"
            "}");
  // Filling every optional member must put each one in the text and still decode back to an equal
  // layout; resetting them must round trip too.
  a.machineID = "M1";
  a.windows[0].spaceIndex = 2;
  a.windows[0].titlePattern = "^Inbox";
  auto text = encode(a);
  EXPECT_NE(text.find("\"machineID\" : \"M1\""), std::string::npos);
  EXPECT_NE(text.find("\"spaceIndex\" : 2"), std::string::npos);
  EXPECT_NE(text.find("\"titlePattern\" : \"^Inbox\""), std::string::npos);
  EXPECT_EQ(decodeLayout(text), a);
  a.machineID.reset();
  a.windows[0].spaceIndex.reset();
  a.windows[0].titlePattern.reset();
  EXPECT_EQ(decodeLayout(encode(a)), a);
}

// Each case breaks one member: displayUUID missing, minimized a string, x a string, and spaceIndex
// 1.5, which is not an integer. Each is wrapped into a layout document.
TEST(WindowSlot, MissingOrMistypedMembersFail) {
  const char* cases[] = {
      R"({"title":"t","x":0,"y":0,"width":1,"height":1,"minimized":false})",
      R"({"title":"t","displayUUID":"D","x":0,"y":0,"width":1,"height":1,"minimized":"no"})",
      R"({"title":"t","displayUUID":"D","x":"0","y":0,"width":1,"height":1,"minimized":false})",
      R"({"title":"t","displayUUID":"D","x":0,"y":0,"width":1,"height":1,"minimized":false,"spaceIndex":1.5})",
  };
  for (const char* c : cases) {
    std::string doc = std::string(R"({"appName":"A","savedAt":"2025-03-01T09:30:00Z","windows":[)") + c + "]}";
    EXPECT_THROW(decodeLayout(doc), json::DecodeError) << c;
  }
}

// As the cases read, a slot's own pattern stays, even when empty. Otherwise the first previous
// slot with an equal title decides and hands over its pattern, even one that does not compile.
// When that slot has none, or no title is equal, a non-empty previous pattern matching the new
// title is used; empty and non-compiling patterns never match.
TEST(AppLayout, CarryingPatterns) {
  struct Case {
    const char* name;
    std::vector<WindowSlot> previous;
    WindowSlot fresh;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"same title takes its pattern", {slot("Inbox", "^Inbox")}, slot("Inbox"), "^Inbox"},
      {"own pattern is kept", {slot("Inbox", "^Inbox")}, slot("Inbox", "mine"), "mine"},
      {"own empty pattern is kept", {slot("Inbox", "^Inbox")}, slot("Inbox", ""), ""},
      {"matching pattern of another title", {slot("Inbox (3)", "^Inbox")}, slot("Inbox (5)"), "^Inbox"},
      {"first same-title slot without pattern, later one not matching",
       {slot("Notes"), slot("Notes", "^Other")},
       slot("Notes"),
       std::nullopt},
      {"first same-title slot without pattern, later one matching",
       {slot("Notes"), slot("Notes", "^No")},
       slot("Notes"),
       "^No"},
      {"non-compiling pattern carried by equal title", {slot("Inbox", "(")}, slot("Inbox"), "("},
      {"non-compiling pattern never matched", {slot("Inbox", "("), slot("X", "In")}, slot("Inbox 2"), "In"},
      {"empty previous pattern is never used to match", {slot("A", ""), slot("B", "x?")}, slot("C"), "x?"},
      {"untitled slot takes the untitled pattern", {slot("Doc", "^D"), slot("", "^$")}, slot(""), "^$"},
      {"untitled slot matched by a pattern allowing empty", {slot("Doc", "^D"), slot("Log", "L*")}, slot(""), "L*"},
      {"nothing matches", {slot("Doc", "^D")}, slot("Mail"), std::nullopt},
      {"titles compare canonically", {slot("Caf\xC3\xA9", "^C")}, slot("Cafe\xCC\x81"), "^C"},
  };
  for (const auto& c : cases) {
    AppLayout previous = layout(c.previous);
    AppLayout fresh = layout({c.fresh});
    fresh.machineID = "M2";
    // Only the patterns come from previous: the new layout's machineID must survive, and previous
    // must come back unchanged.
    AppLayout carried = fresh.carryingPatterns(previous);
    EXPECT_EQ(carried.windows[0].titlePattern, c.expected) << c.name;
    EXPECT_EQ(carried.machineID, "M2") << c.name;
    EXPECT_EQ(previous, layout(c.previous)) << c.name;
  }
}

// Without a previous layout the result equals the input, and a single old pattern can fill every
// new slot it matches.
TEST(AppLayout, CarryingWithoutPreviousChangesNothingAndOnePatternServesMany) {
  AppLayout fresh = layout({slot("Inbox 1"), slot("Inbox 2")});
  EXPECT_EQ(fresh.carryingPatterns(std::nullopt), fresh);
  AppLayout carried = fresh.carryingPatterns(layout({slot("Old", "^Inbox")}));
  EXPECT_EQ(carried.windows[0].titlePattern, "^Inbox");
  EXPECT_EQ(carried.windows[1].titlePattern, "^Inbox");
}

// There are 20 titles of 30 to 49 letters a ending in "!", tried against 20 copies of (a+)+$. That
// pattern backtracks heavily on such input, yet the whole call must stay within
// RegexBudget::matchingUnits, and no slot ends up with a pattern.
TEST(AppLayout, CarryingPatternsSpendsAtMostOneBudget) {
  // Every new title tried against every old runaway pattern.
  std::vector<WindowSlot> fresh, old;
  for (int i = 0; i < 20; ++i) {
    fresh.push_back(slot(std::string(30 + i, 'a') + "!"));
    old.push_back(slot("Old " + std::to_string(i), "(a+)+$"));
  }
  // The counter is cumulative, so only the difference across the call is checked.
  const std::int64_t before = BoundedRegex::unitsRun();
  const AppLayout carried = layout(fresh).carryingPatterns(layout(old));
  EXPECT_LE(BoundedRegex::unitsRun() - before, RegexBudget::matchingUnits);
  for (const WindowSlot& s : carried.windows) EXPECT_EQ(s.titlePattern, std::nullopt);
}

// With x 100, width 50, y 20 and height 30 the centre is (100 + 25, 20 + 15) = (125, 35). Changing
// only spaceIndex or only sizeHints must make the windows unequal, so equality covers both.
TEST(LiveWindow, CentreAndEquality) {
  LiveWindow w{"42-w7", "Inbox", 100, 20, 50, 30, false, std::nullopt, std::nullopt};
  EXPECT_EQ(w.centerX(), 125);
  EXPECT_EQ(w.centerY(), 35);
  LiveWindow other = w;
  other.spaceIndex = 1;
  EXPECT_NE(w, other);
  LiveWindow hinted = w;
  hinted.sizeHints = SizeHints{};
  EXPECT_NE(w, hinted);
}

}  // namespace
}  // namespace tarnhold
