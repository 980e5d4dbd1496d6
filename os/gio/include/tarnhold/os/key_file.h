#pragma once
// A key file (a desktop entry, an autostart entry) read by GLib's own parser, as the desktop's session and GIO
// read it: white space around keys and before values ignored, the last of a repeated key winning, string
// escapes undone, booleans "true", "false", "1" and "0" with trailing white space allowed. Whatever reads such
// an entry here reads it through this, so the program judges an entry as the desktop does.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold::os {

class KeyFile {
 public:
  // The entry's keys; nullopt when GLib cannot read the bytes (or the file) as a key file.
  static std::optional<KeyFile> fromData(std::string_view bytes);
  static std::optional<KeyFile> fromFile(const std::string& path);

  KeyFile(KeyFile&&) noexcept;
  KeyFile& operator=(KeyFile&&) noexcept;
  ~KeyFile();

  // The first group's name ("Desktop Entry" for an entry GIO takes).
  std::string startGroup() const;
  bool hasKey(const char* group, const char* key) const;
  // The value with its escapes undone; nullopt when the key is missing or its escapes are invalid.
  std::optional<std::string> string(const char* group, const char* key) const;
  // The value for the user's language (key[locale]), else the plain one.
  std::optional<std::string> localeString(const char* group, const char* key) const;
  // nullopt when the key is missing or GLib cannot read its value as a boolean.
  std::optional<bool> boolean(const char* group, const char* key) const;

 private:
  struct Keys;
  explicit KeyFile(std::unique_ptr<Keys> keys);
  std::unique_ptr<Keys> keys_;
};

}  // namespace tarnhold::os
