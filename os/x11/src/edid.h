#pragma once
// What a display's EDID block tells about it: a stable identifier and its product name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnhold::os {

struct EdidInfo {
  // A stable identifier in the UUID form (upper-case hex, 8-4-4-4-12), made from the manufacturer, product code,
  // serial number, manufacture date and serial text. Two displays of one model without any serial number
  // would share it, so the connector's name is mixed in for those.
  std::string identifier;
  std::optional<std::string> productName;  // the display-name descriptor, trimmed
};

// Nullopt unless `edid` holds at least the 128-byte base block with the EDID header.
std::optional<EdidInfo> parseEdid(std::span<const std::uint8_t> edid, std::string_view connector);

// Whether a connector name names a panel built into the machine (eDP, LVDS, DSI).
bool isBuiltInConnector(std::string_view connector);

}  // namespace tarnhold::os
