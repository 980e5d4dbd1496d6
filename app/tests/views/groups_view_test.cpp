// The Groups tab and its group editor on the real application state and the simulated world: the list and its
// selection by id, adding and deleting, saving only real changes, members, resources, the sheet for web
// addresses, and what survives a merge that lands while a panel or the sheet is up.

#include "tarnhold/app/groups_view.h"
#include "settings_test_support.h"
#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/add_url_sheet.h"
#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/group_editor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/shortcut_keys.h"
#include "tarnhold/app/shortcut_recorder.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/sync_document.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnhold::app::testing {
namespace {

LayoutGroup makeGroup(std::string name, std::vector<std::string> apps = {}, std::vector<GroupResource> resources = {}) {
  LayoutGroup g;
  g.id = Uuid::random();
  g.name = std::move(name);
  g.apps = std::move(apps);
  g.launchMissingApps = true;
  g.resources = std::move(resources);
  return g;
}

GroupResource url(std::string value) {
  return GroupResource(Uuid::random(), GroupResource::Kind::url, std::move(value));
}
GroupResource file(std::string value) {
  return GroupResource(Uuid::random(), GroupResource::Kind::file, std::move(value));
}

// The text a tooltip shows (Qt reads it as rich text only when it looks like markup).
std::string accessibleText(QWidget* widget, QAccessible::Text which) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face == nullptr ? std::string() : face->text(which).toStdString();
}

// Runs `step` on the sheet once it is up (it runs a nested loop).
void onceSheetIsUp(GroupEditor* editor, std::function<void(AddURLSheet*)> step) {
  auto* timer = new QTimer(editor);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, editor, [editor, timer, step] {
    AddURLSheet* sheet = editor->urlSheet();
    if (sheet == nullptr || !sheet->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(sheet);
  });
  timer->start();
}

// A world with the given groups (and running applications) on disk before start, and the Groups tab on it.
class GroupsTab : public ::testing::Test {
 protected:
  AppWorld w;
  std::unique_ptr<GroupsView> view;

  void run(std::string bundleID, std::string name) {
    os::SimProcess p;
    p.bundleID = std::move(bundleID);
    p.name = std::move(name);
    w.world.addProcess(p);
  }
  void start(std::vector<LayoutGroup> groups = {}) {
    LayoutFile f = LayoutFile::empty();
    f.groups = std::move(groups);
    writeText(w.layoutsPath, f.encodeBytes());
    w.startState();
    w.settle();
    showTab();
  }
  void showTab() {
    view = std::make_unique<GroupsView>(*w.state);
    view->resize(560, 440);
    view->show();
    processEvents();
  }
  AppState& state() { return *w.state; }
  const std::vector<LayoutGroup>& groups() { return state().layoutFile().groups; }
  LayoutFile onDisk() { return LayoutFile::decodeBytes(readText(w.layoutsPath)); }

  QListWidget* list() { return child<QListWidget>(view.get(), "groupList"); }
  QPushButton* button(const char* name) { return child<QPushButton>(view.get(), name); }
  QLabel* placeholder() { return child<QLabel>(view.get(), "groupsPlaceholder"); }
  GroupEditor* editor() { return view->editor(); }
  // The user chooses a row.
  void choose(int row) {
    list()->setCurrentRow(row);
    processEvents();
  }
  void click(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    // A check box is pressed on its box.
    const QPoint at = qobject_cast<QCheckBox*>(b) != nullptr ? QPoint(8, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, {}, at);
    processEvents();
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (int i = 0; i < list()->count(); ++i) out.push_back(list()->item(i)->text().toStdString());
    return out;
  }
  QCheckBox* memberToggle(const std::string& id) {
    QWidget* row = child(editor(), ("member:" + id).c_str());
    return row == nullptr ? nullptr : child<QCheckBox>(row, "memberToggle");
  }
  std::string memberCaption(const std::string& id) {
    QWidget* row = child(editor(), ("member:" + id).c_str());
    return row == nullptr ? "" : child<look::MiddleElidedLabel>(row, "memberCaption")->fullText().toStdString();
  }
  QWidget* resourceRow(const GroupResource& r) { return child(editor(), ("resource:" + r.id.string()).c_str()); }
  std::vector<std::string> resourceValues() {
    std::vector<std::string> out;
    for (const GroupResource& r : groups().at(0).resources) out.push_back(r.value);
    return out;
  }
};

TEST_F(GroupsTab, WithoutGroupsShowsThePlaceholderAndAddingTwiceSelectsTheSecond) {
  start();
  EXPECT_EQ(list()->count(), 0);
  EXPECT_FALSE(button("deleteGroup")->isEnabled());
  EXPECT_TRUE(placeholder()->isVisible());
  EXPECT_EQ(placeholder()->text().toStdString(), "Select a group, or add one.");
  EXPECT_EQ(editor(), nullptr);

  click(button("addGroup"));
  click(button("addGroup"));
  ASSERT_EQ(groups().size(), 2u);
  EXPECT_NE(groups()[0].id, groups()[1].id);
  for (const LayoutGroup& g : groups()) {
    EXPECT_EQ(g.name, "New Group");
    EXPECT_TRUE(g.launchMissingApps);
    EXPECT_TRUE(g.apps.empty());
    EXPECT_TRUE(g.resources.empty());
  }
  EXPECT_EQ(onDisk().groups.size(), 2u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"New Group", "New Group"}));
  EXPECT_EQ(view->selectedID(), groups()[1].id);
  EXPECT_EQ(list()->selectedItems().size(), 1);
  EXPECT_EQ(list()->currentRow(), 1);
  EXPECT_TRUE(button("deleteGroup")->isEnabled());

  // The new group's editor: its name, launching on, no apps known, nothing to open yet.
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(editor()->isVisible());
  EXPECT_FALSE(placeholder()->isVisible());
  EXPECT_EQ(editor()->group().id, groups()[1].id);
  EXPECT_EQ(editor()->nameField()->text().toStdString(), "New Group");
  EXPECT_TRUE(child<QCheckBox>(editor(), "launchMissingApps")->isChecked());
  EXPECT_TRUE(child<QLabel>(editor(), "noApps")->isVisible());
  EXPECT_EQ(child<QLabel>(editor(), "noApps")->text().toStdString(),
            "No apps yet. Remember an app first, or launch one.");
  EXPECT_TRUE(child<QLabel>(editor(), "nothingYet")->isVisible());
  EXPECT_TRUE(child<QPushButton>(editor(), "addURL")->isVisible());
  EXPECT_TRUE(child<QPushButton>(editor(), "addFile")->isVisible());
}

