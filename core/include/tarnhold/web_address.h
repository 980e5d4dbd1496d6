#pragma once
// The rule for an address a group may open. Addresses reach a group from the Add URL sheet, imported files
// and other computers' sync documents; whatever the source, an address is opened only under this rule, and
// the sheet adds only addresses that keep it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::WebAddress {

// The longest address opened, in bytes: more than any real page's address, and short enough that no opener
// and no notice has much to carry.
inline constexpr std::size_t kMostBytes = 32 * 1024;

// Whether `text` is an absolute address in the standard URI syntax (RFC 3986): a scheme, a colon, then only
// the characters the syntax allows ("[" and "]" only in the authority, "#" once, "%" with two hexadecimal
// digits). Characters beyond ASCII may stand for themselves, as in internationalized addresses, but no
// control character, no format character (zero-width or direction marks) and no white space of any kind is
// allowed anywhere, not even at the ends; text that is not UTF-8 is no address. Nor is text longer than
// kMostBytes.
bool isValid(std::string_view text);

// The bytes `text` stands for, each "%" and two hexadecimal digits replaced by the byte they give (a NUL byte
// included); nullopt when a "%" is not followed by two.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace tarnhold::WebAddress
