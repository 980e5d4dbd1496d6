#include "tarnhold/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace tarnhold::text {

namespace {

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU NFC normaliser unavailable");
  return *n;
}

}  // namespace

bool isAscii(std::string_view s) noexcept {
  // Eight bytes at a time and without an early exit, so the loop compiles to a few wide ORs: most texts
  // compared are short and ASCII.
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    any |= w;
  }
  for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  return (any & 0x8080808080808080ULL) == 0;
}

std::string nfc(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2& n = nfcNormalizer();
  if (n.isNormalized(u, status) && U_SUCCESS(status)) {
    std::string out;
    u.toUTF8String(out);  // also replaces invalid input with U+FFFD
    return out;
  }
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = n.normalize(u, status);
  if (U_FAILURE(status)) normalized = u;
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  return nfc(a) == nfc(b);
}

bool less(std::string_view a, std::string_view b) {
  // UTF-8 byte order is scalar-value order, so comparing NFC bytes is enough.
  if (isAscii(a) && isAscii(b)) return a < b;
  return nfc(a) < nfc(b);
}

std::size_t hash(std::string_view s) {
  if (isAscii(s)) return std::hash<std::string_view>{}(s);
  return std::hash<std::string>{}(nfc(s));
}

namespace {

bool continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string elidedMiddle(std::string_view s, std::size_t most) {
  // Every character takes one to four bytes.
  if (s.size() <= most) return std::string(s);
  if (s.size() <= 4 * most && !isAscii(s)) {
    std::size_t characters = 0;
    for (char c : s) characters += continues(c) ? 0 : 1;
    if (characters <= most) return std::string(s);
  }
  if (most == 0) return {};
  const std::size_t kept = most - 1;  // the ellipsis is one of them
  const std::size_t headCharacters = kept - kept / 2;
  const std::size_t tailCharacters = kept / 2;
  // There are more than `most` characters, so the head and the tail do not meet. ASCII needs no walk.
  std::size_t headEnd = headCharacters;
  if (!isAscii(s.substr(0, headEnd))) {
    headEnd = 0;
    for (std::size_t seen = 0; seen < headCharacters; ++seen) {
      ++headEnd;
      while (headEnd < s.size() && continues(s[headEnd])) ++headEnd;
    }
  }
  std::size_t tailBegin = s.size() - tailCharacters;
  if (!isAscii(s.substr(tailBegin))) {
    tailBegin = s.size();
    for (std::size_t seen = 0; seen < tailCharacters; ++seen) {
      --tailBegin;
      while (tailBegin > headEnd && continues(s[tailBegin])) --tailBegin;
    }
  }
  std::string out;
  out.reserve(headEnd + 3 + (s.size() - tailBegin));
  out += s.substr(0, headEnd);
  out += "\u2026";
  out += s.substr(tailBegin);
  return out;
}

}  // namespace tarnhold::text