TEST_F(GroupsTab, DeleteRecordsATombstoneAndClearsTheHotkey) {
  const LayoutGroup keep = makeGroup("Keep");
  const LayoutGroup gone = makeGroup("Gone");
  const std::string hotkey = HotkeyCenter::groupName(gone.id);
  ASSERT_EQ(w.hotkeys.setShortcut(hotkey, Shortcut{17, Shortcut::kCommand}), std::nullopt);
  start({keep, gone});
  ASSERT_EQ(w.hotkeys.handlerCount(hotkey), 1u);

  choose(1);
  EXPECT_EQ(view->selectedID(), gone.id);
  click(button("deleteGroup"));

  EXPECT_EQ(listed(), std::vector<std::string>{"Keep"});
  EXPECT_FALSE(view->selectedID().has_value());
  EXPECT_FALSE(button("deleteGroup")->isEnabled());
  EXPECT_TRUE(placeholder()->isVisible());
  EXPECT_EQ(editor(), nullptr);
  const LayoutFile disk = onDisk();
  ASSERT_EQ(disk.groups.size(), 1u);
  EXPECT_EQ(disk.groups[0].id, keep.id);
  ASSERT_EQ(disk.tombstones.size(), 1u);
  EXPECT_EQ(disk.tombstones[0].kind, Tombstone::Kind::group);
  EXPECT_EQ(disk.tombstones[0].key, gone.id.string());
  EXPECT_FALSE(w.hotkeys.shortcut(hotkey).has_value());
  EXPECT_EQ(w.hotkeys.handlerCount(hotkey), 0u);
}

