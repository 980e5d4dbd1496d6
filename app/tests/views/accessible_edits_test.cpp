// Every box, switch, stepper and field of the settings window keeps a change of its state whatever made it.
// Here each is changed the way switch access, voice control and screen readers change it: a check box through
// its toggle action, a button through its press action, a field through its editable text, with no click and
// no key. The change must be where the control keeps it (the layouts file on disk, the login item, the
// updater, sync), and the control must show what was kept, so that a later click does not save the opposite.

#include "views/settings_test_support.h"

#include "../../../core/tests/builders.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/os/sim/sim_world.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>

namespace tarnhold::app::testing {
namespace {

constexpr const char* kEditedApp = "org.example.Editor";

class AccessibleEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    // A setup of the current display with the editor's layout, and a group without members; the editor runs,
    // so the group offers it.
    DisplayInfo main = worldDisplay();
    DisplayConfiguration desk(DisplayConfiguration::makeID({main}), "Desk", {main});
    AppLayout editor = savedLayout("Editor");
    desk.apps[kEditedApp] = editor;
    LayoutFile file = LayoutFile::empty();
    file.configurations.push_back(desk);
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = "Morning";
    group.launchMissingApps = true;
    file.groups.push_back(group);
    writeText(s.w.layoutsPath, file.encodeBytes());
    os::SimProcess p;
    p.bundleID = kEditedApp;
    p.name = "Editor";
    s.w.world.addProcess(p);
    s.start();
    window = s.openSettings();
    ASSERT_NE(window, nullptr);
    // The group's editor is there once the group is chosen; the editor's layout shows its window row.
    window->findChild<QListWidget*>("groupList")->setCurrentRow(0);
    processEvents();
  }

  template <class T = QWidget>
  T* find(const char* path) {
    // "a/b": the control b inside a.
    QWidget* at = window;
    std::string rest = path;
    for (std::string::size_type slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
      at = child(at, rest.substr(0, slash).c_str());
    }
    return child<T>(at, rest.c_str());
  }

  LayoutFile onDisk() const { return LayoutFile::decodeBytes(readText(s.w.layoutsPath)); }
  const AppLayout& editorOnDisk(const LayoutFile& file) const { return file.configurations.at(0).apps.at(kEditedApp); }

  SettingsWorld s;
  QWidget* window = nullptr;
};

// What an assistive tool does to a control.
enum class Via { toggle, press, setText };

void actOn(QWidget* control, Via how, const QString& text) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(face, nullptr);
  switch (how) {
    case Via::toggle:
    case Via::press: {
      QAccessibleActionInterface* actions = face->actionInterface();
      ASSERT_NE(actions, nullptr);
      const QString name =
          how == Via::toggle ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction();
      ASSERT_TRUE(actions->actionNames().contains(name));
      actions->doAction(name);
      // A pressed button clicks once its press has shown (a tenth of a second).
      auto* button = qobject_cast<QAbstractButton*>(control);
      for (int i = 0; i < 100 && button != nullptr && button->isDown(); ++i) QTest::qWait(10);
      break;
    }
    case Via::setText: {
      QAccessibleEditableTextInterface* editable = face->editableTextInterface();
      ASSERT_NE(editable, nullptr);
      ASSERT_NE(face->textInterface(), nullptr);
      editable->replaceText(0, face->textInterface()->characterCount(), text);
      break;
    }
  }
  processEvents();
}

TEST_F(AccessibleEdits, EveryControlKeepsAChangeMadeThroughItsAccessibleAction) {
  // Turning sync on asks for a folder here (there is no default one).
  s.w.prompts.folderAnswers.push_back(s.w.home + "/Sync");
  struct Case {
    const char* control;
    Via how;
    QString text;
    std::function<bool()> kept;
    // For a check box: what it shows afterwards.
    std::optional<bool> shows;
  };
  const Case cases[] = {
      // General tab.
      {"launchAtLogin", Via::toggle, {}, [&] { return s.w.loginItem.enabled; }, true},
      {"restoreOnLaunch", Via::toggle, {}, [&] { return !onDisk().settings.restoreOnLaunch; }, false},
      {"restoreOnDisplayChange", Via::toggle, {}, [&] { return !onDisk().settings.restoreOnDisplayChange; }, false},
      {"launchWatchSeconds/increment",
       Via::press,
       {},
       [&] { return onDisk().settings.launchWatchSeconds == 65; },
       std::nullopt},
      {"displaySettleSeconds/decrement",
       Via::press,
       {},
       [&] { return onDisk().settings.displaySettleSeconds == 2; },
       std::nullopt},
      {"automaticUpdateChecks",
       Via::toggle,
       {},
       [&] { return s.state().updater().automaticallyChecksForUpdates(); },
       true},
      // Its sync section.
      {"syncToggle", Via::toggle, {}, [&] { return s.state().sync().enabled(); }, true},
      // Layouts tab.
      {"setupName", Via::setText, "Home desk", [&] { return onDisk().configurations.at(0).name == "Home desk"; },
       std::nullopt},
      {"autoRestore", Via::toggle, {}, [&] { return !editorOnDisk(onDisk()).autoRestore; }, false},
      {"window:0/titlePattern", Via::setText, "^Doc",
       [&] { return editorOnDisk(onDisk()).windows.at(0).titlePattern == std::optional<std::string>("^Doc"); },
       std::nullopt},
      // Groups tab: the group editor.
      {"groupName", Via::setText, "Evening", [&] { return onDisk().groups.at(0).name == "Evening"; }, std::nullopt},
      {"launchMissingApps", Via::toggle, {}, [&] { return !onDisk().groups.at(0).launchMissingApps; }, false},
      {"member:org.example.Editor/memberToggle",
       Via::toggle,
       {},
       [&] { return onDisk().groups.at(0).apps == std::vector<std::string>{kEditedApp}; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* control = find(c.control);
    ASSERT_NE(control, nullptr);
    actOn(control, c.how, c.text);
    s.w.settle();
    processEvents();
    EXPECT_TRUE(c.kept());
    if (c.shows) {
      EXPECT_EQ(qobject_cast<QAbstractButton*>(find(c.control))->isChecked(), *c.shows);
    }
  }
  // And back through the same actions: each box goes back and so does what it keeps.
  actOn(find("restoreOnLaunch"), Via::toggle, {});
  EXPECT_TRUE(onDisk().settings.restoreOnLaunch);
  actOn(find("member:org.example.Editor/memberToggle"), Via::toggle, {});
  EXPECT_TRUE(onDisk().groups.at(0).apps.empty());
  EXPECT_FALSE(find<QCheckBox>("member:org.example.Editor/memberToggle")->isChecked());
}

}  // namespace
}  // namespace tarnhold::app::testing
