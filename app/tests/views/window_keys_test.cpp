// The keys every window of the program answers: Escape and Ctrl+W close it, Return presses the focused button
// or, when no button has the focus, the default one.

#include "views/settings_test_support.h"

#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/window_presenter.h"
#include "tarnhold/display_configuration.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace tarnhold::app::testing {
namespace {

struct CloseKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const CloseKey kCloseKeys[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};

TEST(WindowKeys, EscapeAndCtrlWCloseEveryWindow) {
  for (const CloseKey& key : kCloseKeys) {
    for (const char* name : {"settings", WindowPresenter::kWelcome, WindowPresenter::kAbout, WindowPresenter::kHelp}) {
      SCOPED_TRACE(std::string(key.name) + " in " + name);
      SettingsWorld s;
      s.start();
      // A window that deletes itself on close is gone after the key: QPointer sees that.
      QPointer<QWidget> window;
      if (name == std::string("settings")) {
        window = s.openSettings();
      } else {
        s.state().windows().present(name);
        window = s.state().windows().window(name);
      }
      processEvents();
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(window->isVisible());
      QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window.data();
      QTest::keyClick(target, key.key, key.modifiers);
      processEvents();
      EXPECT_TRUE(window.isNull() || !window->isVisible());
    }
  }
}

TEST(WindowKeys, ClosingTheSettingsFromTheKeyboardKeepsWhatWasTyped) {
  for (const CloseKey& key : kCloseKeys) {
    SCOPED_TRACE(key.name);
    SettingsWorld s;
    LayoutFile file = LayoutFile::empty();
    const std::vector<DisplayInfo> displays{worldDisplay()};
    file.configurations.push_back(DisplayConfiguration(DisplayConfiguration::makeID(displays), "Desk", displays));
    writeText(s.w.layoutsPath, file.encodeBytes());
    s.start();
    QWidget* window = s.openSettings();
    window->findChild<QTabWidget*>("settingsTabs")->setCurrentIndex(1);
    processEvents();
    auto* name = window->findChild<CommitTextField*>("setupName");
    ASSERT_NE(name, nullptr);
    name->setFocus(Qt::TabFocusReason);
    name->selectAll();
    QTest::keyClicks(name, "Office");
    QTest::keyClick(name, key.key, key.modifiers);
    processEvents();
    SettingsWorld::runDeletions();
    EXPECT_EQ(s.views->settingsWindow(), nullptr);
    EXPECT_EQ(LayoutFile::decodeBytes(readText(s.w.layoutsPath)).configurations.at(0).name, "Office");
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