TEST_F(GroupsTab, OnlyAnEditThatChangesTheGroupSaves) {
  start({makeGroup("Work")});
  choose(0);
  ASSERT_NE(editor(), nullptr);
  const std::string before = readText(w.layoutsPath);
  QSignalSpy changes(&state(), &AppState::changed);

  // Return on the unchanged name reports the group as stored: nothing is saved.
  CommitTextField* name = editor()->nameField();
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(readText(w.layoutsPath), before);

  // A new name is saved as typed, once.
  name->selectAll();
  QTest::keyClicks(name, " Deep Work ");
  QTest::keyClick(name, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(groups()[0].name, " Deep Work ");
  EXPECT_EQ(onDisk().groups[0].name, " Deep Work ");
  EXPECT_EQ(listed(), std::vector<std::string>{" Deep Work "});

  // An empty name is a name too; the row stays and can be chosen.
  name->clear();
  QTest::keyClick(name, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(groups()[0].name, "");
  EXPECT_EQ(listed(), std::vector<std::string>{""});

  // The launch toggle saves its one field.
  click(child<QCheckBox>(editor(), "launchMissingApps"));
  EXPECT_FALSE(groups()[0].launchMissingApps);
  EXPECT_FALSE(child<QCheckBox>(editor(), "launchMissingApps")->isChecked());
}

TEST_F(GroupsTab, SelectionIsKeptByIDAcrossRefreshesAndMerges) {
  LayoutGroup a = makeGroup("A");
  LayoutGroup b = makeGroup("B");
  start({a, b});
  choose(1);
  GroupEditor* shown = editor();
  ASSERT_NE(shown, nullptr);

  // Another edit of the file puts a group before the selected one: the same group stays selected, its editor
  // is kept.
  LayoutFile edited = state().layoutFile();
  edited.groups.insert(edited.groups.begin(), makeGroup("First"));
  state().saveLayoutFile(edited);
  processEvents();
  EXPECT_EQ(listed(), (std::vector<std::string>{"First", "A", "B"}));
  EXPECT_EQ(list()->currentRow(), 2);
  EXPECT_EQ(editor(), shown);
  EXPECT_EQ(view->selectedID(), b.id);

  // The group goes by other means: no row selected, the placeholder, and "Delete" still usable; pressing it
  // saves the file unchanged and clears the selection.
  edited = state().layoutFile();
  std::erase_if(edited.groups, [&](const LayoutGroup& g) { return g.id == b.id; });
  state().saveLayoutFile(edited);
  processEvents();
  EXPECT_TRUE(list()->selectedItems().isEmpty());
  EXPECT_TRUE(placeholder()->isVisible());
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(view->selectedID(), b.id);
  EXPECT_TRUE(button("deleteGroup")->isEnabled());
  const std::vector<LayoutGroup> left = groups();
  QSignalSpy changes(&state(), &AppState::changed);
  click(button("deleteGroup"));
  EXPECT_GT(changes.count(), 0);
  EXPECT_EQ(groups(), left);
  EXPECT_FALSE(view->selectedID().has_value());
  EXPECT_FALSE(button("deleteGroup")->isEnabled());
}

// A sync folder with a peer; sync on before start.
class SyncedGroupsTab : public GroupsTab {
 protected:
  std::string folder = w.temp / "sync";
  SyncedGroupsTab() {
    w.world.settings().setBool(SyncCoordinator::kEnabledKey, true);
    w.world.settings().setString(SyncCoordinator::kFolderPathKey, folder);
    std::filesystem::create_directories(folder);
  }
  // The peer publishes `groups` as its own and `tombstones`, and the merge runs.
  void peerPublishes(std::vector<LayoutGroup> peerGroups, std::vector<Tombstone> tombstones = {}) {
    LayoutFile file = LayoutFile::empty();
    for (LayoutGroup& g : peerGroups) g.machineID = "PEER-1";
    file.groups = std::move(peerGroups);
    file.tombstones = std::move(tombstones);
    const SyncDocument doc = SyncDocument::make(file, "PEER-1", "Laptop", w.world.clock().wallNow());
    writeText(folder + "/" + SyncDocument::fileName("PEER-1"), doc.encodeBytes());
    state().sync().pull();
  }
  Date later() { return w.world.clock().wallNow() + std::chrono::seconds(1); }
};

TEST_F(SyncedGroupsTab, AGroupRemovedByAMergeWhileSelectedLeavesThePlaceholder) {
  start();
  click(button("addGroup"));
  const Uuid id = groups().at(0).id;
  ASSERT_NE(editor(), nullptr);
  w.advance(5);

  peerPublishes({}, {Tombstone(Tombstone::Kind::group, id.string(), later(), "PEER-1")});
  processEvents();
  EXPECT_TRUE(groups().empty());
  EXPECT_EQ(list()->count(), 0);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_TRUE(placeholder()->isVisible());
  EXPECT_EQ(view->selectedID(), id);
  EXPECT_TRUE(button("deleteGroup")->isEnabled());
}

TEST_F(SyncedGroupsTab, AFileChosenWhileAMergeRenamedTheGroupKeepsBoth) {
  start();
  click(button("addGroup"));
  LayoutGroup renamed = groups().at(0);
  const std::string plan = w.home + "/Notes/plan.txt";
  writeText(plan, "plan");

  // While the panel is up, a rename from another computer lands.
  w.prompts.duringOpenPanel = [&](const OpenPanel&) {
    w.advance(5);
    renamed.name = "Renamed Elsewhere";
    renamed.updatedAt = later();
    peerPublishes({renamed});
    w.advance(5);
  };
  w.prompts.openAnswers.push_back(plan);
  click(child<QPushButton>(editor(), "addFile"));
  processEvents();

  ASSERT_EQ(w.prompts.openPanels.size(), 1u);
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "Renamed Elsewhere");
  EXPECT_EQ(resourceValues(), std::vector<std::string>{"~/Notes/plan.txt"});
  EXPECT_EQ(groups()[0].resources[0].kind, GroupResource::Kind::file);
  EXPECT_EQ(onDisk().groups.at(0).name, "Renamed Elsewhere");
  EXPECT_EQ(editor()->nameField()->text().toStdString(), "Renamed Elsewhere");

  // The next merge keeps both: this computer's edit is the newer one.
  state().sync().pull();
  EXPECT_EQ(groups()[0].name, "Renamed Elsewhere");
  EXPECT_EQ(resourceValues(), std::vector<std::string>{"~/Notes/plan.txt"});
}

TEST_F(SyncedGroupsTab, AFileChosenForAGroupThatAMergeRemovedIsDropped) {
  start();
  click(button("addGroup"));
  const Uuid id = groups().at(0).id;
  w.prompts.duringOpenPanel = [&](const OpenPanel&) {
    w.advance(5);
    peerPublishes({}, {Tombstone(Tombstone::Kind::group, id.string(), later(), "PEER-1")});
  };
  w.prompts.openAnswers.push_back(w.home + "/plan.txt");
  GroupEditor* shown = editor();
  ASSERT_NE(shown, nullptr);
  QMetaObject::invokeMethod(shown, &GroupEditor::addFile);
  processEvents();
  EXPECT_TRUE(groups().empty());
  EXPECT_TRUE(onDisk().groups.empty());
}

// A settings file edited by hand gave a group the keys of "Restore All" or of a group before it: they are not in use
// this run, and the group's row shows them as stored and says whose they are, or that no one has them any more.
TEST_F(GroupsTab, AHotkeyNotInUseThisRunShowsAsStoredAndSaysWhy) {
  const std::string longName = "Everything I open on Monday mornings before the first meeting, and the notes";
  const LayoutGroup first = makeGroup(longName), second = makeGroup("Second"), third = makeGroup("Third");
  const Shortcut restoreKeys{15, Shortcut::kControl | Shortcut::kOption}, groupKeys{17, Shortcut::kCommand};
  for (const auto& [name, keys] : {std::pair{std::string(HotkeyCenter::kRestoreAllName), restoreKeys},
                                   {HotkeyCenter::groupName(first.id), groupKeys},
                                   {HotkeyCenter::groupName(second.id), groupKeys},
                                   {HotkeyCenter::groupName(third.id), restoreKeys}}) {
    w.world.settings().setString(SystemHotkeyFacility::preferenceKey(name), SystemHotkeyFacility::encode(keys));
  }
  start({first, second, third});
  auto rowOf = [&](int index) {
    choose(index);
    return editor()->hotkeyRecorder();
  };
  auto field = [](ShortcutRecorder* row) { return child<QPushButton>(row, "shortcutField"); };
  auto caption = [](ShortcutRecorder* row) -> std::string {
    QLabel* label = child<QLabel>(row, "shortcutCaption");
    return label != nullptr && label->isVisible() ? label->text().toStdString() : "<none>";
  };

  ShortcutRecorder* row = rowOf(0);
  EXPECT_EQ(field(row)->text(), ShortcutKeys::text(groupKeys));
  EXPECT_EQ(caption(row), "<none>");

  row = rowOf(1);
  EXPECT_EQ(field(row)->text(), ShortcutKeys::text(groupKeys));
  EXPECT_FALSE(field(row)->font().italic());
  EXPECT_EQ(field(row)->palette().color(QPalette::ButtonText), look::secondary());
  EXPECT_EQ(caption(row), "Same shortcut as the group \u201C" +
                              look::elidedMiddle(QString::fromStdString(longName), 40).toStdString() +
                              "\u201D; not in use.");
  EXPECT_EQ(field(row)->accessibleDescription().toStdString(), caption(row));
  EXPECT_TRUE(child<QToolButton>(row, "clearShortcut")->isEnabled());

  EXPECT_EQ(caption(rowOf(2)), "Same shortcut as Restore All; not in use.");

  // The first group gets other keys: the second's stay out of use for the run, and its row says so at once.
  row = rowOf(1);
  ASSERT_EQ(w.hotkeys.setShortcut(HotkeyCenter::groupName(first.id), Shortcut{16, Shortcut::kCommand}), std::nullopt);
  processEvents();
  EXPECT_EQ(caption(row), "Not in use until Tarnhold starts again.");
  EXPECT_EQ(field(row)->text(), ShortcutKeys::text(groupKeys));

  // Cleared, nothing is stored any more, and there is nothing to explain.
  click(child<QToolButton>(row, "clearShortcut"));
  EXPECT_EQ(field(row)->text(), "Record Shortcut");
  EXPECT_EQ(caption(row), "<none>");
  EXPECT_FALSE(w.world.settings().stringValue(SystemHotkeyFacility::preferenceKey(HotkeyCenter::groupName(second.id))));
}

TEST_F(GroupsTab, TheHotkeyRowRefusesWhatAnotherActionUsesNamingTheGroupAsItIsNow) {
  const LayoutGroup a = makeGroup("A");
  const LayoutGroup b = makeGroup("B");
  start({a, b});
  ASSERT_EQ(w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, Shortcut::kControl | Shortcut::kOption}),
            std::nullopt);
  ASSERT_EQ(w.hotkeys.setShortcut(HotkeyCenter::groupName(b.id), Shortcut{17, Shortcut::kCommand}), std::nullopt);
  choose(0);
  ShortcutRecorder* row = editor()->hotkeyRecorder();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name(), HotkeyCenter::groupName(a.id));
  EXPECT_EQ(row->titleLabel()->text().toStdString(), "Hotkey");
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    w.prompts.events.clear();
    QTest::mouseClick(child<QPushButton>(row, "shortcutField"), Qt::LeftButton);
    QTest::keyClick(child<QPushButton>(row, "shortcutField"), key, modifiers);
    processEvents();
    return w.prompts.events;
  };

  EXPECT_EQ(press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier),
            (std::vector<std::string>{"activate", "alert: This shortcut is already used by Restore All."}));
  EXPECT_EQ(press(Qt::Key_T, Qt::MetaModifier),
            (std::vector<std::string>{"activate", "alert: This shortcut is already used by the group \u201CB\u201D."}));
  EXPECT_FALSE(w.hotkeys.shortcut(HotkeyCenter::groupName(a.id)).has_value());

  // The other group renamed: the row's next refusal names it so.
  LayoutFile edited = state().layoutFile();
  edited.groups[1].name = "Bee";
  state().saveLayoutFile(edited);
  processEvents();
  EXPECT_EQ(
      press(Qt::Key_T, Qt::MetaModifier),
      (std::vector<std::string>{"activate", "alert: This shortcut is already used by the group \u201CBee\u201D."}));

  // A free combination is stored, and recording it again in its own row is allowed. The shortcut is not part
  // of the group: the layouts file is not written for it.
  const std::string file = readText(w.layoutsPath);
  EXPECT_TRUE(press(Qt::Key_Y, Qt::MetaModifier).empty());
  const std::optional<Shortcut> own = w.hotkeys.shortcut(HotkeyCenter::groupName(a.id));
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(press(Qt::Key_Y, Qt::MetaModifier).empty());
  EXPECT_EQ(w.hotkeys.shortcut(HotkeyCenter::groupName(a.id)), own);
  EXPECT_EQ(readText(w.layoutsPath), file);
}

