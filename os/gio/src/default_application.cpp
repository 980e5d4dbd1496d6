/*
 * Opens an address or a local file in the application the desktop has registered as its default,
 * found through GIO's application registry. Both public methods first find a GAppInfo and then
 * pass it to launch, which takes that reference and reports the result as an Outcome. Failures
 * where no handler exists set noApplication, so a caller can tell a missing handler from an
 * application that failed to start. When Gio::get() is null, every call fails at once.
 */
#include "tarnhold/os/default_application.h"

#include "tarnhold/os/gio.h"

namespace tarnhold::os {

namespace {

// Starts `app` (whose reference this takes) with `uri` as its one argument.
DefaultApplication::Outcome launch(const Gio& gio, GAppInfo* app, const std::string& uri) {
  DefaultApplication::Outcome out;
  GError* error = nullptr;
  // The one address is passed as a single list node on the stack, with null next and prev,
  // pointing into uri; this code frees nothing of the list.
  GList uris{};
  uris.data = const_cast<char*>(uri.c_str());
  // Desktop entries are started with their standard output and error sent to /dev/null and their
  // input left as it is (-1). G_SPAWN_SEARCH_PATH lets the entry's command be found on PATH. Any
  // other kind of app info takes GIO's generic launch.
  if (gio.isDesktopAppInfo(app)) {
    const DevNull devNull;
    out.opened = gio.desktopAppInfoLaunchUrisAsManagerWithFds(reinterpret_cast<GDesktopAppInfo*>(app), &uris, nullptr,
                                                              G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                                              -1, devNull.fd, devNull.fd, &error) != FALSE;
  } else {
    out.opened = gio.appInfoLaunchUris(app, &uris, nullptr, &error) != FALSE;
  }
  gio.objectUnref(app);
  // On success, any error that was set is only freed. On failure, takeErrorMessage turns it into
  // the message and frees it.
  if (out.opened) {
    if (error != nullptr) g_error_free(error);
  } else {
    out.error = takeErrorMessage(error, "The application could not be started");
  }
  return out;
}

// noApplication separates "nothing can handle this" from other failures, such as a path that is
// not absolute.
DefaultApplication::Outcome failed(std::string why, bool noApplication = false) {
  DefaultApplication::Outcome out;
  out.noApplication = noApplication;
  out.error = std::move(why);
  return out;
}

DefaultApplication::Outcome noApplication(std::string why) {
  return failed(std::move(why), true);
}

}  // namespace

DefaultApplication::Outcome DefaultApplication::openAddress(const std::string& uri) {
  const Gio* gio = Gio::get();
  if (gio == nullptr) return noApplication("GIO is not available");
  // As GIO's own opener finds it: the scheme's handler, else the one for what the address leads to.
  GAppInfo* app = nullptr;
  // A string with no scheme that GLib can parse gives null and goes straight to the file lookup
  // below. An empty scheme is skipped as well.
  if (gchar* scheme = g_uri_parse_scheme(uri.c_str())) {
    if (scheme[0] != '\0') app = gio->appInfoGetDefaultForUriScheme(scheme);
    g_free(scheme);
  }
  if (app == nullptr) {
    GError* error = nullptr;
    // The GFile is needed only to ask for its handler and is released before the result is used.
    GFile* file = gio->fileNewForUri(uri.c_str());
    app = gio->fileQueryDefaultHandler(file, nullptr, &error);
    gio->objectUnref(file);
    if (app == nullptr) return noApplication(takeErrorMessage(error, "No application is registered for the address"));
    if (error != nullptr) g_error_free(error);
  }
  return launch(*gio, app, uri);
}

DefaultApplication::Outcome DefaultApplication::openFile(const std::string& path, const std::string& contentType) {
  // Only absolute paths are accepted, because g_filename_to_uri needs one; an empty path fails the
  // same check.
  if (path.empty() || path.front() != '/') return failed("The path does not start at the root folder");
  if (contentType.empty()) return noApplication("no content type");
  const Gio* gio = Gio::get();
  if (gio == nullptr) return noApplication("GIO is not available");
  gchar* address = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (address == nullptr) return failed("The path cannot be written as a file address");
  const std::string uri(address);
  g_free(address);
  // The type that was checked chooses the application; the file is not looked at again.
  GAppInfo* app = gio->appInfoGetDefaultForType(contentType.c_str(), FALSE);
  if (app == nullptr) return noApplication("no default application for " + contentType);
  return launch(*gio, app, uri);
}

}  // namespace tarnhold::os
