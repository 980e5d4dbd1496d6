#include "tarnhold/os/content_type.h"

#include <gio/gio.h>

namespace tarnhold::os {

namespace {

// Types that run code when opened but that GIO does not call executable: a desktop launcher is plain text
// to it, and Windows programs and Java archives are no kind of Unix executable.
constexpr const char* kAlsoRunCode[] = {
    "application/x-desktop",     "application/x-ms-dos-executable", "application/x-msdownload",     "application/x-msi",
    "application/x-ms-shortcut", "application/x-java-archive",      "application/x-java-jnlp-file",
};

bool isA(const char* type, const char* super) {
  return g_content_type_is_a(type, super) != FALSE;
}

}  // namespace

ContentType guessContentType(std::string_view fileName, std::string_view head) {
  const std::string name(fileName);
  gchar* guessed = g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                        reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr);
  ContentType out;
  out.name = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  const char* type = out.name.c_str();
  // GIO counts every text type as possibly executable (a script is text). Text that is no known kind of
  // script opens in the text's own application, so it counts only when it is also a program type.
  const bool plainText = isA(type, "text/plain") && !isA(type, "application/x-executable");
  out.canRunCode = g_content_type_can_be_executable(type) != FALSE && !plainText;
  for (const char* other : kAlsoRunCode) out.canRunCode = out.canRunCode || isA(type, other);
  return out;
}

}  // namespace tarnhold::os