// While the sheet is up, a merge renames the group or removes it; then an address is entered.
class SheetDuringAMerge : public SyncedGroupsTab {
 protected:
  void enterAddressWhileAMerge(bool removes) {
    start();
    click(button("addGroup"));
    LayoutGroup changed = groups().back();
    GroupEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    guard = shown;
    onceSheetIsUp(shown, [this, changed, removes](AddURLSheet* sheet) mutable {
      QPointer<AddURLSheet> up(sheet);
      w.advance(5);
      if (removes) {
        peerPublishes({}, {Tombstone(Tombstone::Kind::group, changed.id.string(), later(), "PEER-1")});
      } else {
        changed.name = "Renamed Elsewhere";
        changed.updatedAt = later();
        peerPublishes({changed});
      }
      w.advance(5);
      processEvents();
      // The sheet of a group that is gone may have closed with its editor.
      if (up) {
        up->field()->setText("https://example.com/board");
        QTest::keyClick(up->field(), Qt::Key_Return);
      }
    });
    click(child<QPushButton>(shown, "addURL"));
    processEvents();
  }
  QPointer<GroupEditor> guard;
};

TEST_F(SheetDuringAMerge, TheAddressGoesToTheRenamedGroup) {
  enterAddressWhileAMerge(false);
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "Renamed Elsewhere");
  EXPECT_EQ(resourceValues(), std::vector<std::string>{"https://example.com/board"});
  EXPECT_EQ(onDisk().groups.at(0).name, "Renamed Elsewhere");
  EXPECT_EQ(onDisk().groups.at(0).resources.size(), 1u);
}

