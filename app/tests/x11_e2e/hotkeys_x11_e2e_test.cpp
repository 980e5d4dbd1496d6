// The hotkey facility end to end on a real X server: shortcuts stored in the settings file, grabbed on a
// connection of their own, pressed through XTEST as a user would. A recorded shortcut fires its handler once
// per press, with NumLock on too; after a reset nothing fires; a combination another client holds is refused
// with the reason and the previous shortcut keeps working.

#include "../../../os/x11/tests/x11_test_keyboard.h"
#include "../../../os/x11/tests/x11_test_support.h"
#include "tarnhold/app/system_hotkey_facility.h"
#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/qt/qt_settings_store.h"
#include "tarnhold/os/x11/x11_key_grabber.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace tarnhold::app::testing {
namespace {

using os::test::TestDisplay;
using os::test::TestKeyboard;
using os::test::waitUntil;

const Shortcut kCtrlAltR{15, Shortcut::kControl | Shortcut::kOption};
const Shortcut kSuperShiftK{40, Shortcut::kCommand | Shortcut::kShift};

void settleBriefly() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(HotkeysX11, RecordedShortcutsFireOnReleaseUntilResetAndRefusalsKeepTheOldOne) {
  std::string why;
  if (!os::test::prepareTestEnvironment(&why)) GTEST_FAIL() << why;
  os::QtMainQueue queue;
  os::QtSettingsStore settings(os::test::testConfigHome() + "/Tarnhold/hotkeys-e2e.conf");
  os::X11KeyGrabber::Opened opened = os::X11KeyGrabber::open(queue);
  ASSERT_TRUE(opened.grabber) << opened.error;
  SystemHotkeyFacility facility(settings, *opened.grabber);
  TestDisplay display;
  TestKeyboard keyboard(display);

  int fired = 0;
  facility.onKeyUp("restoreAll", [&fired] { ++fired; });
  ASSERT_EQ(facility.setShortcut("restoreAll", kCtrlAltR), std::nullopt);
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(waitUntil([&] { return fired == 1; }, 5));
  keyboard.toggle(XK_Num_Lock);
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(waitUntil([&] { return fired == 2; }, 5));
  keyboard.toggle(XK_Num_Lock);
  settleBriefly();
  EXPECT_EQ(fired, 2);

  // Another program holds Super+Shift+K.
  TestDisplay other;
  const std::uint16_t superShift = keyboard.modifierMask(XK_Super_L) | XCB_MOD_MASK_SHIFT;
  ASSERT_TRUE(keyboard.grabFrom(other, XK_k, superShift));
  EXPECT_EQ(facility.setShortcut("restoreAll", kSuperShiftK),
            std::optional<std::string>("This shortcut is already used by another program."));
  EXPECT_EQ(facility.shortcut("restoreAll"), kCtrlAltR);
  EXPECT_EQ(os::QtSettingsStore(os::test::testConfigHome() + "/Tarnhold/hotkeys-e2e.conf")
                .stringValue(SystemHotkeyFacility::preferenceKey("restoreAll")),
            std::optional<std::string>("{\"carbonKeyCode\":15,\"carbonModifiers\":6144}"));
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(waitUntil([&] { return fired == 3; }, 5));
  keyboard.ungrabFrom(other, XK_k, superShift);

  facility.reset({"restoreAll"});
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_r});
  settleBriefly();
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(facility.shortcut("restoreAll"));
}

}  // namespace
}  // namespace tarnhold::app::testing
