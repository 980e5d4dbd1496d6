// The hotkey centre on the facility with its key grabs in memory: group handlers in step with the groups, the
// validator's refusals and their exact texts; and the stored shortcuts through the real settings file.

#include "tarnhold/app/hotkey_center.h"
#include "../../../core/tests/support/temp_dir.h"
#include "tarnhold/app/memory_hotkey_facility.h"
#include "tarnhold/os/qt/qt_settings_store.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarnhold::app::testing {
namespace {

constexpr int kCommand = Shortcut::kCommand;
const Shortcut kCmdR{15, kCommand};
const Shortcut kCmdT{17, kCommand};
const Shortcut kCmdY{16, kCommand};
const Shortcut kCtrlAltK{40, Shortcut::kControl | Shortcut::kOption};

LayoutGroup group(const std::string& name) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = name;
  return g;
}

struct Centre {
  os::SimWorld world;
  MemoryHotkeyFacility facility{world.settings()};
  HotkeyCenter centre{facility, world.loop()};
  std::vector<std::string> fired;

  Centre() {
    centre.onRestoreAll = [this] { fired.push_back("restoreAll"); };
    centre.onRestoreGroup = [this](const Uuid& id) { fired.push_back(HotkeyCenter::groupName(id)); };
    centre.registerRestoreAll();
  }
  void store(const std::string& name, Shortcut s) { ASSERT_EQ(facility.setShortcut(name, s), std::nullopt); }
  bool stored(const std::string& name) { return world.settings().contains(SystemHotkeyFacility::preferenceKey(name)); }
};