TEST_F(SheetDuringAMerge, TheAddressForARemovedGroupIsDropped) {
  enterAddressWhileAMerge(true);
  EXPECT_TRUE(groups().empty());
  EXPECT_TRUE(onDisk().groups.empty());
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(placeholder()->isVisible());
}

// A program that is there but has not been seen running here cannot be started yet; it is not "not installed".
TEST_F(GroupsTab, AMemberThatIsThereButNotYetLearnedIsNotCalledNotInstalled) {
  w.world.installApp(simProgramOnPath("xclock"));
  start({makeGroup("Desk", {"xclock", "org.example.Gone"})});
  choose(0);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(memberCaption("xclock"), "xclock · not learned yet: start it once");
  EXPECT_EQ(memberCaption("org.example.Gone"), "org.example.Gone · not installed");
}

TEST_F(GroupsTab, MembersAreStoredInTheOrderTurnedOnAndRemovedEverywhere) {
  run("org.example.Alpha", "Alpha");
  run("org.example.Beta", "Beta");
  // A hand-made file: one member twice, one that is not installed.
  start({makeGroup("Work", {"org.example.Gone", "org.example.Gone"})});
  choose(0);
  ASSERT_NE(editor(), nullptr);

  // Offered by name: known applications and the missing member, once.
  std::vector<std::string> rows;
  for (QCheckBox* box : editor()->findChildren<QCheckBox*>("memberToggle")) {
    if (box->isVisible()) rows.push_back(box->text().toStdString());
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Alpha", "Beta", "org.example.Gone"}));
  EXPECT_EQ(memberCaption("org.example.Alpha"), "org.example.Alpha");
  EXPECT_EQ(memberCaption("org.example.Gone"), "org.example.Gone · not installed");
  ASSERT_NE(memberToggle("org.example.Gone"), nullptr);
  EXPECT_TRUE(memberToggle("org.example.Gone")->isChecked());
  EXPECT_FALSE(memberToggle("org.example.Alpha")->isChecked());

  // Turned on B, then A: stored B, A after the existing member.
  click(memberToggle("org.example.Beta"));
  click(memberToggle("org.example.Alpha"));
  EXPECT_EQ(groups()[0].apps, (std::vector<std::string>{"org.example.Gone", "org.example.Gone", "org.example.Beta",
                                                        "org.example.Alpha"}));
  // Off removes every occurrence; the others keep their order. The missing member's row goes with it.
  click(memberToggle("org.example.Gone"));
  EXPECT_EQ(groups()[0].apps, (std::vector<std::string>{"org.example.Beta", "org.example.Alpha"}));
  EXPECT_EQ(editor()->findChild<QWidget*>("member:org.example.Gone"), nullptr);
  EXPECT_TRUE(memberToggle("org.example.Beta")->isChecked());
  EXPECT_TRUE(memberToggle("org.example.Alpha")->isChecked());
}

TEST_F(GroupsTab, ATogglePressedForAGroupThatIsGoneShowsWhatIsStored) {
  run("org.example.Alpha", "Alpha");
  start({makeGroup("Work")});
  choose(0);
  QCheckBox* alpha = memberToggle("org.example.Alpha");
  ASSERT_NE(alpha, nullptr);
  // Removed behind the tab's back, before its refresh has run.
  LayoutFile edited = state().layoutFile();
  edited.groups.clear();
  state().saveLayoutFile(edited);
  alpha->click();
  EXPECT_FALSE(alpha->isChecked());
  processEvents();
  EXPECT_TRUE(groups().empty());
}

TEST_F(GroupsTab, ResourcesShowTheirKindMissingFilesAndCanBeRemoved) {
  writeText(w.home + "/Notes/plan.txt", "plan");
  const GroupResource site = url("https://example.com/wiki");
  const GroupResource present = file("~/Notes/plan.txt");
  const GroupResource missing = file("~/Notes/gone.txt");
  start({makeGroup("Work", {}, {site, present, missing})});
  choose(0);
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(child<QLabel>(editor(), "nothingYet")->isVisible());

  struct Expected {
    const GroupResource& resource;
    const char* symbol;
    const char* kind;
    bool missing;
  };
  for (const Expected& e : {Expected{site, "link", "Web address", false}, Expected{present, "doc", "File", false},
                            Expected{missing, "doc", "File", true}}) {
    SCOPED_TRACE(e.resource.value);
    QWidget* row = resourceRow(e.resource);
    ASSERT_NE(row, nullptr);
    QLabel* symbol = child<QLabel>(row, "resourceSymbol");
    EXPECT_EQ(symbol->property(look::kSymbolProperty).toString().toStdString(), e.symbol);
    EXPECT_EQ(accessibleText(symbol, QAccessible::Name), e.kind);
    auto* value = child<look::MiddleElidedLabel>(row, "resourceValue");
    EXPECT_EQ(value->fullText().toStdString(), e.resource.value);
    EXPECT_EQ(value->palette().color(QPalette::WindowText), e.missing ? look::red() : look::primary());
    EXPECT_EQ(shownToolTip(value->toolTip()), e.missing ? "This file can't be found" : e.resource.value);
    EXPECT_EQ(accessibleText(value, QAccessible::Value), e.missing ? "not found" : "");
    EXPECT_EQ(accessibleText(value, QAccessible::Name), e.resource.value);
    auto* remove = child<QToolButton>(row, "resourceRemove");
    EXPECT_EQ(remove->toolTip().toStdString(), "Remove from the group");
    EXPECT_EQ(accessibleText(remove, QAccessible::Name), "Remove " + e.resource.value);
  }

  // A file deleted meanwhile is marked at the next redraw; one that comes back is not.
  std::filesystem::remove(w.home + "/Notes/plan.txt");
  writeText(w.home + "/Notes/gone.txt", "back");
  state().refresh();
  processEvents();
  EXPECT_EQ(accessibleText(child(resourceRow(present), "resourceValue"), QAccessible::Value), "not found");
  EXPECT_EQ(accessibleText(child(resourceRow(missing), "resourceValue"), QAccessible::Value), "");

  // Removing takes that resource only, without asking.
  click(child<QToolButton>(resourceRow(present), "resourceRemove"));
  EXPECT_EQ(resourceValues(), (std::vector<std::string>{"https://example.com/wiki", "~/Notes/gone.txt"}));
  EXPECT_EQ(editor()->findChild<QWidget*>(QString::fromStdString("resource:" + present.id.string())), nullptr);
  EXPECT_TRUE(w.prompts.alerts.empty());
}

// A file that is there but that the group restore will not open, because opening it could run a program, is
// marked as a missing one is (red, its tooltip, its accessible value) and says why under its path; it is not
// called missing. The restore then does what the editor said.
TEST_F(GroupsTab, FilesTheRestoreWillNotOpenAreMarkedWithTheReason) {
  const std::string projects = w.home + "/Projects";
  writeText(projects + "/build.sh", "#!/bin/sh\nmake\n");
  std::filesystem::permissions(projects + "/build.sh", std::filesystem::perms::owner_all);
  writeText(projects + "/Makefile", "all:\n\ttrue\n");
  writeText(projects + "/editor.desktop", "[Desktop Entry]\nExec=true\n");
  writeText(projects + "/plan.txt", "plan");
  const GroupResource script = file("~/Projects/build.sh");
  const GroupResource makefile = file("~/Projects/Makefile");
  const GroupResource launcher = file("~/Projects/editor.desktop");
  const GroupResource address = url("file://" + projects + "/build.sh");
  const GroupResource plan = file("~/Projects/plan.txt");
  const GroupResource gone = file("~/Projects/gone.txt");
  const LayoutGroup work = makeGroup("Work", {}, {script, makefile, launcher, address, plan, gone});
  start({work});
  choose(0);
  ASSERT_NE(editor(), nullptr);

  struct Expected {
    const GroupResource& resource;
    std::string why;  // empty: opened, or missing
    bool missing;
  };
  const Expected expected[] = {
      {script, "an executable file", false},
      {makefile, "text/x-makefile", false},
      {launcher, "a desktop launcher", false},
      {address, "an executable file", false},
      {plan, "", false},
      {gone, "", true},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.resource.value);
    QWidget* row = resourceRow(e.resource);
    ASSERT_NE(row, nullptr);
    auto* value = child<look::MiddleElidedLabel>(row, "resourceValue");
    auto* caption = child<QLabel>(row, "resourceCaption");
    const bool refused = !e.why.empty();
    EXPECT_EQ(value->palette().color(QPalette::WindowText), refused || e.missing ? look::red() : look::primary());
    EXPECT_EQ(accessibleText(value, QAccessible::Value), refused ? "not opened" : e.missing ? "not found" : "");
    EXPECT_EQ(accessibleText(value, QAccessible::Name), e.resource.value);
    EXPECT_EQ(caption->isVisibleTo(editor()), refused);
    if (refused) {
      const std::string why = "as opening could run a program (" + e.why + ")";
      EXPECT_EQ(caption->text().toStdString(), "not opened, " + why);
      EXPECT_EQ(shownToolTip(value->toolTip()), "Not opened, " + why);
      EXPECT_EQ(accessibleText(value, QAccessible::Description), "Not opened, " + why);
    } else {
      EXPECT_EQ(shownToolTip(value->toolTip()), e.missing ? "This file can't be found" : e.resource.value);
    }
  }

  // The restore does as the editor said: the marked files are named and not opened, the plain one is opened,
  // the missing one is missing.
  state().restore(work);
  w.settle();
  EXPECT_EQ(w.world.callsTo("openFile").size(), 1u);
  EXPECT_EQ(state().notice(),
            "Work: opened 1, missing 1. Not opened, as opening could run a program: build.sh, "
            "Makefile, editor.desktop, build.sh.");
}

