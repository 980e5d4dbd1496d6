#include "tarnhold/os/url.h"

namespace tarnhold::os {

namespace {
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

std::optional<std::string_view> urlScheme(std::string_view address) {
  if (address.empty() || !isAlpha(address[0])) return std::nullopt;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return address.substr(0, i);
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarnhold::os
