// The shortcut recorder on the real application state: what it records from the keys pressed, the refusals
// by the validator and by the system (another program holds the combination) with their alerts, and changes
// made elsewhere showing in place.

#include "tarnhold/app/shortcut_recorder.h"
#include "support/app_world.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/shortcut_keys.h"
#include "tarnhold/os/x11/x11_keys.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tarnhold::app::testing {
namespace {

const Shortcut kCtrlAltR{15, Shortcut::kControl | Shortcut::kOption};
const Shortcut kCmdT{17, Shortcut::kCommand};
const Shortcut kCtrlAltK{40, Shortcut::kControl | Shortcut::kOption};

// A started state whose layouts file has the group "Work"; its hotkey is Super+T, "Restore All"'s Ctrl+Alt+R.
struct RecorderWorld {
  AppWorld w;
  LayoutGroup work;
  AppState* state = nullptr;

  RecorderWorld() {
    work.id = Uuid::random();
    work.name = "Work";
    LayoutFile file = LayoutFile::empty();
    file.groups.push_back(work);
    writeText(w.layoutsPath, file.encodeBytes());
    state = &w.startState();
    w.settle();
    EXPECT_EQ(w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, kCtrlAltR), std::nullopt);
    EXPECT_EQ(w.hotkeys.setShortcut(groupName(), kCmdT), std::nullopt);
    w.prompts.events.clear();
  }
  std::string groupName() const { return HotkeyCenter::groupName(work.id); }

  // A recorder row as the General tab or the group editor makes it.
  std::unique_ptr<ShortcutRecorder> recorder(const std::string& name, const char* title) {
    auto r = std::make_unique<ShortcutRecorder>(
        name, title, w.hotkeys, state->hotkeys().rejectCombosTakenByOtherActions(name, state->layoutFile().groups),
        w.prompts);
    r->show();
    QApplication::processEvents();
    return r;
  }
};

QPushButton* field(QWidget* r) {
  return r->findChild<QPushButton*>("shortcutField");
}
QToolButton* clearButton(QWidget* r) {
  return r->findChild<QToolButton*>("clearShortcut");
}
QString shown(QWidget* r) {
  return field(r)->text();
}
void record(QWidget* r, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::mouseClick(field(r), Qt::LeftButton);
  QTest::keyClick(field(r), key, modifiers);
  QApplication::processEvents();
}

TEST(ShortcutRecorder, ShowsTheStoredShortcutAndRecordsANewOne) {
  RecorderWorld rw;
  ASSERT_EQ(rw.w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, std::nullopt), std::nullopt);
  auto r = rw.recorder(HotkeyCenter::kRestoreAllName, "Restore All");
  EXPECT_EQ(r->titleLabel()->text(), "Restore All");
  EXPECT_EQ(shown(r.get()), "Record Shortcut");
  EXPECT_FALSE(clearButton(r.get())->isEnabled());

  QTest::mouseClick(field(r.get()), Qt::LeftButton);
  EXPECT_TRUE(r->isRecording());
  EXPECT_EQ(shown(r.get()), "Type Shortcut");
  QTest::keyPress(field(r.get()), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(shown(r.get()), QString::fromUtf8("Ctrl+…"));
  QTest::keyClick(field(r.get()), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(r->isRecording());
  QApplication::processEvents();

  EXPECT_EQ(rw.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), kCtrlAltR);
  EXPECT_EQ(shown(r.get()), "Ctrl+Alt+R");
  EXPECT_TRUE(clearButton(r.get())->isEnabled());
  EXPECT_TRUE(rw.w.prompts.events.empty());
  // Registered at once: "Restore All" has its handler since start.
  EXPECT_EQ(rw.w.hotkeys.keys().grabbed().count(kCtrlAltR), 1u);

  QTest::mouseClick(clearButton(r.get()), Qt::LeftButton);
  EXPECT_FALSE(rw.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName));
  EXPECT_FALSE(rw.w.world.settings().contains(SystemHotkeyFacility::preferenceKey(HotkeyCenter::kRestoreAllName)));
  EXPECT_EQ(shown(r.get()), "Record Shortcut");
  EXPECT_EQ(rw.w.hotkeys.keys().grabbed().count(kCtrlAltR), 0u);
}

