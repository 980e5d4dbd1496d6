#pragma once
// GIO, opened at its first use instead of with the program. Nothing up to the tray icon needs it, and a linked
// GIO is loaded and relocated at every start with what it pulls in (GObject, GModule, libffi, libmount,
// libselinux, ...). GLib itself comes with Qt and is linked as usual. Every GIO and GObject function the
// program calls is a member here, so that none of them is linked directly; their types come from GIO's headers.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

namespace tarnhold::os {

struct Gio {
  decltype(&::g_object_unref) objectUnref;
  decltype(&::g_type_check_instance_is_a) typeCheckInstanceIsA;

  decltype(&::g_app_info_get_commandline) appInfoGetCommandline;
  decltype(&::g_app_info_get_default_for_type) appInfoGetDefaultForType;
  decltype(&::g_app_info_get_default_for_uri_scheme) appInfoGetDefaultForUriScheme;
  decltype(&::g_app_info_get_display_name) appInfoGetDisplayName;
  decltype(&::g_app_info_get_id) appInfoGetId;
  decltype(&::g_app_info_launch_uris) appInfoLaunchUris;

  decltype(&::g_desktop_app_info_get_is_hidden) desktopAppInfoGetIsHidden;
  decltype(&::g_desktop_app_info_get_nodisplay) desktopAppInfoGetNodisplay;
  decltype(&::g_desktop_app_info_get_startup_wm_class) desktopAppInfoGetStartupWmClass;
  decltype(&::g_desktop_app_info_get_string) desktopAppInfoGetString;
  decltype(&::g_desktop_app_info_get_type) desktopAppInfoGetType;
  decltype(&::g_desktop_app_info_launch_uris_as_manager_with_fds) desktopAppInfoLaunchUrisAsManagerWithFds;
  decltype(&::g_desktop_app_info_new_from_filename) desktopAppInfoNewFromFilename;

  decltype(&::g_file_new_for_uri) fileNewForUri;
  decltype(&::g_file_query_default_handler) fileQueryDefaultHandler;

  decltype(&::g_content_type_get_description) contentTypeGetDescription;
  decltype(&::g_content_type_get_generic_icon_name) contentTypeGetGenericIconName;
  decltype(&::g_content_type_guess) contentTypeGuess;
  decltype(&::g_content_type_is_a) contentTypeIsA;
  decltype(&::g_content_types_get_registered) contentTypesGetRegistered;

  // GIO's functions, opened on the first call and kept; null (and logged once) when GIO cannot be opened, and
  // then whatever needs it is not available.
  static const Gio* get();
  // Whether GIO has been opened in this process (by get(), or by anything else).
  static bool isLoaded();

  // The macros GIO's headers offer for these (G_APP_INFO, G_IS_DESKTOP_APP_INFO) would call GIO directly.
  static GAppInfo* asAppInfo(GDesktopAppInfo* info) { return reinterpret_cast<GAppInfo*>(info); }
  bool isDesktopAppInfo(GAppInfo* info) const {
    return info != nullptr && typeCheckInstanceIsA(reinterpret_cast<GTypeInstance*>(info), desktopAppInfoGetType());
  }
};

// /dev/null for the output of what is started: a started program's or handler's chatter is not Tarnhold's.
struct DevNull {
  DevNull();
  ~DevNull();
  DevNull(const DevNull&) = delete;
  DevNull& operator=(const DevNull&) = delete;
  const int fd;  // -1 (the output is shared) only when /dev/null cannot be opened
};

// The message of `error`, which this frees, or `fallback` when there is none.
std::string takeErrorMessage(GError* error, const char* fallback);

}  // namespace tarnhold::os
