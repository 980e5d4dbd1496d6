// The shortcut recorder under Qt's X11 platform on the test server, with the real key grabs and keys
// pressed through XTEST: while the recorder records it holds the keyboard, so the combination pressed is
// recorded rather than running a hotkey, even one the program grabbed itself.

#include "../../../os/x11/tests/x11_test_keyboard.h"
#include "support/fake_seams.h"
#include "tarnhold/app/shortcut_recorder.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/x11/x11_key_grabber.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnhold::app::testing {
namespace {

using os::test::TestDisplay;
using os::test::TestKeyboard;

const Shortcut kCtrlAltR{15, Shortcut::kControl | Shortcut::kOption};
const Shortcut kSuperShiftT{17, Shortcut::kCommand | Shortcut::kShift};

// The test server's display, from the fixture's state folder; Qt's application on it, in a temporary home.
bool startApplication(std::string* why) {
  static std::optional<bool> started;
  if (!started) {
    std::string display;
    if (const char* state = std::getenv("TARNHOLD_X11_TEST_STATE"))
      std::ifstream(std::string(state) + "/display") >> display;
    if (display.empty()) {
      started = false;
    } else {
      static char pattern[] = "/tmp/tarnhold-recorder-x11-XXXXXX";
      if (mkdtemp(pattern) == nullptr) {
        *why = "no temporary home";
        return false;
      }
      const std::string home = pattern;
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
      });
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      static int argc = 1;
      static char name[] = "tarnhold_app_x11_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      started = true;
    }
  }
  if (!*started) *why = "no test X server: run the x11 tests through ctest (its fixture starts one)";
  return *started;
}

void wait(int ms) {
  QTest::qWait(ms);
}

TEST(ShortcutRecorderX11, WhileRecordingTheKeysReachTheRecorderNotTheHotkeys) {
  std::string why;
  if (!startApplication(&why)) GTEST_FAIL() << why;
  os::QtMainQueue queue;
  os::X11KeyGrabber::Opened opened = os::X11KeyGrabber::open(queue);
  ASSERT_TRUE(opened.grabber) << opened.error;
  os::MemorySettingsStore settings;
  SystemHotkeyFacility facility(settings, *opened.grabber);
  int fired = 0;
  facility.onKeyUp("restoreAll", [&fired] { ++fired; });
  ASSERT_EQ(facility.setShortcut("restoreAll", kCtrlAltR), std::nullopt);
  ScriptedPrompts prompts;
  ShortcutRecorder recorder("restoreAll", "Restore All", facility, nullptr, prompts);
  recorder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));
  TestDisplay display;
  TestKeyboard keyboard(display);

  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));

  // The row's own hotkey, pressed while recording, is recorded again instead of running.
  recorder.startRecording();
  wait(200);
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 5000));
  wait(200);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(facility.shortcut("restoreAll"), kCtrlAltR);

  recorder.startRecording();
  wait(200);
  keyboard.tap({XK_Super_L, XK_Shift_L, XK_t});
  ASSERT_TRUE(QTest::qWaitFor([&] { return facility.shortcut("restoreAll") == kSuperShiftT; }, 5000));
  EXPECT_TRUE(prompts.events.empty());

  // Done recording, the new combination is the hotkey, and the old one is let go.
  keyboard.tap({XK_Super_L, XK_Shift_L, XK_t});
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
  TestDisplay other;
  EXPECT_TRUE(keyboard.grabFrom(other, XK_r, XCB_MOD_MASK_CONTROL | keyboard.modifierMask(XK_Alt_L)));
}

}  // namespace
}  // namespace tarnhold::app::testing
