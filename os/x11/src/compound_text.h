#pragma once
// COMPOUND_TEXT, the encoding X clients give a text property (a title) that is not all Latin-1: ISO 2022 with
// Latin-1 to start with, character sets switched in by escape sequences (the ISO 8859 parts, the Chinese,
// Japanese and Korean sets, the Japanese kana), UTF-8 segments between ESC % G and ESC % @, and extended segments
// that name their encoding. Decoded here rather than through Xlib: the back end speaks xcb only, Xlib's
// conversion needs a display connection of its own and follows the process's locale, and a decoder that is plain
// computation can be fuzzed without a server.

#include <string>
#include <string_view>

namespace tarnhold::os {

// The text as well-formed UTF-8. A character that cannot be decoded (a set this decoder does not know, bytes a
// set does not use, an unfinished escape sequence) becomes U+FFFD; direction changes are dropped. The result is
// at most three times as long as `bytes`.
std::string compoundTextToUtf8(std::string_view bytes);

}  // namespace tarnhold::os
