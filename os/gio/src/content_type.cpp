#include "tarnhold/os/content_type.h"

#include "tarnhold/os/gio.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace tarnhold::os {

namespace {

// What opening a file could run or install is decided by what its type is in the shared MIME database, so
// that a type the database knows is judged without a list of its names: the types it is a kind of (sub-class-of,
// followed by GIO through every level and alias), the families its name belongs to, and the generic icon the
// database gives it. A type is refused when it, or a type it is a kind of, is a script or the source of an
// interpreted language, a program, byte code, a software package or installer, an extension, add-on, theme or
// widget of another program, or a disk or virtual machine image.

// Kinds whose names and icons do not tell what they are; a type that is a kind of one of these is one.
constexpr const char* kScriptKinds[] = {
    // Programs and the scripts the database derives from them (shell, Perl, Python, Ruby, Lua, JavaScript).
    "application/x-executable",
    // Source of interpreted languages that the database keeps as mere text or as a document (Gnuplot), and
    // build files, which are programs of their build tool: a development environment registered for them runs
    // them when it opens them.
    "text/tcl",
    "application/x-php",
    "text/x-common-lisp",
    "text/x-emacs-lisp",
    "text/x-scheme",
    "text/x-elixir",
    "text/x-matlab",
    "text/x-qml",
    "text/x-dcl",
    "text/x-makefile",
    "text/x-cmake",
    "text/x-meson",
    "application/x-kommander",
    "application/x-gnuplot",
    // A shell archive is a shell script that writes the files it holds.
    "application/x-shar",
};

constexpr const char* kProgramKinds[] = {
    // Machine code and byte code.
    "application/x-sharedlib",
    "application/x-object",
    "application/x-java",
    "application/x-class-file",
    "application/x-java-applet",
    // Launchers: a desktop launcher and its older kinds are plain text to the database; Windows shortcuts and
    // Java's descriptors (JNLP, and JAD for phones) start or install the program they name.
    "application/x-desktop",
    "application/x-nautilus-link",
    "application/x-ms-shortcut",
    "application/x-mswinurl",
    "application/x-java-jnlp-file",
    "text/vnd.sun.j2me.app-descriptor",
    // Windows programs, installers and registry changes.
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.ms-cab-compressed",
    "text/x-ms-regedit",
    // Software packages and installable bundles of programs, add-ons and widgets.
    "application/x-java-archive",
    "application/x-java-pack200",
    "application/x-rpm",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.snap",
    "application/vnd.appimage",
    "application/x-xar",
    "application/x-slp",
    "x-epoc/x-sisx-app",
    "application/x-asar",
    "application/x-plasma",
    "application/x-superkaramba",
    "application/x-kns",
    "application/x-kopete-emoticons",
    "x-content/ostree-repository",
    // Disk, file system and virtual machine images: what opens them mounts or boots them.
    "application/vnd.squashfs",
    "application/x-ms-wim",
    "application/ovf",
};

bool contains(std::string_view s, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return s.find(p) != s.npos; });
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The families of type names (lower case) the same kinds belong to. Scripts of every media type: "text/vbscript",
// "application/x-shellscript", but not PostScript, a page description a viewer shows.
bool scriptName(std::string_view subtype) {
  return endsWith(subtype, "script") && !endsWith(subtype, "postscript");
}

