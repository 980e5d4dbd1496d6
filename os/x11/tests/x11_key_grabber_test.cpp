// Global key grabs on the test server, with keys pressed through XTEST: a grabbed combination fires once per
// press and release whatever the locks, a held key once, nothing after it is let go; a combination another
// client holds is refused whole; a keyboard mapping change is followed.

#include "tarnhold/os/x11/x11_key_grabber.h"
#include "tarnhold/os/x11/x11_keys.h"
#include "x11_test_keyboard.h"

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace tarnhold::os::test {
namespace {

constexpr int kR = 15;
constexpr int kK = 40;
constexpr int kF5 = 96;
const KeyCombination kCtrlAltR{kR, KeyCombination::kControl | KeyCombination::kOption};

// Turns the loop for a moment, so that anything that was going to arrive has arrived.
void settleBriefly() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct X11KeyGrabberTest : ::testing::Test {
  void SetUp() override {
    std::string why;
    if (!prepareTestEnvironment(&why)) GTEST_FAIL() << why;
    queue = std::make_unique<QtMainQueue>();
    X11KeyGrabber::Opened opened = X11KeyGrabber::open(*queue);
    ASSERT_TRUE(opened.grabber) << opened.error;
    grabber = std::move(opened.grabber);
    grabber->onRelease = [this](const KeyCombination& c) { released.push_back(c); };
    display = std::make_unique<TestDisplay>();
    keyboard = std::make_unique<TestKeyboard>(*display);
  }
  void TearDown() override {
    // The locks go back off for the next test.
    if (keyboard) {
      for (xcb_keysym_t lock : {XK_Num_Lock, XK_Caps_Lock}) {
        if (keyboard->lockOn(lock)) keyboard->toggle(lock);
      }
    }
    grabber.reset();
    keyboard.reset();
    display.reset();
    queue.reset();
  }
  bool waitForReleases(std::size_t count) {
    return waitUntil([&] { return released.size() >= count; }, 5);
  }

  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<X11KeyGrabber> grabber;
  std::unique_ptr<TestDisplay> display;
  std::unique_ptr<TestKeyboard> keyboard;
  std::vector<KeyCombination> released;
};

TEST(X11Keys, EveryKeyCodeRoundTripsAndShiftedKeysymsGiveTheirKey) {
  int mapped = 0;
  for (int code = 0; code < 128; ++code) {
    if (std::optional<std::uint32_t> keysym = keysymForCarbonKeyCode(code)) {
      ++mapped;
      EXPECT_EQ(carbonKeyCodeForKeysym(*keysym), code) << code;
    }
  }
  EXPECT_GE(mapped, 100);
  struct Case {
    std::uint32_t keysym;
    std::optional<int> code;
  };
  for (const Case& c : {Case{XK_a, 0}, Case{XK_A, 0}, Case{XK_r, kR}, Case{XK_exclam, 18}, Case{XK_1, 18},
                        Case{XK_question, 44}, Case{XK_Return, 36}, Case{XK_F1, 122}, Case{XK_F5, kF5},
                        Case{XK_KP_1, 83}, Case{XK_KP_End, 83}, Case{XK_Insert, 114}, Case{XK_ISO_Left_Tab, 48},
                        Case{XK_Shift_L, std::nullopt}, Case{XK_Print, std::nullopt}, Case{0, std::nullopt}}) {
    EXPECT_EQ(carbonKeyCodeForKeysym(c.keysym), c.code) << c.keysym;
  }
  EXPECT_EQ(keysymForCarbonKeyCode(kR), std::optional<std::uint32_t>(XK_r));
  EXPECT_FALSE(keysymForCarbonKeyCode(-1).has_value());
  EXPECT_FALSE(keysymForCarbonKeyCode(10).has_value());
}

TEST_F(X11KeyGrabberTest, APressAndReleaseFiresOnceWhateverTheLocks) {
  ASSERT_EQ(grabber->grab(kCtrlAltR), std::nullopt);
  struct Case {
    const char* locks;
    std::vector<xcb_keysym_t> toggles;
  };
  const std::vector<Case> cases = {
      {"none", {}}, {"NumLock", {XK_Num_Lock}}, {"CapsLock", {XK_Caps_Lock}}, {"both", {XK_Num_Lock, XK_Caps_Lock}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locks);
    for (xcb_keysym_t lock : c.toggles) {
      keyboard->toggle(lock);
      ASSERT_TRUE(keyboard->lockOn(lock));
    }
    released.clear();
    // Ctrl+R alone is not the combination; then the combination itself.
    keyboard->tap({XK_Control_L, XK_r});
    keyboard->tap({XK_Control_L, XK_Alt_L, XK_r});
    ASSERT_TRUE(waitForReleases(1));
    settleBriefly();
    EXPECT_THAT(released, ::testing::ElementsAre(kCtrlAltR));
    for (xcb_keysym_t lock : c.toggles) keyboard->toggle(lock);
  }
}

TEST_F(X11KeyGrabberTest, AHeldKeyFiresOnceWhenItGoesUp) {
  EXPECT_TRUE(grabber->detectsAutoRepeat());
  ASSERT_EQ(grabber->grab(kCtrlAltR), std::nullopt);
  const xcb_keycode_t control = keyboard->keycode(XK_Control_L);
  const xcb_keycode_t alt = keyboard->keycode(XK_Alt_L);
  const xcb_keycode_t r = keyboard->keycode(XK_r);
  keyboard->press(control);
  keyboard->press(alt);
  keyboard->press(r);
  // Held past the server's auto-repeat delay, so it repeats.
  QElapsedTimer held;
  held.start();
  while (held.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(released.empty());
  keyboard->release(r);
  keyboard->release(alt);
  keyboard->release(control);
  ASSERT_TRUE(waitForReleases(1));
  settleBriefly();
  EXPECT_EQ(released.size(), 1u);
}

TEST_F(X11KeyGrabberTest, NothingFiresOnceLetGo) {
  const KeyCombination ctrlAltK{kK, KeyCombination::kControl | KeyCombination::kOption};
  ASSERT_EQ(grabber->grab(kCtrlAltR), std::nullopt);
  ASSERT_EQ(grabber->grab(ctrlAltK), std::nullopt);
  grabber->ungrab(kCtrlAltR);
  keyboard->tap({XK_Control_L, XK_Alt_L, XK_r});
  keyboard->tap({XK_Control_L, XK_Alt_L, XK_k});
  ASSERT_TRUE(waitForReleases(1));
  settleBriefly();
  EXPECT_THAT(released, ::testing::ElementsAre(ctrlAltK));
}

TEST_F(X11KeyGrabberTest, ACombinationAnotherClientHoldsIsRefusedWhole) {
  // The other client holds only the plain variant: the lock variants we could get must not stay grabbed.
  TestDisplay other;
  const std::uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  const std::uint16_t numLock = keyboard->modifierMask(XK_Num_Lock);
  ASSERT_NE(numLock, 0);
  ASSERT_TRUE(keyboard->grabFrom(other, XK_k, ctrlAlt));

  const KeyCombination ctrlAltK{kK, KeyCombination::kControl | KeyCombination::kOption};
  EXPECT_EQ(grabber->grab(ctrlAltK), std::optional<std::string>(X11KeyGrabber::kTakenReason));
  TestDisplay third;
  EXPECT_TRUE(keyboard->grabFrom(third, XK_k, ctrlAlt | numLock));
  EXPECT_TRUE(keyboard->grabFrom(third, XK_k, ctrlAlt | XCB_MOD_MASK_LOCK));
  keyboard->ungrabFrom(third, XK_k, ctrlAlt | numLock);
  keyboard->ungrabFrom(third, XK_k, ctrlAlt | XCB_MOD_MASK_LOCK);

  // Free again, it can be grabbed, and then it is ours.
  keyboard->ungrabFrom(other, XK_k, ctrlAlt);
  EXPECT_EQ(grabber->grab(ctrlAltK), std::nullopt);
  EXPECT_FALSE(keyboard->grabFrom(other, XK_k, ctrlAlt));
  keyboard->tap({XK_Control_L, XK_Alt_L, XK_k});
  ASSERT_TRUE(waitForReleases(1));
  EXPECT_THAT(released, ::testing::ElementsAre(ctrlAltK));
}

TEST_F(X11KeyGrabberTest, AKeyMovedByAMappingChangeIsGrabbedWhereItIsNow) {
  const KeyCombination ctrlF5{kF5, KeyCombination::kControl};
  ASSERT_EQ(grabber->grab(ctrlF5), std::nullopt);
  const xcb_keycode_t spare = keyboard->unusedKeycode();
  ASSERT_NE(spare, 0);
  const xcb_keycode_t control = keyboard->keycode(XK_Control_L);
  keyboard->remap(spare, XK_F5);
  // The grabber learns of the change on its own turn of the loop; until then the new key is not grabbed.
  const bool fired = waitUntil(
      [&] {
        keyboard->press(control);
        keyboard->press(spare);
        keyboard->release(spare);
        keyboard->release(control);
        settleBriefly();
        return !released.empty();
      },
      5);
  keyboard->remap(spare, XCB_NO_SYMBOL);
  ASSERT_TRUE(fired);
  EXPECT_EQ(released.front(), ctrlF5);
}

}  // namespace
}  // namespace tarnhold::os::test
