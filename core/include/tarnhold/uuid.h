#pragma once
// A 128-bit identifier with the canonical upper-case string form (8-4-4-4-12 hexadecimal digits).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold {

class Uuid {
 public:
  Uuid() = default;  // the nil identifier
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A new random (version 4) identifier.
  static Uuid random();

  // Accepts the 36-character hyphenated form in either letter case; nullopt for anything else.
  static std::optional<Uuid> parse(std::string_view s);

  // Upper-case canonical form.
  std::string string() const;

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tarnhold

template <>
struct std::hash<tarnhold::Uuid> {
  std::size_t operator()(const tarnhold::Uuid& u) const noexcept;
};