TEST(HotkeyCenter, GroupNamesAreUpperCaseWhateverTheStoredCase) {
  const std::optional<Uuid> id = Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
  ASSERT_TRUE(id);
  EXPECT_EQ(HotkeyCenter::groupName(*id), "group-6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

TEST(HotkeyCenter, SyncKeepsOneHandlerPerGroupAndFreesTheShortcutsOfGroupsThatAreGone) {
  Centre c;
  const LayoutGroup a = group("A"), b = group("B"), arriving = group("Arriving");
  const std::string nameA = HotkeyCenter::groupName(a.id), nameB = HotkeyCenter::groupName(b.id),
                    nameArriving = HotkeyCenter::groupName(arriving.id);
  c.centre.sync({a, b});
  c.store(nameA, kCmdR);
  c.store(nameB, kCmdT);
  // A group that arrives by a merge or an import with a shortcut already in this computer's preferences.
  c.store(nameArriving, kCtrlAltK);
  EXPECT_FALSE(c.facility.registeredShortcut(nameArriving));

  c.centre.sync({b, arriving});
  c.centre.sync({b, arriving});
  EXPECT_EQ(c.centre.registeredGroupIDs(), (std::set<Uuid>{b.id, arriving.id}));
  EXPECT_EQ(c.facility.handlerCount(nameA), 0u);
  EXPECT_EQ(c.facility.handlerCount(nameB), 1u);
  EXPECT_EQ(c.facility.handlerCount(nameArriving), 1u);
  // The deleted group's entry is gone and its combination no longer grabbed.
  EXPECT_FALSE(c.stored(nameA));
  EXPECT_FALSE(c.facility.shortcut(nameA));
  EXPECT_EQ(c.facility.keys().grabbed(), (std::set<Shortcut>{kCmdT, kCtrlAltK}));
  c.facility.keys().release(kCmdR);
  c.facility.release(nameB);
  c.facility.release(nameArriving);
  EXPECT_THAT(c.fired, ::testing::ElementsAre(nameB, nameArriving));

  // ... and free for another row.
  const ShortcutValidator validator = c.centre.rejectCombosTakenByOtherActions("restoreAll", {b, arriving});
  EXPECT_EQ(validator(kCmdR), std::nullopt);
  c.store("restoreAll", kCmdR);
  c.fired.clear();
  c.facility.release("restoreAll");
  EXPECT_THAT(c.fired, ::testing::ElementsAre("restoreAll"));

  // An empty list removes every group handler and entry; "Restore All" stays.
  c.centre.sync({});
  EXPECT_TRUE(c.centre.registeredGroupIDs().empty());
  for (const std::string& n : {nameB, nameArriving}) {
    EXPECT_EQ(c.facility.handlerCount(n), 0u) << n;
    EXPECT_FALSE(c.stored(n)) << n;
  }
  EXPECT_EQ(c.facility.handlerCount("restoreAll"), 1u);
  EXPECT_EQ(c.facility.keys().grabbed(), (std::set<Shortcut>{kCmdR}));
}

// One shortcut hand-edited onto three groups restored all three from one press.
TEST(HotkeyCenter, AStoredShortcutHeldEarlierIsIgnoredForTheLaterGroupsWithALogLineAndStaysStored) {
  auto log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink logScope{log};
  Centre c;
  const LayoutGroup first = group("First"), second = group("Second"), third = group("Third"), other = group("Other");
  const std::string nameFirst = HotkeyCenter::groupName(first.id), nameSecond = HotkeyCenter::groupName(second.id),
                    nameThird = HotkeyCenter::groupName(third.id), nameOther = HotkeyCenter::groupName(other.id);
  // As a hand-edited settings file has them.
  const std::string same = SystemHotkeyFacility::encode(kCmdR);
  for (const std::string& name : {nameFirst, nameSecond, nameThird}) {
    c.world.settings().setString(SystemHotkeyFacility::preferenceKey(name), same);
  }
  c.world.settings().setString(SystemHotkeyFacility::preferenceKey(nameOther), SystemHotkeyFacility::encode(kCmdT));
  c.store("restoreAll", kCmdT);
  std::vector<std::string> announced;
  const os::Subscription changes = c.facility.observeChanges([&](const std::string& n) { announced.push_back(n); });

  c.centre.sync({first, second, third, other});
  c.facility.keys().release(kCmdR);
  c.facility.keys().release(kCmdT);
  EXPECT_THAT(c.fired, ::testing::ElementsAre(nameFirst, "restoreAll"));
  EXPECT_EQ(c.facility.shortcut(nameFirst), kCmdR);
  EXPECT_THAT(announced, ::testing::ElementsAre(nameSecond, nameThird, nameOther));
  for (const std::string& name : {nameSecond, nameThird, nameOther}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(c.facility.shortcut(name)) << "read as none, as a stored value that cannot be read";
    EXPECT_FALSE(c.facility.registeredShortcut(name));
    EXPECT_EQ(c.world.settings().stringValue(SystemHotkeyFacility::preferenceKey(name)),
              name == nameOther ? SystemHotkeyFacility::encode(kCmdT) : same)
        << "kept in the settings";
  }
  // The log names the group whose keys are ignored, and who had them first.
  for (const auto& [group, holder] : {std::pair{second, "the group \u201CFirst\u201D"},
                                      {third, "the group \u201CFirst\u201D"},
                                      {other, "Restore All"}}) {
    EXPECT_TRUE(log->contains("restore", os::LogLevel::error,
                              "hotkey " + HotkeyCenter::groupName(group.id) + " of the group \u201C" + group.name +
                                  "\u201D ignored: " + holder + " has the same keys"));
  }
  // And so do the rows of the groups.
  const std::vector<LayoutGroup> all{first, second, third, other};
  EXPECT_FALSE(c.centre.ignoredShortcut(nameFirst, all));
  const std::optional<HotkeyCenter::IgnoredShortcut> ofSecond = c.centre.ignoredShortcut(nameSecond, all);
  ASSERT_TRUE(ofSecond);
  EXPECT_EQ(ofSecond->keys, kCmdR);
  EXPECT_FALSE(ofSecond->heldByRestoreAll);
  ASSERT_TRUE(ofSecond->heldByGroup);
  EXPECT_EQ(ofSecond->heldByGroup->id, first.id);
  const std::optional<HotkeyCenter::IgnoredShortcut> ofOther = c.centre.ignoredShortcut(nameOther, all);
  ASSERT_TRUE(ofOther);
  EXPECT_EQ(ofOther->keys, kCmdT);
  EXPECT_TRUE(ofOther->heldByRestoreAll);
  EXPECT_FALSE(ofOther->heldByGroup);
  // Once is enough: a later sync neither logs nor announces them again, nor lets them in.
  const std::size_t records = log->records().size();
  c.centre.sync({first, second, third, other});
  EXPECT_EQ(log->records().size(), records);
  EXPECT_EQ(announced.size(), 3u);
  c.fired.clear();
  c.facility.keys().release(kCmdR);
  EXPECT_THAT(c.fired, ::testing::ElementsAre(nameFirst));

  // The validator does not count an ignored value: the recorder may give it to another row.
  EXPECT_EQ(c.centre.rejectCombosTakenByOtherActions(nameFirst, {first, second, third, other})(kCmdT),
            "This shortcut is already used by Restore All.");
  EXPECT_EQ(c.centre.rejectCombosTakenByOtherActions("restoreAll", {first, second, third, other})(kCmdT),
            std::nullopt);

  // The later groups keep their handlers: a shortcut recorded for them later works, and replaces what was stored.
  ASSERT_EQ(c.facility.setShortcut(nameThird, kCtrlAltK), std::nullopt);
  c.fired.clear();
  c.facility.keys().release(kCtrlAltK);
  EXPECT_THAT(c.fired, ::testing::ElementsAre(nameThird));
  EXPECT_EQ(c.facility.shortcut(nameThird), kCtrlAltK);
  EXPECT_FALSE(c.centre.ignoredShortcut(nameThird, all));
  // The first group's keys changed: no one has the second's any more, which stays ignored for the run.
  ASSERT_EQ(c.facility.setShortcut(nameFirst, kCmdY), std::nullopt);
  const std::optional<HotkeyCenter::IgnoredShortcut> unheld = c.centre.ignoredShortcut(nameSecond, all);
  ASSERT_TRUE(unheld);
  EXPECT_EQ(unheld->keys, kCmdR);
  EXPECT_FALSE(unheld->heldByRestoreAll || unheld->heldByGroup);
  // A reset deletes what was stored, ignored or not.
  c.facility.reset({nameSecond});
  EXPECT_FALSE(c.stored(nameSecond));
  EXPECT_FALSE(c.centre.ignoredShortcut(nameSecond, all));
}

TEST(HotkeyCenter, NothingHappensOnceTheCentreIsGoneOrWithoutCallbacks) {
  os::SimWorld world;
  MemoryHotkeyFacility facility(world.settings());
  const LayoutGroup g = group("G");
  int calls = 0;
  {
    HotkeyCenter centre(facility, world.loop());
    centre.registerRestoreAll();
    centre.sync({g});
    ASSERT_EQ(facility.setShortcut("restoreAll", kCmdR), std::nullopt);
    ASSERT_EQ(facility.setShortcut(HotkeyCenter::groupName(g.id), kCmdT), std::nullopt);
    facility.release("restoreAll");
    facility.release(HotkeyCenter::groupName(g.id));
    centre.onRestoreAll = [&calls] { ++calls; };
  }
  facility.release("restoreAll");
  facility.release(HotkeyCenter::groupName(g.id));
  EXPECT_EQ(calls, 0);
}

TEST(HotkeyCenter, TheValidatorRefusesAShortcutAnotherRowHolds) {
  const LayoutGroup work = group("Work"), same1 = group("Same"), same2 = group("Same"), quiet = group("Tom & Jerry");
  const std::string workName = HotkeyCenter::groupName(work.id);
  struct Case {
    const char* what;
    std::string own;
    std::vector<std::pair<std::string, Shortcut>> stored;
    Shortcut pressed;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {"a group's shortcut in the Restore All row",
       "restoreAll",
       {{workName, kCmdR}},
       kCmdR,
       "This shortcut is already used by the group \u201CWork\u201D."},
      {"Restore All's shortcut in a group's row",
       workName,
       {{"restoreAll", kCmdR}},
       kCmdR,
       "This shortcut is already used by Restore All."},
      {"the row's own shortcut, Restore All", "restoreAll", {{"restoreAll", kCmdR}}, kCmdR, std::nullopt},
      {"the row's own shortcut, a group", workName, {{workName, kCmdR}}, kCmdR, std::nullopt},
      {"same key, other modifiers",
       "restoreAll",
       {{workName, kCmdR}},
       Shortcut{15, kCommand | Shortcut::kShift},
       std::nullopt},
      {"same modifiers, other key", "restoreAll", {{workName, kCmdR}}, kCmdT, std::nullopt},
      {"Restore All comes before the groups",
       HotkeyCenter::groupName(quiet.id),
       {{"restoreAll", kCmdR}, {workName, kCmdR}},
       kCmdR,
       "This shortcut is already used by Restore All."},
      {"two groups with one name",
       "restoreAll",
       {{HotkeyCenter::groupName(same2.id), kCmdT}, {HotkeyCenter::groupName(same1.id), kCmdR}},
       kCmdR,
       "This shortcut is already used by the group \u201CSame\u201D."},
      {"a name is never markup",
       "restoreAll",
       {{HotkeyCenter::groupName(quiet.id), kCmdR}},
       kCmdR,
       "This shortcut is already used by the group \u201CTom & Jerry\u201D."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Centre world;
    for (const auto& [name, s] : c.stored) world.store(name, s);
    const ShortcutValidator validator =
        world.centre.rejectCombosTakenByOtherActions(c.own, {work, same1, same2, quiet});
    EXPECT_EQ(validator(c.pressed), c.reason);
  }
}

TEST(HotkeyCenter, TheValidatorKeepsItsCandidatesAndReadsTheStoredShortcutsEachTime) {
  Centre c;
  const LayoutGroup work = group("Work"), later = group("Later");
  const std::string workName = HotkeyCenter::groupName(work.id);
  const ShortcutValidator validator = c.centre.rejectCombosTakenByOtherActions("restoreAll", {work});
  EXPECT_EQ(validator(kCmdR), std::nullopt);
  c.store(workName, kCmdR);
  EXPECT_EQ(validator(kCmdR), "This shortcut is already used by the group \u201CWork\u201D.");
  // A group made after the validator is not among its candidates.
  c.store(HotkeyCenter::groupName(later.id), kCmdT);
  EXPECT_EQ(validator(kCmdT), std::nullopt);
  // Disabled or damaged stored values never match.
  c.world.settings().setBool(SystemHotkeyFacility::preferenceKey(workName), false);
  EXPECT_EQ(validator(kCmdR), std::nullopt);
  c.world.settings().setString(SystemHotkeyFacility::preferenceKey(workName), "{\"carbonKeyCode\":15");
  EXPECT_EQ(validator(kCmdR), std::nullopt);
}

TEST(SystemHotkeyFacility, ShortcutsSurviveTheSettingsFile) {
  ::tarnhold::testing::TempDir temp;
  const std::string file = temp / "Tarnhold/Tarnhold.conf";
  const std::string group = "group-6F9619FF-8B86-D011-B42D-00C04FC964FF";
  {
    os::QtSettingsStore settings(file);
    MemoryHotkeyFacility facility(settings);
    ASSERT_EQ(facility.setShortcut("restoreAll", Shortcut{15, kCommand | Shortcut::kShift}), std::nullopt);
    ASSERT_EQ(facility.setShortcut(group, kCtrlAltK), std::nullopt);
    ASSERT_EQ(facility.setShortcut("group-disabled", kCmdT), std::nullopt);
    settings.setBool(SystemHotkeyFacility::preferenceKey("group-disabled"), false);
  }
  std::stringstream raw;
  raw << std::ifstream(file).rdbuf();
  // The JSON's commas and quotes must not turn it into a list or lose its quotes in the INI file.
  EXPECT_THAT(raw.str(), ::testing::HasSubstr("carbonKeyCode"));

  os::QtSettingsStore settings(file);
  EXPECT_EQ(settings.stringValue(SystemHotkeyFacility::preferenceKey("restoreAll")),
            std::optional<std::string>("{\"carbonKeyCode\":15,\"carbonModifiers\":768}"));
  MemoryHotkeyFacility facility(settings);
  EXPECT_EQ(facility.shortcut("restoreAll"), (Shortcut{15, kCommand | Shortcut::kShift}));
  EXPECT_EQ(facility.shortcut(group), kCtrlAltK);
  EXPECT_FALSE(facility.shortcut("group-disabled"));
  facility.reset({group});
  EXPECT_FALSE(os::QtSettingsStore(file).stringValue(SystemHotkeyFacility::preferenceKey(group)));
}

}  // namespace
}  // namespace tarnhold::app::testing