TEST(ShortcutRecorder, WhatEachKeyPressDoesWhileRecording) {
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<Shortcut> stored;  // afterwards
    bool stillRecording;
    QString text;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const std::vector<Case> cases = {
      {"a plain letter is no global shortcut", Qt::Key_R, none, kCtrlAltR, true, "Type Shortcut"},
      {"nor with Shift alone", Qt::Key_R, Qt::ShiftModifier, kCtrlAltR, true, "Type Shortcut"},
      {"a function key alone is", Qt::Key_F5, none, Shortcut{96, 0}, false, "F5"},
      {"a shifted key records its key", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier,
       Shortcut{18, Shortcut::kControl | Shortcut::kShift}, false, "Ctrl+Shift+1"},
      {"the keypad is its own key", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier,
       Shortcut{83, Shortcut::kControl}, false, "Ctrl+Keypad 1"},
      {"Super is the command modifier", Qt::Key_G, Qt::MetaModifier, Shortcut{5, Shortcut::kCommand}, false, "Super+G"},
      {"the program's own shortcut is recorded, not run", Qt::Key_Q, Qt::ControlModifier,
       Shortcut{12, Shortcut::kControl}, false, "Ctrl+Q"},
      {"Escape ends recording and keeps the shortcut", Qt::Key_Escape, none, kCtrlAltR, false, "Ctrl+Alt+R"},
      {"Backspace clears it", Qt::Key_Backspace, none, std::nullopt, false, "Record Shortcut"},
      {"a modifier alone waits for the key", Qt::Key_Alt, Qt::AltModifier, kCtrlAltR, true, "Type Shortcut"},
      {"a key without a code waits", Qt::Key_Print, Qt::ControlModifier, kCtrlAltR, true, "Type Shortcut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecorderWorld rw;
    auto r = rw.recorder(HotkeyCenter::kRestoreAllName, "Restore All");
    record(r.get(), c.key, c.modifiers);
    EXPECT_EQ(rw.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), c.stored);
    EXPECT_EQ(r->isRecording(), c.stillRecording);
    EXPECT_EQ(shown(r.get()), c.text);
    EXPECT_TRUE(rw.w.prompts.events.empty());
  }
}

TEST(ShortcutRecorder, ARefusalKeepsThePreviousShortcutAndSaysWhy) {
  RecorderWorld rw;
  auto restoreAll = rw.recorder(HotkeyCenter::kRestoreAllName, "Restore All");
  auto group = rw.recorder(rw.groupName(), "Hotkey");
  rw.w.hotkeys.keys().takenByOthers.insert(kCtrlAltK);
  struct Case {
    const char* what;
    ShortcutRecorder* row;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"a group's shortcut in the Restore All row",
       restoreAll.get(),
       Qt::Key_T,
       Qt::MetaModifier,
       {"activate", "alert: This shortcut is already used by the group \u201CWork\u201D."}},
      {"Restore All's shortcut in the group's row",
       group.get(),
       Qt::Key_R,
       Qt::ControlModifier | Qt::AltModifier,
       {"activate", "alert: This shortcut is already used by Restore All."}},
      {"a combination another program holds",
       restoreAll.get(),
       Qt::Key_K,
       Qt::ControlModifier | Qt::AltModifier,
       {"activate", "alert: This shortcut is already used by another program."}},
      {"the row's own shortcut again", restoreAll.get(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, {}},
      {"the group row's own shortcut again", group.get(), Qt::Key_T, Qt::MetaModifier, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rw.w.prompts.events.clear();
    record(c.row, c.key, c.modifiers);
    EXPECT_EQ(rw.w.prompts.events, c.events);
    EXPECT_EQ(rw.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), kCtrlAltR);
    EXPECT_EQ(rw.w.hotkeys.shortcut(rw.groupName()), kCmdT);
    EXPECT_EQ(shown(restoreAll.get()), "Ctrl+Alt+R");
    EXPECT_EQ(shown(group.get()), "Super+T");
    EXPECT_EQ(rw.w.hotkeys.keys().grabbed(), (std::set<Shortcut>{kCtrlAltR, kCmdT}));
  }
  const Alert& alert = rw.w.prompts.alerts.front();
  EXPECT_EQ(alert.style, Alert::Style::warning);
  EXPECT_TRUE(alert.buttons.empty());
}

TEST(ShortcutRecorder, ChangesMadeElsewhereShowInPlace) {
  RecorderWorld rw;
  auto group = rw.recorder(rw.groupName(), "Hotkey");
  QPushButton* before = field(group.get());
  EXPECT_EQ(shown(group.get()), "Super+T");
  // The group is deleted in the Groups tab: its shortcut is reset.
  LayoutFile edited = rw.state->layoutFile();
  edited.groups.clear();
  rw.state->saveLayoutFile(edited);
  EXPECT_EQ(field(group.get()), before);
  EXPECT_EQ(shown(group.get()), "Record Shortcut");
  EXPECT_FALSE(clearButton(group.get())->isEnabled());
}

TEST(ShortcutRecorder, AnAlertThatOutlivesTheRowLeavesNothingBehind) {
  RecorderWorld rw;
  auto row = rw.recorder(HotkeyCenter::kRestoreAllName, "Restore All");
  QPointer<ShortcutRecorder> guard(row.get());
  rw.w.prompts.duringAlert = [&row](const Alert&) { row.reset(); };
  record(guard, Qt::Key_T, Qt::MetaModifier);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(rw.w.hotkeys.shortcut(HotkeyCenter::kRestoreAllName), kCtrlAltR);
}

TEST(ShortcutKeys, EveryRecordableKeyCanBeGrabbedAndHasAName) {
  for (int code : ShortcutKeys::allKeyCodes()) {
    EXPECT_TRUE(os::keysymForCarbonKeyCode(code).has_value()) << code;
    EXPECT_FALSE(ShortcutKeys::keyName(code).isEmpty()) << code;
  }
  EXPECT_EQ(ShortcutKeys::text(Shortcut{0, Shortcut::kModifiers}), "Ctrl+Alt+Shift+Super+A");
  EXPECT_EQ(ShortcutKeys::text(Shortcut{42, Shortcut::kControl}), "Ctrl+\\");
}

}  // namespace
}  // namespace tarnhold::app::testing
