// A client list flooded with windows that do not exist, as a hostile client writes it: shared by the x11 tests
// and the benchmark bench/list-flood, so that both flood the list the same way.
#pragma once

#include "tarnhold/x11_clients/atom.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarnhold::list_flood {

// Ids of windows that do not exist: those of clients 200 to 255, which a server with fewer clients never hands out.
inline constexpr std::uint32_t kAbsentBase = 200u << 21;
inline constexpr std::uint32_t kAbsentRange = 56u << 21;

inline bool absent(xcb_window_t w) {
  return w >= kAbsentBase && w < kAbsentBase + kAbsentRange;
}

inline xcb_window_t rootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

inline std::vector<xcb_window_t> rootWindows(xcb_connection_t* c, xcb_atom_t property) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), property, XCB_ATOM_WINDOW, 0, 1u << 18), nullptr);
  std::vector<xcb_window_t> out;
  if (r != nullptr && r->format == 32) {
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

// Written and waited for: a round trip after the change, so the next rewrite comes after this one.
inline void setRootWindows(xcb_connection_t* c, xcb_atom_t property, const std::vector<xcb_window_t>& windows) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(c), property, XCB_ATOM_WINDOW, 32,
                      static_cast<std::uint32_t>(windows.size()), windows.data());
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// One rewrite: the windows the window manager stacks (so real windows stay listed), then `count` absent ids from
// the `from`th on.
inline void rewrite(xcb_connection_t* c, xcb_atom_t list, xcb_atom_t stacking, std::uint32_t count,
                    std::uint32_t from) {
  std::vector<xcb_window_t> ids = rootWindows(c, stacking);
  for (std::uint32_t i = 0; i < count; ++i) ids.push_back(kAbsentBase + (from + i) % kAbsentRange);
  setRootWindows(c, list, ids);
}

// Takes the absent ids off the list again.
inline void takeAbsentOff(xcb_connection_t* c, xcb_atom_t list) {
  std::vector<xcb_window_t> ids = rootWindows(c, list);
  std::erase_if(ids, absent);
  setRootWindows(c, list, ids);
}

}  // namespace tarnhold::list_flood