// A learned command refused because of a folder: the caption keeps that folder's name and the reason when it
// must be cut, and tooltip and screen readers have the whole text.
TEST_F(GroupsTab, ARefusedMembersCaptionKeepsTheFolderThatIsAtFaultAndTellsScreenReadersAll) {
  std::filesystem::create_directories(w.home + "/bin");
  const std::string program = w.home + "/bin/xclock";
  writeText(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  os::SimApp clock = simApp("xclock", "xclock");
  clock.hasDesktopEntry = false;
  w.world.installApp(clock);
  const std::string shared = w.home + "/a-folder-with-a-rather-long-name/and-one-below-it/scripts-shared-kwin";
  std::filesystem::create_directories(shared);
  writeText(shared + "/notetool.py", "print()\n");
  start({makeGroup("Desk", {"xclock"})});
  const os::Pid pid = w.world.launch("xclock", LaunchCommand{program, {"xclock", shared + "/notetool.py"}, w.home});
  w.settle();
  w.world.terminate(pid);
  w.settle();
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  state().refresh();
  choose(0);
  ASSERT_NE(editor(), nullptr);

  const std::string whole = "xclock · not started: " + shared + " may be written by others";
  QWidget* row = child(editor(), "member:xclock");
  auto* caption = child<look::MiddleElidedLabel>(row, "memberCaption");
  EXPECT_EQ(caption->fullText().toStdString(), whole);
  EXPECT_EQ(shownToolTip(caption->toolTip()), whole);
  EXPECT_EQ(accessibleText(caption, QAccessible::Name), whole);
  EXPECT_EQ(accessibleText(child(row, "memberToggle"), QAccessible::Description), whole);
  // Too long for the editor: the middle of the path goes, its last folder and the reason stay.
  const std::string shown = caption->text().toStdString();
  EXPECT_NE(shown, whole);
  EXPECT_TRUE(shown.ends_with("…/scripts-shared-kwin may be written by others")) << shown;
  EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->contentsRect().width());
  // Wide enough, it is whole.
  view->resize(1400, 440);
  processEvents();
  EXPECT_EQ(caption->text().toStdString(), whole);
}

