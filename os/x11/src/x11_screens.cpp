/*
 * Reads the displays from the X server and serves them as screens, with lookups by display number.
 * readMonitors asks RandR for the active monitors and sends each monitor's atom-name, output-info
 * and EDID requests before waiting on any of them. It stores a complete result as lastMonitors_.
 * screens converts those frames to a y-up system based on the first display. find searches the
 * stored list and rereads once on a miss, and it serves displayUUID and isBuiltIn.
 */
#include "edid.h"
#include "x11_parts.h"

#include <xcb/randr.h>

#include <algorithm>

namespace tarnhold::os {

std::optional<std::vector<MonitorInfo>> X11Session::Impl::readMonitors(Deadline deadline) {
  xcb_connection_t* c = x().xcb();
  std::vector<MonitorInfo> out;
  // Without a RandR event base the monitor query is skipped, and the whole-screen fallback below
  // is used.
  if (x().randrFirstEvent()) {
    // Every answer counts: a display read without its name, connector or EDID would be another display.
    auto reply = x().await<xcb_randr_get_monitors_reply_t>(xcb_randr_get_monitors(c, x().root(), 1), deadline);
    if (!reply) return std::nullopt;
    struct Pending {
      MonitorInfo info;
      xcb_get_atom_name_cookie_t name;
      std::optional<xcb_randr_get_output_info_cookie_t> output;
      std::optional<xcb_randr_get_output_property_cookie_t> edid;
    };
    std::vector<Pending> pending;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      Pending p;
      p.info.primary = m->primary != 0;
      p.info.frame = Rect{static_cast<double>(m->x), static_cast<double>(m->y), static_cast<double>(m->width),
                          static_cast<double>(m->height)};
      // The display number is the monitor's name atom unless the monitor has an output. In that
      // case the first output's id replaces it, and only that first output is queried.
      p.info.number = m->name;
      p.name = xcb_get_atom_name(c, m->name);
      if (xcb_randr_monitor_info_outputs_length(m) > 0) {
        const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(m)[0];
        p.info.number = output;
        p.output = xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME);
        // 128 words: the base block and one extension block.
        p.edid = xcb_randr_get_output_property(c, output, x().atoms().edid, XCB_GET_PROPERTY_TYPE_ANY, 0, 128, 0, 0);
      }
      pending.push_back(std::move(p));
    }
    bool complete = true;
    // All requests were sent in the first loop, so these waits collect answers already in flight
    // rather than making one round trip per monitor.
    for (Pending& p : pending) {
      // Each answer is taken (or dropped) even after a failure, so none is left waiting in the connection.
      auto name = x().await<xcb_get_atom_name_reply_t>(p.name, deadline);
      XReply<xcb_randr_get_output_info_reply_t> output;
      if (p.output) output = x().await<xcb_randr_get_output_info_reply_t>(*p.output, deadline);
      XReply<xcb_randr_get_output_property_reply_t> edid;
      if (p.edid) edid = x().await<xcb_randr_get_output_property_reply_t>(*p.edid, deadline);
      // A monitor with any failed reply is left out, and complete makes the whole read fail below.
      // A monitor without an output needs only its atom name.
      if (!name || (p.output && !output) || (p.edid && !edid)) {
        complete = false;
        continue;
      }
      p.info.name.assign(xcb_get_atom_name_name(name.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
      // The connector is the output's name when there is an output, else the monitor's atom name.
      // Both isBuiltInConnector and parseEdid receive it.
      std::string connector = p.info.name;
      if (output) {
        connector.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                         static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
      }
      p.info.builtIn = isBuiltInConnector(connector);
      // Only 8-bit data is parsed. A failed parse keeps the atom name and leaves uuid unset, and a
      // negative length is treated as 0.
      if (edid && edid->format == 8) {
        const std::uint8_t* data = xcb_randr_get_output_property_data(edid.get());
        const int length = xcb_randr_get_output_property_data_length(edid.get());
        if (auto info = parseEdid(std::span<const std::uint8_t>(data, static_cast<std::size_t>(std::max(0, length))),
                                  connector)) {
          p.info.uuid = info->identifier;
          if (info->productName) p.info.name = *info->productName;
        }
      }
      if (p.info.name.empty()) p.info.name = connector.empty() ? "Display" : connector;
      out.push_back(std::move(p.info));
    }
    // A failed read returns before lastMonitors_ is assigned, so the previous list stays.
    if (!complete) return std::nullopt;
    // The primary display comes first: it carries the origin of the screen coordinates.
    std::stable_partition(out.begin(), out.end(), [](const MonitorInfo& m) { return m.primary; });
  }
  if (out.empty()) {
    // Without RandR 1.5, or without active monitors: the whole screen is one display.
    MonitorInfo whole;
    // No uuid is set here, so displayUUID gives nullopt for this display.
    whole.number = 1;
    whole.name = "Display";
    whole.primary = true;
    whole.frame = Rect{0, 0, static_cast<double>(x().rootWidth()), static_cast<double>(x().rootHeight())};
    out.push_back(whole);
  }
  lastMonitors_ = out;
  return out;
}

std::optional<std::vector<Screen>> X11Screens::screens() {
  const std::optional<std::vector<MonitorInfo>> read = impl_.readMonitors(deadlineIn(kServerTimeoutSeconds));
  if (!read) return std::nullopt;
  const std::vector<MonitorInfo>& monitors = *read;
  std::vector<Screen> out;
  if (monitors.empty()) return out;
  // Screens' coordinates: origin at the bottom left of the first screen, y upward (X's is at the top left).
  const double firstHeight = monitors.front().frame.height;
  for (const MonitorInfo& m : monitors) {
    Screen s;
    s.displayNumber = m.number;
    s.localizedName = m.name;
    // Flips y about the first display's height. Example: with a first display 1080 high at y 0, a
    // display at y 1080 and height 1080 gets y 1080-2160 = -1080, below it.
    s.frame = Rect{m.frame.x, firstHeight - (m.frame.y + m.frame.height), m.frame.width, m.frame.height};
    out.push_back(std::move(s));
  }
  return out;
}

const MonitorInfo* X11Screens::find(std::uint32_t displayNumber) {
  // The first pass uses the stored list. A miss triggers one reread, whose result is ignored here
  // but updates lastMonitors_ on success, and the second pass searches again. So an unknown number
  // costs at most one server read.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const MonitorInfo& m : impl_.lastMonitors()) {
      if (m.number == displayNumber) return &m;
    }
    if (attempt == 0) impl_.readMonitors(deadlineIn(kServerTimeoutSeconds));
  }
  return nullptr;
}

std::optional<std::string> X11Screens::displayUUID(std::uint32_t displayNumber) {
  const MonitorInfo* m = find(displayNumber);
  // Gives nullopt both for an unknown number and for a display whose EDID gave no identifier.
  return m != nullptr ? m->uuid : std::nullopt;
}

bool X11Screens::isBuiltIn(std::uint32_t displayNumber) {
  const MonitorInfo* m = find(displayNumber);
  // An unknown number counts as not built in.
  return m != nullptr && m->builtIn;
}

Subscription X11Screens::observeScreenParameters(std::function<void()> onChange) {
  return X11Session::Impl::subscribe(impl_.screenObservers, std::move(onChange));
}

}  // namespace tarnhold::os
