// Help documents ship with the program but are edited by hand; parsing and searching must take any text.
// Checks: parse never crashes, plainText() holds no markup characters, "\r\n" endings change nothing, and
// every word shown in the plain text is found by the search.

#include "tarnhold/help_document.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether every byte sequence in `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, s.size(), c);
    if (c < 0) return false;
  }
  return true;
}

std::vector<std::string_view> words(std::string_view s, std::size_t limit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size() && out.size() < limit;) {
    const std::size_t at = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, s.size(), c);
    if (c < 0 || !u_isUWhiteSpace(c)) continue;
    if (at > start) out.push_back(s.substr(start, at - start));
    start = i;
  }
  if (start < s.size() && out.size() < limit) out.push_back(s.substr(start));
  return out;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const tarnhold::HelpDocument doc = tarnhold::HelpDocument::parse(input);

  const std::string plain = doc.plainText();
  check(plain.find('*') == std::string::npos);
  check(plain.find('`') == std::string::npos);
  check(doc.matches(""));
  doc.matches(input.substr(0, input.find('\n')));

  if (input.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : input) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    check(tarnhold::HelpDocument::parse(crlf) == doc);
  }

  if (isValidUtf8(input)) {
    for (std::string_view word : words(plain, 8)) check(doc.matches(word));
  }
  return 0;
}
