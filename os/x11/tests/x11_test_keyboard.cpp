#include "x11_test_keyboard.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace tarnhold::os::test {

TestKeyboard::TestKeyboard(TestDisplay& display) : display_(display) {
  symbols_ = xcb_key_symbols_alloc(display_.c());
}

TestKeyboard::~TestKeyboard() {
  xcb_key_symbols_free(symbols_);
}

void TestKeyboard::refresh() {
  xcb_key_symbols_free(symbols_);
  symbols_ = xcb_key_symbols_alloc(display_.c());
}

xcb_keycode_t TestKeyboard::keycode(xcb_keysym_t keysym) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
  if (codes == nullptr) return 0;
  const xcb_keycode_t first = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
  std::free(codes);
  return first;
}

void TestKeyboard::fake(std::uint8_t type, xcb_keycode_t keycode) {
  xcb_test_fake_input(display_.c(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  display_.flush();
}

void TestKeyboard::press(xcb_keycode_t keycode) {
  fake(XCB_KEY_PRESS, keycode);
}

void TestKeyboard::release(xcb_keycode_t keycode) {
  fake(XCB_KEY_RELEASE, keycode);
}

void TestKeyboard::tap(std::initializer_list<xcb_keysym_t> keysyms) {
  std::vector<xcb_keycode_t> codes;
  for (xcb_keysym_t k : keysyms) codes.push_back(keycode(k));
  for (xcb_keycode_t c : codes) press(c);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) release(*it);
}

void TestKeyboard::toggle(xcb_keysym_t lockKeysym) {
  tap({lockKeysym});
}

std::uint16_t TestKeyboard::modifierMask(xcb_keysym_t keysym) {
  const xcb_keycode_t code = keycode(keysym);
  std::uint16_t mask = 0;
  xcb_get_modifier_mapping_reply_t* mapping =
      xcb_get_modifier_mapping_reply(display_.c(), xcb_get_modifier_mapping(display_.c()), nullptr);
  if (mapping != nullptr) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
    for (int m = 0; m < 8; ++m) {
      for (int i = 0; i < mapping->keycodes_per_modifier; ++i) {
        if (code != 0 && codes[m * mapping->keycodes_per_modifier + i] == code) mask |= 1u << m;
      }
    }
    std::free(mapping);
  }
  return mask;
}

bool TestKeyboard::lockOn(xcb_keysym_t lockKeysym) {
  const std::uint16_t mask = modifierMask(lockKeysym);
  xcb_query_pointer_reply_t* pointer =
      xcb_query_pointer_reply(display_.c(), xcb_query_pointer(display_.c(), display_.root()), nullptr);
  const bool on = mask != 0 && pointer != nullptr && (pointer->mask & mask) != 0;
  std::free(pointer);
  return on;
}

bool TestKeyboard::grabFrom(TestDisplay& client, xcb_keysym_t keysym, std::uint16_t modifiers) {
  xcb_void_cookie_t cookie = xcb_grab_key_checked(client.c(), 1, client.root(), modifiers, keycode(keysym),
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_generic_error_t* error = xcb_request_check(client.c(), cookie);
  std::free(error);
  return error == nullptr;
}

void TestKeyboard::ungrabFrom(TestDisplay& client, xcb_keysym_t keysym, std::uint16_t modifiers) {
  xcb_ungrab_key(client.c(), keycode(keysym), client.root(), modifiers);
  client.flush();
}

xcb_keycode_t TestKeyboard::unusedKeycode() {
  const xcb_setup_t* setup = xcb_get_setup(display_.c());
  for (int k = setup->max_keycode; k >= setup->min_keycode; --k) {
    const auto code = static_cast<xcb_keycode_t>(k);
    bool any = false;
    for (int column = 0; column < 4; ++column) any = any || xcb_key_symbols_get_keysym(symbols_, code, column) != 0;
    if (!any) return code;
  }
  return 0;
}

void TestKeyboard::remap(xcb_keycode_t keycode, xcb_keysym_t keysym) {
  xcb_keysym_t keysyms[2] = {keysym, keysym};
  xcb_change_keyboard_mapping(display_.c(), 1, keycode, 2, keysyms);
  display_.flush();
  refresh();
}

}  // namespace tarnhold::os::test
