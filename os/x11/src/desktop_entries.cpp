#include "desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cctype>

namespace tarnhold::os {

namespace {

constexpr std::string_view kSuffix = ".desktop";
// Installed entries change rarely; the index is read again after this long.
constexpr auto kIndexLifetime = std::chrono::seconds(30);

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string withoutSuffix(std::string id) {
  if (id.size() > kSuffix.size() && id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    id.resize(id.size() - kSuffix.size());
  }
  return id;
}

GDesktopAppInfo* entryFor(const std::string& id) {
  if (!DesktopEntries::isValidID(id)) return nullptr;
  return g_desktop_app_info_new((id + std::string(kSuffix)).c_str());
}

std::string message(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

bool DesktopEntries::isValidID(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '-' || id.front() == '.') return false;
  if (id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void DesktopEntries::refreshIndex() {
  const auto now = std::chrono::steady_clock::now();
  if (indexed_ && now - indexedAt_ < kIndexLifetime) return;
  entries_.clear();
  GList* all = g_app_info_get_all();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* info = static_cast<GAppInfo*>(l->data);
    if (!G_IS_DESKTOP_APP_INFO(info)) continue;
    const char* id = g_app_info_get_id(info);
    if (id == nullptr) continue;
    Entry e;
    e.id = withoutSuffix(id);
    if (const char* wm = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info))) e.wmClass = wm;
    entries_.push_back(std::move(e));
  }
  g_list_free_full(all, g_object_unref);
  indexed_ = true;
  indexedAt_ = now;
}

std::optional<std::string> DesktopEntries::idForWindowClass(const std::string& instance,
                                                            const std::string& windowClass) {
  refreshIndex();
  for (const std::string* name : {&windowClass, &instance}) {
    if (name->empty()) continue;
    for (const Entry& e : entries_) {
      if (e.wmClass == *name) return e.id;
    }
  }
  for (const std::string* name : {&windowClass, &instance}) {
    if (name->empty()) continue;
    for (const Entry& e : entries_) {
      if (equalNoCase(e.wmClass, *name) || equalNoCase(e.id, *name)) return e.id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntries::location(const std::string& id) {
  GDesktopAppInfo* info = entryFor(id);
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const char* file = g_desktop_app_info_get_filename(info)) out = file;
  g_object_unref(info);
  return out;
}

std::optional<std::string> DesktopEntries::idOfLocation(const std::string& location) {
  if (location.empty() || location.front() != '/') return std::nullopt;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(location.c_str());
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const char* id = g_app_info_get_id(G_APP_INFO(info))) {
    out = withoutSuffix(id);
  } else {
    // An entry outside the data folders has no id of its own; its file name stands in.
    const std::string base = location.substr(location.rfind('/') + 1);
    out = withoutSuffix(base);
  }
  g_object_unref(info);
  return out;
}

std::optional<std::string> DesktopEntries::displayName(const std::string& id) {
  GDesktopAppInfo* info = entryFor(id);
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const char* name = g_app_info_get_display_name(G_APP_INFO(info))) out = name;
  g_object_unref(info);
  return out;
}

DesktopEntries::Launched DesktopEntries::launch(const std::string& location) {
  Launched out;
  if (location.empty() || location.front() != '/' || location.size() <= kSuffix.size() ||
      location.compare(location.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    out.error = "The application could not be found.";
    return out;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(location.c_str());
  if (info == nullptr) {
    out.error = "The application could not be found.";
    return out;
  }
  GPid pid = 0;
  GError* error = nullptr;
  const gboolean ok = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
      [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; }, &pid, &error);
  g_object_unref(info);
  if (!ok) {
    out.error = message(error, "The application could not be started.");
    return out;
  }
  if (error != nullptr) g_error_free(error);
  if (pid > 0) out.pid = static_cast<Pid>(pid);
  return out;
}

bool DesktopEntries::openURI(const std::string& uri, std::string* errorText) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  const std::string text = message(error, "no application");
  if (errorText != nullptr) *errorText = text;
  return false;
}

}  // namespace tarnhold::os
