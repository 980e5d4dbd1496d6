// The keyboard-shortcut facility with its key grabs in memory: the stored texts it accepts, refusals by the
// system that keep the previous shortcut, combinations shared by two names, and its change announcements.

#include "tarnhold/app/memory_hotkey_facility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarnhold::app {
namespace {

const Shortcut kCmdR{15, Shortcut::kCommand};
const Shortcut kCmdT{17, Shortcut::kCommand};
const Shortcut kCtrlAltK{40, Shortcut::kControl | Shortcut::kOption};

// encode writes the two members in a fixed order with no spaces. decode accepts white space,
// either member order and extra members. It refuses a missing member, a quoted number, a fraction,
// a value too large for its field, null, an array, a bare literal, empty text and text that is not
// JSON.
TEST(SystemHotkeyFacility, StoredTextsDecodeOnlyAsAnObjectWithTwoIntegers) {
  EXPECT_EQ(SystemHotkeyFacility::encode(Shortcut{15, 4352}), "{\"carbonKeyCode\":15,\"carbonModifiers\":4352}");
  struct Case {
    std::string text;
    std::optional<Shortcut> shortcut;
  };
  for (const Case& c : std::vector<Case>{
           {"{\"carbonKeyCode\":15,\"carbonModifiers\":256}", Shortcut{15, 256}},
           {" { \"carbonModifiers\" : 6144 , \"carbonKeyCode\" : 0 } ", Shortcut{0, 6144}},
           {"{\"carbonKeyCode\":15,\"carbonModifiers\":256,\"more\":true}", Shortcut{15, 256}},
           {"{\"carbonKeyCode\":15}", std::nullopt},
           {"{\"carbonKeyCode\":\"15\",\"carbonModifiers\":256}", std::nullopt},
           {"{\"carbonKeyCode\":15.5,\"carbonModifiers\":256}", std::nullopt},
           {"{\"carbonKeyCode\":99999999999,\"carbonModifiers\":256}", std::nullopt},
           {"{\"carbonKeyCode\":null,\"carbonModifiers\":256}", std::nullopt},
           {"[15,256]", std::nullopt},
           {"false", std::nullopt},
           {"", std::nullopt},
           {"carbonKeyCode=15", std::nullopt},
       }) {
    // A malformed text yields nullopt rather than an error, and the text is printed beside any
    // failure to show which case broke.
    EXPECT_EQ(SystemHotkeyFacility::decode(c.text), c.shortcut) << c.text;
  }
}

// A stored value is held to the recorder's rule, so a document edited by hand cannot grab a plain key for
// the whole desktop.
TEST(SystemHotkeyFacility, AStoredShortcutTheRecorderWouldRefuseReadsAsNone) {
  struct Case {
    const char* name;
    Shortcut stored;
    bool usable;
  };
  const Case cases[] = {
      {"a letter without a modifier", Shortcut{14, 0}, false},
      {"a letter with Shift only", Shortcut{14, Shortcut::kShift}, false},
      {"Return without a modifier", Shortcut{36, 0}, false},
      {"a modifier bit outside the four", Shortcut{14, Shortcut::kCommand | 1}, false},
      {"a letter with Super", Shortcut{14, Shortcut::kCommand}, true},
      {"a letter with Ctrl and Shift", Shortcut{14, Shortcut::kControl | Shortcut::kShift}, true},
      {"F5 alone", Shortcut{96, 0}, true},
      {"F20 with Shift", Shortcut{90, Shortcut::kShift}, true},
  };
  // Each case is checked twice: once by the rule itself, then through a facility that reads the
  // stored text, so an unusable stored value both reads as none and is never grabbed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUsableHotkey(c.stored), c.usable);
    os::MemorySettingsStore settings;
    // The encoded value is stored under the name's preference key before the facility exists, so
    // it arrives as a stored value and not through setShortcut.
    settings.setString(SystemHotkeyFacility::preferenceKey("restoreAll"), SystemHotkeyFacility::encode(c.stored));
    MemoryHotkeyFacility facility(settings);
    int fired = 0;
    facility.onKeyUp("restoreAll", [&fired] { ++fired; });
    EXPECT_EQ(facility.shortcut("restoreAll").has_value(), c.usable);
    EXPECT_EQ(facility.keys().grabbed().count(c.stored), c.usable ? 1u : 0u);
    // Releasing the combination in the in-memory grabber stands for a key-up. It reaches the
    // handler only if the combination was grabbed, so for unusable cases fired stays 0.
    facility.keys().release(c.stored);
    EXPECT_EQ(fired, c.usable ? 1 : 0);
  }
}