// Programs, byte code, packages, installers, extensions, add-ons, themes and images by their names. Documents
// of every media are left out: "text/x-install" is instructions, an image's type is no disk image.
bool programName(std::string_view media, std::string_view subtype) {
  if (contains(subtype, {"executable", "bytecode", "byte-code"})) return true;
  if (media == "x-content") return contains(subtype, {"software"});
  for (std::string_view document :
       {"text", "image", "audio", "video", "font", "model", "message", "multipart", "inode"}) {
    if (media == document) return false;
  }
  return contains(subtype, {"package", "install", "extension", "addon", "add-on", "addin", "add-in", "extpack", "theme",
                            "disk", "virtualbox"}) ||
         endsWith(subtype, "-image") || endsWith(subtype, "-iso");
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isA(const Gio& gio, const char* type, const char* super) {
  return gio.contentTypeIsA(type, super) != FALSE;
}

// JSON is data, though the database derives it from JavaScript and gives it and its kinds the script icon:
// they take nothing from the script kinds JSON descends from.
constexpr const char* kJson = "application/json";

std::string genericIcon(const Gio& gio, const char* type) {
  gchar* icon = gio.contentTypeGetGenericIconName(type);
  std::string out = icon != nullptr ? icon : "";
  g_free(icon);
  return out;
}

// Whether the type says of itself, by its name or its icon, that it could run code.
bool saysItRunsCode(const Gio& gio, const char* type) {
  const std::string name = lowerASCII(type);
  const std::size_t slash = name.find('/');
  const std::string_view media = std::string_view(name).substr(0, slash == std::string::npos ? 0 : slash);
  const std::string_view subtype = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  if (programName(media, subtype)) return true;
  const std::string icon = genericIcon(gio, type);
  // The database's own word that a type is a program (ROMs and disc images of game consoles included).
  if (icon == "application-x-executable") return true;
  return (icon == "text-x-script" || scriptName(subtype)) && !isA(gio, type, kJson);
}

// The kinds a type that could run code is a kind of: the listed ones, and every registered type that says so
// of itself, so that a type is judged by its parents whatever its own name and icon. Read once: GIO keeps the
// database it read at its start.
const std::vector<std::string>& kindsThatRunCode(const Gio& gio) {
  static std::once_flag once;
  static std::vector<std::string> kinds;
  std::call_once(once, [&gio] {
    kinds.assign(std::begin(kProgramKinds), std::end(kProgramKinds));
    kinds.insert(kinds.end(), std::begin(kScriptKinds), std::end(kScriptKinds));
    GList* registered = gio.contentTypesGetRegistered();
    for (GList* t = registered; t != nullptr; t = t->next) {
      const char* type = static_cast<const char*>(t->data);
      if (saysItRunsCode(gio, type)) kinds.emplace_back(type);
    }
    g_list_free_full(registered, g_free);
  });
  return kinds;
}

bool canRunCode(const Gio& gio, const char* type) {
  if (saysItRunsCode(gio, type)) return true;
  const bool json = isA(gio, type, kJson);
  for (const std::string& kind : kindsThatRunCode(gio)) {
    if (isA(gio, type, kind.c_str()) && !(json && isA(gio, kJson, kind.c_str()))) return true;
  }
  return false;
}

// The same kinds by the ends of their names (lower case), for those the shared MIME database does not know
// (a Windows batch file is an unknown binary to it) or takes for something else (a virtual disk ".vhd" for
// source code): a handler registered for one of these names, such as a Windows-program loader, would run it.
// clang-format off
constexpr std::string_view kRunCodeNameEndings[] = {
    // Windows programs, installers, scripts and shortcuts.
    ".exe", ".com", ".pif", ".scr", ".cpl", ".msi", ".msp", ".mst", ".msix", ".msixbundle", ".appx", ".appxbundle",
    ".appinstaller", ".application", ".gadget", ".bat", ".cmd", ".hta", ".vbs", ".vbe", ".js", ".jse", ".wsf",
    ".wsh", ".ws", ".wsc", ".sct", ".ps1", ".psm1", ".psd1", ".ps1xml", ".psc1", ".msh", ".lnk", ".url", ".scf",
    ".inf", ".reg",
    // Software packages and installers.
    ".deb", ".udeb", ".ddeb", ".rpm", ".srpm", ".flatpak", ".flatpakref", ".flatpakrepo", ".snap", ".appimage",
    ".apk", ".pkg.tar", ".pkg.tar.gz", ".pkg.tar.xz", ".pkg.tar.zst", ".xbps", ".eopkg", ".pisi", ".tazpkg", ".pet",
    ".ipk", ".opk", ".click", ".ymp", ".run", ".pkg", ".mpkg", ".xpi", ".gem", ".whl", ".egg", ".pyz", ".nupkg",
    // Python scripts for Windows, Windows libraries, and add-ons and extensions: Excel's add-ins are spreadsheets to
    // the database, the others unknown zip or binary files.
    ".pyw", ".dll", ".xll", ".xla", ".crx", ".vsix", ".kwinscript", ".vbox-extpack",
    // Disk images.
    ".iso", ".img", ".dmg", ".sparseimage", ".sparsebundle", ".toast", ".nrg", ".mdf", ".cdi", ".udf", ".vhd",
    ".vhdx", ".vmdk", ".vdi", ".qcow", ".qcow2", ".qed", ".hdd", ".wim", ".swm", ".esd", ".ova", ".ovf",
};
// clang-format on

bool hasRunCodeName(std::string_view fileName) {
  for (std::string_view ending : kRunCodeNameEndings) {
    if (fileName.size() < ending.size()) continue;
    const std::string_view tail = fileName.substr(fileName.size() - ending.size());
    bool same = true;
    for (std::size_t i = 0; i < tail.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(tail[i])) == ending[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

bool contentTypeCanRunCode(const std::string& type) {
  const Gio* gio = Gio::get();
  return gio == nullptr || canRunCode(*gio, type.c_str());
}

ContentType guessContentType(std::string_view fileName, std::string_view head) {
  ContentType out;
  const Gio* gio = Gio::get();
  // Without GIO nothing can be told apart: every file counts as one that could run code.
  if (gio == nullptr) {
    out.name = "application/octet-stream";
    out.canRunCode = true;
    return out;
  }
  // The registered types are listed before the first guess: GIO loses the caches of its database when they are
  // listed after one.
  kindsThatRunCode(*gio);
  const std::string name(fileName);
  gchar* guessed = gio->contentTypeGuess(name.empty() ? nullptr : name.c_str(),
                                        reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr);
  out.name = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  out.canRunCode = canRunCode(*gio, out.name.c_str()) || hasRunCodeName(fileName);
  return out;
}

}  // namespace tarnhold::os
