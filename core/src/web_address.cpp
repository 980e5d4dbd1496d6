#include "tarnhold/web_address.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tarnhold::WebAddress {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Unreserved characters and the delimiters, without "%", "#", "[" and "]", which have rules of their own.
bool isPlainAscii(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// A character beyond ASCII that may stand for itself: nothing that controls, formats or separates text.
bool isAllowedBeyondAscii(UChar32 c) {
  if (u_isUWhiteSpace(c)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool isValid(std::string_view text) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
  std::size_t i = 0;
  if (text.empty() || text.size() > kMostBytes || !isAlpha(text[0])) return false;
  while (i < text.size() &&
         (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (i == text.size() || text[i] != ':') return false;
  ++i;

  // The authority follows "//" and ends at the first "/", "?" or "#".
  const bool hasAuthority = text.substr(i).starts_with("//");
  std::size_t authorityEnd = i;
  if (hasAuthority) {
    authorityEnd = text.find_first_of("/?#", i + 2);
    if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
  }
  bool inFragment = false;
  const auto length = static_cast<std::int32_t>(text.size());
  auto at = static_cast<std::int32_t>(i);
  while (at < length) {
    const auto index = static_cast<std::size_t>(at);
    const char c = text[index];
    if (static_cast<unsigned char>(c) >= 0x80) {
      UChar32 code = 0;
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, code);
      if (code < 0 || !isAllowedBeyondAscii(code)) return false;
      continue;
    }
    ++at;
    if (isPlainAscii(c)) continue;
    if (c == '%') {
      if (index + 2 >= text.size() || !isHex(text[index + 1]) || !isHex(text[index + 2])) return false;
      at += 2;
      continue;
    }
    if (c == '#' && !inFragment) {
      inFragment = true;
      continue;
    }
    if ((c == '[' || c == ']') && hasAuthority && index < authorityEnd) continue;
    return false;
  }
  return true;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  auto value = [](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace tarnhold::WebAddress
