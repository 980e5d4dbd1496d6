/*
 * Reads the 128-byte EDID base block after checking its fixed 8-byte header. It scans the 18-byte
 * slots between byte 54 and byte 126 for the display-name and serial-text descriptors. It then
 * hashes bytes 8-17 and the serial text with SHA-256 (adding the connector when no serial exists)
 * and formats 32 hex digits as 8-4-4-4-12.
 */
#include "edid.h"

#include <glib.h>

#include <array>
#include <cctype>

namespace tarnhold::os {

namespace {

constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The text of an 18-byte display descriptor: up to 13 bytes, ended by a line feed, padded with spaces.
std::string descriptorText(std::span<const std::uint8_t> d) {
  std::string s;
  // Bytes 5-17 hold the text. A line feed or NUL ends it early, and any byte outside printable
  // ASCII becomes '?'.
  for (std::size_t i = 5; i < 18; ++i) {
    const std::uint8_t c = d[i];
    if (c == 0x0A || c == 0x00) break;
    s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<EdidInfo> parseEdid(std::span<const std::uint8_t> edid, std::string_view connector) {
  if (edid.size() < 128) return std::nullopt;
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    if (edid[i] != kHeader[i]) return std::nullopt;
  }
  EdidInfo info;
  std::string serialText;
  // Slots start at 54, 72, 90 and 108; the last one ends exactly at 126.
  for (std::size_t at = 54; at + 18 <= 126; at += 18) {
    std::span<const std::uint8_t> d = edid.subspan(at, 18);
    if (d[0] != 0 || d[1] != 0 || d[2] != 0) continue;  // a detailed timing, not a descriptor
    if (d[3] == 0xFC) {
      std::string name = descriptorText(d);
      if (!name.empty()) info.productName = name;
    } else if (d[3] == 0xFF) {
      serialText = descriptorText(d);
    }
  }
  // Bytes 8-17: manufacturer, product code, serial number, week and year of manufacture.
  std::string key(reinterpret_cast<const char*>(edid.data() + 8), 10);
  key += '\n';
  key += serialText;
  // Bytes 12-15 are the numeric serial. The connector goes into the key only when these are all
  // zero and there is no serial text.
  const bool noSerial = edid[12] == 0 && edid[13] == 0 && edid[14] == 0 && edid[15] == 0 && serialText.empty();
  if (noSerial) {
    key += '\n';
    key.append(connector);
  }
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  std::string h(hex);
  g_free(hex);
  // Only the first 32 of the 64 hex digits are used, upper-cased.
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  info.identifier =
      h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
  return info;
}

bool isBuiltInConnector(std::string_view connector) {
  // This matches by prefix with case ignored, so "eDP-1" and "edp1" both count.
  return startsWithNoCase(connector, "eDP") || startsWithNoCase(connector, "LVDS") ||
         startsWithNoCase(connector, "DSI");
}

}  // namespace tarnhold::os
