#pragma once
// A keyboard for the x11 tests: presses and releases keys through XTEST on the test's own connection, as a
// user would, and changes the keyboard mapping the way a layout switch does.

#include "x11_test_support.h"

#include <xcb/xcb_keysyms.h>

#include <initializer_list>
#include <vector>

namespace tarnhold::os::test {

class TestKeyboard {
 public:
  explicit TestKeyboard(TestDisplay& display);
  ~TestKeyboard();
  TestKeyboard(const TestKeyboard&) = delete;
  TestKeyboard& operator=(const TestKeyboard&) = delete;

  // The first keycode that gives the keysym; 0 when none does.
  xcb_keycode_t keycode(xcb_keysym_t keysym);
  void press(xcb_keycode_t keycode);
  void release(xcb_keycode_t keycode);
  // Presses the keys in order and releases them in the reverse order.
  void tap(std::initializer_list<xcb_keysym_t> keysyms);
  // Taps NumLock or CapsLock, which toggles the lock.
  void toggle(xcb_keysym_t lockKeysym);
  // Whether the lock's modifier bit is on now.
  bool lockOn(xcb_keysym_t lockKeysym);
  // The modifier bits the key sets (Mod2 for NumLock on most keyboards); 0 when it is no modifier.
  std::uint16_t modifierMask(xcb_keysym_t keysym);

  // Another client grabs the key with exactly these modifiers on the root window; false when refused.
  bool grabFrom(TestDisplay& client, xcb_keysym_t keysym, std::uint16_t modifiers);
  void ungrabFrom(TestDisplay& client, xcb_keysym_t keysym, std::uint16_t modifiers);

  // A keycode that gives no keysym at all, for remapping; 0 when every keycode has one.
  xcb_keycode_t unusedKeycode();
  // Makes the keycode give only `keysym` (XCB_NO_SYMBOL: nothing), as a layout change would.
  void remap(xcb_keycode_t keycode, xcb_keysym_t keysym);

 private:
  void fake(std::uint8_t type, xcb_keycode_t keycode);
  void refresh();

  TestDisplay& display_;
  xcb_key_symbols_t* symbols_ = nullptr;
};

}  // namespace tarnhold::os::test