TEST_F(GroupsTab, AddFileStoresThePathUnderHomeAbbreviatedAndACancelAddsNothing) {
  start({makeGroup("Work")});
  choose(0);
  w.prompts.openAnswers = {std::nullopt, w.home + "/a.txt", "/etc/hosts", "/etc/hosts"};
  for (int i = 0; i < 4; ++i) click(child<QPushButton>(editor(), "addFile"));
  // No duplicates check: the same file twice is two resources.
  EXPECT_EQ(resourceValues(), (std::vector<std::string>{"~/a.txt", "/etc/hosts", "/etc/hosts"}));
  EXPECT_EQ(w.prompts.openPanels.size(), 4u);
  EXPECT_EQ(w.prompts.openPanels[0].title, "Add File");
}

TEST_F(GroupsTab, TheURLSheetAddsTheTrimmedAddressOrNothing) {
  start({makeGroup("Work")});
  choose(0);
  GroupEditor* shown = editor();
  ASSERT_NE(shown, nullptr);

  // Typed with blanks around it, added with Return.
  onceSheetIsUp(shown, [](AddURLSheet* sheet) {
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClicks(sheet->field(), "  https://example.com/board  ");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
  });
  click(child<QPushButton>(shown, "addURL"));
  processEvents();
  EXPECT_EQ(resourceValues(), std::vector<std::string>{"https://example.com/board"});
  EXPECT_EQ(groups()[0].resources[0].kind, GroupResource::Kind::url);
  EXPECT_EQ(shown->urlSheet(), nullptr);

  // Escape adds nothing, also with an address typed.
  onceSheetIsUp(shown, [](AddURLSheet* sheet) {
    QTest::keyClicks(sheet->field(), "https://example.com/other");
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
  });
  click(child<QPushButton>(shown, "addURL"));
  processEvents();
  EXPECT_EQ(resourceValues(), std::vector<std::string>{"https://example.com/board"});
}

TEST_F(GroupsTab, NamesShowExactlyAsStored) {
  const std::string odd = "Tom & Jerry <b>";
  run("org.example.Odd", odd);
  const GroupResource path = file("~/" + odd + ".txt");
  start({makeGroup(odd, {}, {path})});
  EXPECT_EQ(listed(), std::vector<std::string>{odd});
  EXPECT_EQ(shownToolTip(child<QListWidget>(view.get(), "groupList")->item(0)->toolTip()), odd);
  choose(0);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->nameField()->text().toStdString(), odd);
  auto* caption = child<look::MiddleElidedLabel>(child(view.get(), "member:org.example.Odd"), "memberCaption");
  EXPECT_EQ(caption->textFormat(), Qt::PlainText);
  QCheckBox* member = memberToggle("org.example.Odd");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->text().toStdString(), "Tom && Jerry <b>");
  EXPECT_EQ(accessibleText(member, QAccessible::Name), odd);
  auto* value = child<look::MiddleElidedLabel>(resourceRow(path), "resourceValue");
  EXPECT_EQ(value->textFormat(), Qt::PlainText);
  EXPECT_EQ(value->fullText().toStdString(), "~/" + odd + ".txt");
  // Missing: the fixed text; then present: the path, shown literally.
  EXPECT_EQ(shownToolTip(value->toolTip()), "This file can't be found");
  writeText(w.home + "/" + odd + ".txt", "x");
  state().refresh();
  processEvents();
  EXPECT_EQ(shownToolTip(value->toolTip()), "~/" + odd + ".txt");
  EXPECT_EQ(shownToolTip(look::richEscaped(std::string("Tom & Jerry"))), "Tom & Jerry");
}

