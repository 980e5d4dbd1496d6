/*
 * Loads GIO at run time with dlopen and publishes the functions the program needs as one table of
 * pointers, so the program does not link against GIO. Gio::get loads the library only when a
 * caller first asks for it, and does so once per process even across threads. It gives every
 * caller the same table, or null when the library or any one of its functions is missing. isLoaded
 * reports whether the library is already in the process without loading it. DevNull and
 * takeErrorMessage are helpers that GIO's callers share for a child's output and for GError
 * handling.
 */
#include "tarnhold/os/gio.h"

#include "tarnhold/os/log.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace tarnhold::os {

namespace {

// The versioned soname, the name the runtime library itself is installed under.
constexpr const char* kLibrary = "libgio-2.0.so.0";

// Casts dlsym's result to the member's own pointer type, so each member's declared signature
// decides how calls through it are made. A missing symbol leaves the member null and returns
// false.
template <class F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

// Null when GIO or one of its functions cannot be found.
const Gio* open() {
  // RTLD_NOW resolves all of GIO's symbols here, so an unusable library fails now rather than at a
  // later call. RTLD_LOCAL keeps its symbols out of the global namespace of libraries loaded
  // later.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    Log::restore().error("GIO cannot be opened: %{public}s", why != nullptr ? why : "unknown error");
    return nullptr;
  }
  // The table is static, so the pointer returned outlives this call. It is filled only once,
  // because get calls open only once.
  static Gio gio;
  // dlsym finds GObject's functions too: GIO depends on it.
  const bool all = resolve(library, "g_object_unref", gio.objectUnref) &&
                   resolve(library, "g_type_check_instance_is_a", gio.typeCheckInstanceIsA) &&
                   resolve(library, "g_app_info_get_commandline", gio.appInfoGetCommandline) &&
                   resolve(library, "g_app_info_get_default_for_type", gio.appInfoGetDefaultForType) &&
                   resolve(library, "g_app_info_get_default_for_uri_scheme", gio.appInfoGetDefaultForUriScheme) &&
                   resolve(library, "g_app_info_get_display_name", gio.appInfoGetDisplayName) &&
                   resolve(library, "g_app_info_get_id", gio.appInfoGetId) &&
                   resolve(library, "g_app_info_launch_uris", gio.appInfoLaunchUris) &&
                   resolve(library, "g_desktop_app_info_get_is_hidden", gio.desktopAppInfoGetIsHidden) &&
                   resolve(library, "g_desktop_app_info_get_nodisplay", gio.desktopAppInfoGetNodisplay) &&
                   resolve(library, "g_desktop_app_info_get_startup_wm_class", gio.desktopAppInfoGetStartupWmClass) &&
                   resolve(library, "g_desktop_app_info_get_string", gio.desktopAppInfoGetString) &&
                   resolve(library, "g_desktop_app_info_get_type", gio.desktopAppInfoGetType) &&
                   resolve(library, "g_desktop_app_info_launch_uris_as_manager_with_fds",
                           gio.desktopAppInfoLaunchUrisAsManagerWithFds) &&
                   resolve(library, "g_desktop_app_info_new_from_filename", gio.desktopAppInfoNewFromFilename) &&
                   resolve(library, "g_file_new_for_uri", gio.fileNewForUri) &&
                   resolve(library, "g_file_query_default_handler", gio.fileQueryDefaultHandler) &&
                   resolve(library, "g_content_type_get_description", gio.contentTypeGetDescription) &&
                   resolve(library, "g_content_type_get_generic_icon_name", gio.contentTypeGetGenericIconName) &&
                   resolve(library, "g_content_type_guess", gio.contentTypeGuess) &&
                   resolve(library, "g_content_type_is_a", gio.contentTypeIsA) &&
                   resolve(library, "g_content_types_get_registered", gio.contentTypesGetRegistered);
  // The && chain stops at the first missing name and leaves later members null. A partly filled
  // table is never handed out.
  if (!all) {
    Log::restore().error("GIO lacks a function the program needs: %{public}s", kLibrary);
    return nullptr;
  }
  // Kept open for the rest of the process, as a linked library would be.
  return &gio;
}

}  // namespace

// A failed load is not retried: every later call gets the same null.
const Gio* Gio::get() {
  static std::once_flag once;
  static const Gio* gio = nullptr;
  std::call_once(once, [] { gio = open(); });
  return gio;
}

// RTLD_NOLOAD only finds a library that is already in the process and loads nothing. The handle it
// returns adds a reference, which dlclose drops again.
bool Gio::isLoaded() {
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  ::dlclose(library);
  return true;
}

// O_CLOEXEC keeps the descriptor out of children that are not explicitly handed it. If open fails,
// fd is negative and the destructor skips close.
DevNull::DevNull() : fd(::open("/dev/null", O_RDWR | O_CLOEXEC)) {}

DevNull::~DevNull() {
  if (fd >= 0) ::close(fd);
}

// Always takes ownership of error. Returns fallback when error or its message is null, for example
// a failure that reported no GError.
std::string takeErrorMessage(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace tarnhold::os
