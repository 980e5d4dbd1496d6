#pragma once
// Text comparison under Unicode canonical equivalence.
//
// Stored strings keep the bytes they were read with; every equality, ordering and hash of user-visible
// text goes through these helpers, which compare the NFC forms. ASCII needs no normalisation.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnhold::text {

bool isAscii(std::string_view s) noexcept;

// The NFC form of a UTF-8 string (invalid sequences become U+FFFD).
std::string nfc(std::string_view s);

// True when the two texts are canonically equivalent.
bool equal(std::string_view a, std::string_view b);

// Ascending order by the Unicode scalar values of the NFC forms (byte order for ASCII).
bool less(std::string_view a, std::string_view b);

// Consistent with equal(): canonically equivalent texts hash alike.
std::size_t hash(std::string_view s);

// The most characters of a text that came from data (a name, an address, a path) that a notice, a log line or a
// window quotes: a longer one is cut in the middle.
inline constexpr std::size_t kMostQuotedCharacters = 300;

// `s` when it has at most `most` characters; otherwise its beginning and its end with "\u2026" between them,
// `most` characters in all. Cuts fall between characters, never inside one's UTF-8 bytes. The cost grows
// with `most`, not with the length of `s`.
std::string elidedMiddle(std::string_view s, std::size_t most = kMostQuotedCharacters);

struct Less {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return less(a, b); }
};
struct Equal {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return equal(a, b); }
};
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return hash(s); }
};

}  // namespace tarnhold::text