TEST_F(GroupsTab, AFieldBeingTypedInSurvivesARefresh) {
  run("org.example.Alpha", "Alpha");
  start({makeGroup("Work")});
  choose(0);
  GroupEditor* shown = editor();
  CommitTextField* name = shown->nameField();
  QCheckBox* alpha = memberToggle("org.example.Alpha");
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Half typ");

  state().refresh();
  state().refreshDrift();
  processEvents();
  EXPECT_EQ(editor(), shown);
  EXPECT_EQ(shown->nameField(), name);
  EXPECT_EQ(memberToggle("org.example.Alpha"), alpha);
  EXPECT_EQ(name->text().toStdString(), "Half typ");
  EXPECT_EQ(groups()[0].name, "Work");

  // Choosing another row ends the edit: the typed name goes to its own group.
  click(button("addGroup"));
  ASSERT_EQ(groups().size(), 2u);
  EXPECT_EQ(groups()[0].name, "Half typ");
  EXPECT_EQ(view->selectedID(), groups()[1].id);

  // So does the tab going away with its window.
  name = editor()->nameField();
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Second");
  view.reset();
  EXPECT_EQ(groups()[1].name, "Second");
}

TEST(GroupsTabInTheSettingsWindow, ClosingTheWindowSavesTheTypedNameAndTheNextOpeningStartsUnselected) {
  SettingsWorld s;
  s.start();
  QWidget* window = s.openSettings();
  ASSERT_NE(window, nullptr);
  auto* tabs = child<QTabWidget>(window, "settingsTabs");
  tabs->setCurrentIndex(2);
  processEvents();
  auto* tab = qobject_cast<GroupsView*>(tabs->currentWidget());
  ASSERT_NE(tab, nullptr);

  clickButton(child<QPushButton>(tab, "addGroup"));
  EXPECT_EQ(s.files.writes, 1);
  ASSERT_NE(tab->editor(), nullptr);
  CommitTextField* name = tab->editor()->nameField();
  // Return on the unchanged name writes nothing.
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Return);
  processEvents();
  EXPECT_EQ(s.files.writes, 1);

  name->selectAll();
  QTest::keyClicks(name, "Tom & Jerry <b>");
  window->close();
  processEvents();
  EXPECT_EQ(s.files.writes, 2);
  ASSERT_EQ(s.state().layoutFile().groups.size(), 1u);
  EXPECT_EQ(s.state().layoutFile().groups[0].name, "Tom & Jerry <b>");

  QWidget* again = s.openSettings();
  SettingsWorld::runDeletions();
  auto* againTabs = child<QTabWidget>(again, "settingsTabs");
  auto* groupsTab = qobject_cast<GroupsView*>(againTabs->widget(2));
  ASSERT_NE(groupsTab, nullptr);
  EXPECT_FALSE(groupsTab->selectedID().has_value());
  EXPECT_EQ(groupsTab->editor(), nullptr);
  EXPECT_EQ(child<QListWidget>(groupsTab, "groupList")->item(0)->text().toStdString(), "Tom & Jerry <b>");
  again->close();
}

// A Tk script is named by its file, which can be as long as it likes; nothing of the editor may go past the
// window's right edge at the window's least size, and a wider window shows more.
TEST(GroupsTabInTheSettingsWindow, LongNamesAreShortenedInTheMiddleAndNothingPassesTheRightEdge) {
  const std::string script = "quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py";
  const std::string groupName = "Month end: " + script + " and the ledgers";
  SettingsWorld s;
  os::SimProcess tk;
  tk.bundleID = script;
  tk.name = script;
  s.w.world.addProcess(tk);
  LayoutFile stored = LayoutFile::empty();
  stored.groups = {makeGroup(groupName, {script}, {file("~/Reports/" + script + ".log")})};
  writeText(s.w.layoutsPath, stored.encodeBytes());
  s.start();
  QWidget* window = s.openSettings();
  ASSERT_NE(window, nullptr);
  auto* tabs = child<QTabWidget>(window, "settingsTabs");
  tabs->setCurrentIndex(2);
  processEvents();
  auto* list = child<QListWidget>(window, "groupList");
  list->setCurrentRow(0);
  processEvents();
  auto* tab = qobject_cast<GroupsView*>(tabs->currentWidget());
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(tab->editor(), nullptr);
  auto* scroll = child<QScrollArea>(tab->editor(), "formScroll");
  auto* member = child<look::MiddleElidedCheckBox>(child(tab->editor(), ("member:" + script).c_str()), "memberToggle");
  QWidget* remove = tab->editor()->findChild<QWidget*>("resourceRemove");
  ASSERT_NE(remove, nullptr);

  // Every control lies within the form's visible width.
  auto expectInView = [&](QWidget* w, const char* what) {
    const QRect inViewport(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    EXPECT_GE(inViewport.left(), 0) << what;
    EXPECT_LE(inViewport.right(), scroll->viewport()->width() - 1) << what;
  };
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
  for (auto [w, what] : {std::pair<QWidget*, const char*>{tab->editor()->hotkeyRecorder(), "hotkey recorder"},
                         {remove, "trash button"},
                         {member, "member toggle"},
                         {tab->editor()->nameField(), "name field"}}) {
    expectInView(w, what);
  }
  // The name is shortened in the middle; the tooltip and screen readers have it whole.
  const QString shown = member->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("quarterly")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("v2.py")) << shown.toStdString();
  EXPECT_EQ(shownToolTip(member->toolTip()), script);
  EXPECT_EQ(accessibleText(member, QAccessible::Name), script);
  // The list keeps a long group name's start and end too, in rows as wide as the list.
  EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(shownToolTip(list->item(0)->toolTip()), groupName);

  // Wider, the editor takes the room and the whole name fits.
  const int narrow = tab->editor()->width();
  window->resize(1000, 560);
  processEvents();
  EXPECT_GT(tab->editor()->width(), narrow + 400);
  EXPECT_EQ(member->text().toStdString(), script);
  expectInView(tab->editor()->hotkeyRecorder(), "hotkey recorder, wide");
  window->close();
}

}  // namespace
}  // namespace tarnhold::app::testing
