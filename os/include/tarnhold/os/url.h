#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnhold::os {

// The scheme of an address ("https" of "https://x"), when it begins with one: a letter, then letters,
// digits, "+", "-" or ".", then ":". An address without a scheme (a bare host name) gives nullopt.
std::optional<std::string_view> urlScheme(std::string_view address);

// What came of asking the desktop to open an address or a file: opened, or why not, in a sentence for the
// user (the opener's own words where it gave some).
struct OpenResult {
  bool opened = false;
  std::string failure;  // empty when opened

  static OpenResult success() { return OpenResult{true, {}}; }
  static OpenResult refused(std::string why) { return OpenResult{false, std::move(why)}; }
  explicit operator bool() const { return opened; }
};

// The refusals every opener gives for what it never passes on.
inline constexpr const char* kNoSchemeRefusal = "The address has no scheme, such as \"https:\".";
inline constexpr const char* kNotAbsoluteRefusal = "The path does not start at the root folder.";
// What the user reads when nothing is set to open it (the opener's own words go to the log).
inline constexpr const char* kNoApplicationForAddresses = "No application is set to open web addresses.";
inline constexpr const char* kNoApplicationForFile = "No application is set to open this kind of file.";

}  // namespace tarnhold::os
