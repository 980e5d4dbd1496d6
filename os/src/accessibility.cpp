#include "tarnhold/os/accessibility.h"

namespace tarnhold::os {

namespace {
void putLE(RemoteToken& t, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) t[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t getLE(std::span<const std::uint8_t> t, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(t[at + i]) << (8 * i);
  return v;
}
}  // namespace

RemoteToken makeRemoteToken(Pid pid, std::uint64_t elementNumber) {
  RemoteToken t{};
  putLE(t, 0, static_cast<std::uint32_t>(pid), 4);
  putLE(t, 4, 0, 4);
  putLE(t, 8, kRemoteTokenMagic, 4);
  putLE(t, 12, elementNumber, 8);
  return t;
}

std::optional<RemoteTokenFields> parseRemoteToken(std::span<const std::uint8_t> token) {
  if (token.size() != 20) return std::nullopt;
  if (getLE(token, 4, 4) != 0 || getLE(token, 8, 4) != kRemoteTokenMagic) return std::nullopt;
  return RemoteTokenFields{static_cast<Pid>(static_cast<std::uint32_t>(getLE(token, 0, 4))), getLE(token, 12, 8)};
}

}  // namespace tarnhold::os
