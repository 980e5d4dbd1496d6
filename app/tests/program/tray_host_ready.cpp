// Exits 0 when a tray host serves the default screen of $DISPLAY: someone owns the screen's system tray
// selection. The program decides at start whether there is a tray, so the tests start it only once the tray
// host they started has taken the selection. Exits 1 when nobody owns it, 2 without a display.

#include "tarnhold/x11_clients/atom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

int main() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return 2;
  }
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const xcb_atom_t selection = tarnhold::clients::atom(connection, name.c_str());
  bool owned = false;
  if (selection != XCB_ATOM_NONE) {
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    owned = owner && owner->owner != XCB_NONE;
  }
  xcb_disconnect(connection);
  return owned ? 0 : 1;
}