TEST(SystemHotkeyFacility, ARefusedCombinationKeepsThePreviousShortcutRegistered) {
  os::MemorySettingsStore settings;
  MemoryHotkeyFacility facility(settings);
  int fired = 0;
  facility.onKeyUp("restoreAll", [&fired] { ++fired; });
  // setShortcut returns nullopt on success and the refusal reason otherwise.
  ASSERT_EQ(facility.setShortcut("restoreAll", kCmdR), std::nullopt);
  // Marking the combination as held by another program makes the grabber refuse it.
  facility.keys().takenByOthers.insert(kCtrlAltK);

  EXPECT_EQ(facility.setShortcut("restoreAll", kCtrlAltK),
            std::optional<std::string>(os::MemoryKeyGrabber::kTakenReason));
  // The refusal leaves the stored shortcut and its grab as they were; kCtrlAltK is never added.
  EXPECT_EQ(facility.shortcut("restoreAll"), kCmdR);
  EXPECT_EQ(facility.keys().grabbed(), (std::set<Shortcut>{kCmdR}));
  // Releasing by name fires the handler once, showing that kCmdR is still live after the refused
  // change.
  facility.release("restoreAll");
  EXPECT_EQ(fired, 1);

  // A name nobody listens to yet is refused the same way.
  EXPECT_EQ(facility.setShortcut("group-X", kCtrlAltK), std::optional<std::string>(os::MemoryKeyGrabber::kTakenReason));
  EXPECT_FALSE(facility.shortcut("group-X"));
  // A name without handlers may store a combination, but it is not grabbed: the grab set still
  // holds only kCmdR.
  EXPECT_EQ(facility.setShortcut("group-X", kCmdT), std::nullopt);
  EXPECT_EQ(facility.keys().grabbed(), (std::set<Shortcut>{kCmdR}));
}

TEST(SystemHotkeyFacility, NamesSharingACombinationShareOneGrab) {
  os::MemorySettingsStore settings;
  MemoryHotkeyFacility facility(settings);
  std::vector<std::string> fired;
  facility.onKeyUp("one", [&fired] { fired.push_back("one"); });
  facility.onKeyUp("two", [&fired] { fired.push_back("two"); });
  // Two computers' preferences merged by hand, say: both names hold one combination.
  ASSERT_EQ(facility.setShortcut("one", kCmdR), std::nullopt);
  // A second name may take a combination already in use; the existing grab is shared rather than
  // refused.
  ASSERT_EQ(facility.setShortcut("two", kCmdR), std::nullopt);
  facility.keys().release(kCmdR);
  // One key-up reaches both names, in the order their handlers were registered.
  EXPECT_THAT(fired, ::testing::ElementsAre("one", "two"));

  // With "two" still listening on kCmdR, removing the handlers of "one" must not drop the grab.
  facility.removeHandlers("one");
  EXPECT_EQ(facility.keys().grabbed(), (std::set<Shortcut>{kCmdR}));
  // Once "two" is reset, no name with handlers holds kCmdR, so the grab goes. "one" has lost only
  // its handlers and still stores kCmdR.
  facility.reset({"two"});
  EXPECT_TRUE(facility.keys().grabbed().empty());
  EXPECT_EQ(facility.shortcut("one"), kCmdR);
}

TEST(SystemHotkeyFacility, ObserversHearEveryChangeOfAStoredShortcutUntilTheyEnd) {
  os::MemorySettingsStore settings;
  MemoryHotkeyFacility facility(settings);
  std::vector<std::string> heard;
  {
    // The subscription ends when s is destroyed at the close of this block; the change made after
    // the block is not heard.
    os::Subscription s = facility.observeChanges([&heard](const std::string& n) { heard.push_back(n); });
    facility.setShortcut("restoreAll", kCmdR);
    // Clearing a name that held nothing is still announced.
    facility.setShortcut("group-A", std::nullopt);
    // reset announces each name it is given, in the order given.
    facility.reset({"restoreAll", "group-B"});
  }
  facility.setShortcut("restoreAll", kCmdT);
  EXPECT_THAT(heard, ::testing::ElementsAre("restoreAll", "group-A", "restoreAll", "group-B"));
}

}  // namespace
}  // namespace tarnhold::app
