#include "tarnhold/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace tarnhold {

namespace {

// The value of each hexadecimal digit, 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>('0' + c)] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    t[static_cast<std::size_t>('a' + c)] = static_cast<std::uint8_t>(10 + c);
    t[static_cast<std::size_t>('A' + c)] = static_cast<std::uint8_t>(10 + c);
  }
  return t;
}();

// Where the two digits of each byte stand in the 8-4-4-4-12 form.
constexpr std::array<std::uint8_t, 16> kDigitPairs = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

Uuid Uuid::random() {
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < 16; i += 8) {
    std::uint64_t v = engine();
    for (std::size_t k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view s) {
  if (s.size() != 36) return std::nullopt;
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> b{};
  std::uint8_t invalid = 0;
  for (std::size_t k = 0; k < 16; ++k) {
    const std::uint8_t hi = kHexValue[static_cast<unsigned char>(s[kDigitPairs[k]])];
    const std::uint8_t lo = kHexValue[static_cast<unsigned char>(s[kDigitPairs[k] + 1u])];
    invalid |= static_cast<std::uint8_t>((hi | lo) & 0xF0);
    b[k] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (invalid != 0) return std::nullopt;
  return Uuid(b);
}

std::string Uuid::string() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[bytes_[i] >> 4]);
    s.push_back(kHex[bytes_[i] & 0x0F]);
  }
  return s;
}

}  // namespace tarnhold

std::size_t std::hash<tarnhold::Uuid>::operator()(const tarnhold::Uuid& u) const noexcept {
  std::size_t h = 1469598103934665603ULL;
  for (auto b : u.bytes()) h = (h ^ b) * 1099511628211ULL;
  return h;
}
