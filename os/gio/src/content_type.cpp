#include "tarnhold/os/content_type.h"

#include "tarnhold/os/gio.h"

namespace tarnhold::os {

namespace {

// Types that run code when opened but that GIO does not call executable: a desktop launcher is plain text
// to it, and Windows programs and Java archives are no kind of Unix executable.
constexpr const char* kAlsoRunCode[] = {
    "application/x-desktop",     "application/x-ms-dos-executable", "application/x-msdownload",     "application/x-msi",
    "application/x-ms-shortcut", "application/x-java-archive",      "application/x-java-jnlp-file",
};

bool isA(const Gio& gio, const char* type, const char* super) {
  return gio.contentTypeIsA(type, super) != FALSE;
}

}  // namespace

ContentType guessContentType(std::string_view fileName, std::string_view head) {
  ContentType out;
  const Gio* gio = Gio::get();
  // Without GIO nothing can be told apart: every file counts as one that could run code.
  if (gio == nullptr) {
    out.name = "application/octet-stream";
    out.canRunCode = true;
    return out;
  }
  const std::string name(fileName);
  gchar* guessed = gio->contentTypeGuess(name.empty() ? nullptr : name.c_str(),
                                        reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr);
  out.name = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  const char* type = out.name.c_str();
  // GIO counts every text type as possibly executable (a script is text). Text that is no known kind of
  // script opens in the text's own application, so it counts only when it is also a program type.
  const bool plainText = isA(*gio, type, "text/plain") && !isA(*gio, type, "application/x-executable");
  out.canRunCode = gio->contentTypeCanBeExecutable(type) != FALSE && !plainText;
  for (const char* other : kAlsoRunCode) out.canRunCode = out.canRunCode || isA(*gio, type, other);
  return out;
}

}  // namespace tarnhold::os
