/*
 * Wraps GLib's GKeyFile parser behind KeyFile, whose private Keys holder owns one parser object
 * and frees it with the KeyFile. fromData and fromFile create the parser and load into it. They
 * return a KeyFile only when loading succeeded, so the accessors use keys_ without checking.
 * Accessors pass GLib's results through taken, which turns owned strings into std::string and
 * absent values into nullopt.
 */
#include "tarnhold/os/key_file.h"

#include <glib.h>

namespace tarnhold::os {

// Copying is deleted because two holders would free the same GKeyFile twice; each Keys creates its
// own parser as it is constructed.
struct KeyFile::Keys {
  GKeyFile* file = g_key_file_new();
  Keys() = default;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  ~Keys() { g_key_file_free(file); }
};

namespace {

// Takes a string that GLib allocated: it is copied, then freed. Null becomes nullopt.
std::optional<std::string> taken(gchar* value) {
  if (value == nullptr) return std::nullopt;
  std::string out(value);
  g_free(value);
  return out;
}

}  // namespace

KeyFile::KeyFile(std::unique_ptr<Keys> keys) : keys_(std::move(keys)) {}
KeyFile::KeyFile(KeyFile&&) noexcept = default;
KeyFile& KeyFile::operator=(KeyFile&&) noexcept = default;
KeyFile::~KeyFile() = default;

std::optional<KeyFile> KeyFile::fromData(std::string_view bytes) {
  auto keys = std::make_unique<Keys>();
  // GLib's parse error is not asked for: any failure gives nullopt.
  if (!g_key_file_load_from_data(keys->file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  return KeyFile(std::move(keys));
}

std::optional<KeyFile> KeyFile::fromFile(const std::string& path) {
  auto keys = std::make_unique<Keys>();
  if (!g_key_file_load_from_file(keys->file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  return KeyFile(std::move(keys));
}

std::string KeyFile::startGroup() const {
  // value_or turns a missing start group into an empty string.
  return taken(g_key_file_get_start_group(keys_->file)).value_or("");
}

bool KeyFile::hasKey(const char* group, const char* key) const {
  return g_key_file_has_key(keys_->file, group, key, nullptr) != FALSE;
}

std::optional<std::string> KeyFile::string(const char* group, const char* key) const {
  return taken(g_key_file_get_string(keys_->file, group, key, nullptr));
}

std::optional<std::string> KeyFile::localeString(const char* group, const char* key) const {
  // A null locale makes GLib choose the user's language from the environment.
  return taken(g_key_file_get_locale_string(keys_->file, group, key, nullptr, nullptr));
}

// Only the error tells failure apart, because GLib returns FALSE both for a real false and for a
// missing or unreadable key.
std::optional<bool> KeyFile::boolean(const char* group, const char* key) const {
  GError* error = nullptr;
  const gboolean value = g_key_file_get_boolean(keys_->file, group, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  return value != FALSE;
}

}  // namespace tarnhold::os
