#include "tarnhold/os/content_type.h"

#include "tarnhold/os/gio.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnhold::os {

namespace {

// What opening a file could run or install is decided by what its type is in the shared MIME database, so that
// a type the database knows is judged by what the database says of it: the types it is a kind of (sub-class-of,
// through every level and alias), the families its name belongs to, and the generic icon the database gives it.
// A type is refused when it, or a type it is a kind of, is one of the kinds below or says of itself that it is
// one. The names the kinds' files go by count too, for a database that does not know the type (an older one) or
// takes such a file for something else.

// A kind of file whose opening runs code: its type as the shared MIME database names it (none for kinds it has no
// type for), and the names its files go by, as the database's glob patterns (lower case, separated by spaces).
struct Kind {
  std::string_view type;
  std::string_view names;
};

// Programs and libraries of machine code, of this system and of Windows. The database derives its scripts (shell,
// Perl, Python, Ruby, Lua, JavaScript) from "application/x-executable".
constexpr Kind kPrograms[] = {
    {"application/x-executable", ""},
    {"application/x-sharedlib", ""},
    {"application/x-object", ""},
    {"application/x-msdownload", "*.exe *.com *.pif *.scr *.cpl *.dll"},
};

// Scripts and the source of interpreted languages, where the database keeps them as mere text or as a document
// (Gnuplot). A shell archive is a shell script that writes the files it holds. Windows scripts are unknown to the
// database or text to it.
constexpr Kind kScripts[] = {
    {"text/tcl", ""},
    {"application/x-php", ""},
    {"text/x-common-lisp", ""},
    {"text/x-emacs-lisp", ""},
    {"text/x-scheme", ""},
    {"text/x-elixir", ""},
    {"text/x-matlab", ""},
    {"text/x-qml", ""},
    {"text/x-dcl", ""},
    {"application/x-kommander", ""},
    {"application/x-gnuplot", ""},
    {"application/x-shar", ""},
    {"",
     "*.bat *.cmd *.hta *.vbs *.vbe *.js *.jse *.wsf *.wsh *.ws *.wsc *.sct *.ps1 *.psm1 *.psd1 *.ps1xml *.psc1 "
     "*.msh *.pyw"},
};

// Byte code: Java's, and Flash movies, whose player runs the ActionScript byte code they hold as it plays them.
constexpr Kind kByteCode[] = {
    {"application/x-java", ""},
    {"application/x-class-file", ""},
    {"application/x-java-applet", ""},
    {"application/vnd.adobe.flash.movie", "*.swf"},
};

// Build descriptions, which are programs of their build tool: a development environment registered for one loads
// the project, and with it runs the build's configuration (a CMake or Meson run, a Gradle or Maven import with its
// plugins); an RPM spec runs the shell commands of its macros as it is read.
constexpr Kind kBuildDescriptions[] = {
    {"text/x-makefile", "makefile gnumakefile *.mk *.mak"},
    {"text/x-cmake", "cmakelists.txt *.cmake"},
    {"text/x-meson", "meson.build meson_options.txt meson.options"},
    {"text/x-scons", "sconstruct sconscript"},
    {"text/x-gradle", "*.gradle *.gradle.kts"},
    {"text/x-maven+xml", "pom.xml"},
    {"text/x-rpm-spec", "*.spec"},
    {"", "build.ninja *.ninja build.xml pkgbuild *.ebuild *.eclass"},
};

// Files whose program runs the code they hold or belong with as it opens them, without asking: a game engine's
// project, scenes and resources (its editor opens the project and runs the project's tool scripts and editor
// plugins; a scene handed to the engine runs as the game), and WinHelp files, whose macros can start programs.
constexpr Kind kRunAsTheyOpen[] = {
    {"application/x-godot-project", "project.godot"},
    {"application/x-godot-scene", "*.tscn *.scn *.escn"},
    {"application/x-godot-resource", "*.tres"},
    {"application/x-gdscript", "*.gd"},
    {"application/winhlp", ""},
};

// Launchers: a desktop launcher and its older kinds are plain text to the database; Windows shortcuts and Java's
// descriptors (JNLP, and JAD for phones) start or install the program they name.
constexpr Kind kLaunchers[] = {
    {"application/x-desktop", ""},
    {"application/x-nautilus-link", ""},
    {"application/x-ms-shortcut", "*.lnk"},
    {"application/x-mswinurl", "*.url"},
    {"application/x-java-jnlp-file", ""},
    {"text/vnd.sun.j2me.app-descriptor", ""},
    {"", "*.scf"},
};

// Windows installers and changes to the system.
constexpr Kind kWindowsInstallers[] = {
    {"application/x-msi", "*.msi *.msp *.mst"},
    {"application/vnd.ms-cab-compressed", ""},
    {"text/x-ms-regedit", "*.reg"},
    {"", "*.msix *.msixbundle *.appx *.appxbundle *.appinstaller *.application *.gadget *.inf"},
};

// Software packages, and installable bundles of programs, add-ons and widgets; Excel's add-ins are spreadsheets to
// the database, the others unknown zip or binary files.
constexpr Kind kPackages[] = {
    {"application/x-java-archive", ""},
    {"application/x-java-pack200", ""},
    {"application/x-rpm", "*.rpm *.srpm"},
    {"application/vnd.flatpak", "*.flatpak"},
    {"application/vnd.flatpak.ref", "*.flatpakref"},
    {"application/vnd.flatpak.repo", "*.flatpakrepo"},
    {"application/vnd.snap", "*.snap"},
    {"application/vnd.appimage", "*.appimage"},
    {"application/x-xar", ""},
    {"application/x-slp", ""},
    {"x-epoc/x-sisx-app", ""},
    {"application/x-asar", ""},
    {"application/x-plasma", ""},
    {"application/x-superkaramba", ""},
    {"application/x-kns", ""},
    {"application/x-kopete-emoticons", ""},
    {"x-content/ostree-repository", ""},
    {"",
     "*.deb *.udeb *.ddeb *.apk *.pkg.tar *.pkg.tar.gz *.pkg.tar.xz *.pkg.tar.zst *.xbps *.eopkg *.pisi *.tazpkg "
     "*.pet *.ipk *.opk *.click *.ymp *.run *.pkg *.mpkg *.gem *.whl *.egg *.pyz *.nupkg"},
    {"", "*.xpi *.crx *.vsix *.kwinscript *.vbox-extpack *.xla *.xll"},
};

// Disk, file system and virtual machine images: what opens them mounts or boots them. A virtual disk ".vhd" is
// source code to the database.
constexpr Kind kImages[] = {
    {"application/vnd.squashfs", ""},
    {"application/x-ms-wim", "*.wim *.swm *.esd"},
    {"application/ovf", "*.ova *.ovf"},
    {"",
     "*.iso *.img *.dmg *.sparseimage *.sparsebundle *.toast *.nrg *.mdf *.cdi *.udf *.vhd *.vhdx *.vmdk *.vdi "
     "*.qcow *.qcow2 *.qed *.hdd"},
};

constexpr std::span<const Kind> kKinds[] = {kPrograms,          kScripts,       kByteCode,
                                            kBuildDescriptions, kRunAsTheyOpen, kLaunchers,
                                            kWindowsInstallers, kPackages,      kImages};

// Types that carry code, or that the database derives from a kind that runs code, and open all the same: what
// they carry runs only when the user says so. A type that is one of these, or a kind of one, takes nothing from
// the kinds it is a kind of through it, nor from the script icon; what its own name says of it still counts (an
// office add-in is refused). Glob patterns over type names, lower case.
constexpr std::string_view kOpenThoughTheyCarryCode[] = {
    // Data, though the database derives it from JavaScript and gives it and its kinds the script icon.
    "application/json",
    // A notebook's cells run when the user runs them.
    "application/x-ipynb+json",
    // Office documents with macros, and Access databases: the office suite asks before it runs their macros.
    "application/vnd.ms-*.macroenabled.*",
    "application/vnd.ms-access",
    // Blender asks before it runs the Python scripts a file holds.
    "application/x-blender",
    // Compiled help: the help viewer asks before it runs what a file carries.
    "application/vnd.ms-htmlhelp",
};

bool contains(std::string_view s, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return s.find(p) != s.npos; });
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether `pattern`, one of the database's glob patterns, matches `name` (lower case) as a whole.
bool matches(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// The space-separated patterns of `list`.
std::vector<std::string> patterns(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (space != 0) out.emplace_back(list.substr(0, space));
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return out;
}

// The families of type names (lower case) the same kinds belong to. Scripts of every media type: "text/vbscript",
// "application/x-shellscript", but not PostScript, a page description a viewer shows, and its compressed forms.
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

bool isException(const std::string& type) {
  return std::any_of(std::begin(kOpenThoughTheyCarryCode), std::end(kOpenThoughTheyCarryCode),
                     [&](std::string_view pattern) { return matches(std::string(pattern), type); });
}

// The shared MIME database as its folders hold it now: what each type is a kind of, the aliases and the generic
// icons, read from the files the database keeps beside its cache. GIO reads the same folders, the user's first.
class Database {
 public:
  explicit Database(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      forEachLine(folder + "/subclasses", [this](std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
          parents_[lowerASCII(line.substr(0, space))].push_back(lowerASCII(line.substr(space + 1)));
        }
      });
      // The first folder's alias and icon win, as they do for GIO.
      forEachLine(folder + "/aliases", [this](std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
          aliases_.emplace(lowerASCII(line.substr(0, space)), lowerASCII(line.substr(space + 1)));
        }
      });
      forEachLine(folder + "/generic-icons", [this](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) icons_.emplace(lowerASCII(line.substr(0, colon)), line.substr(colon + 1));
      });
    }
    for (const std::span<const Kind>& family : kKinds) {
      for (const Kind& kind : family) {
        if (!kind.type.empty()) kinds_.insert(unalias(kind.type));
      }
    }
  }

  bool canRunCode(std::string_view type) const {
    std::unordered_map<std::string, bool> judged;
    return judge(unalias(type), judged);
  }

 private:
  template <class F>
  static void forEachLine(const std::string& path, F f) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) f(line);
  }

  std::string unalias(std::string_view type) const {
    std::string out = lowerASCII(type);
    if (auto it = aliases_.find(out); it != aliases_.end()) out = it->second;
    return out;
  }

  std::string_view icon(const std::string& type) const {
    auto it = icons_.find(type);
    return it != icons_.end() ? std::string_view(it->second) : std::string_view();
  }

  const std::vector<std::string>& parents(const std::string& type) const {
    static const std::vector<std::string> none;
    auto it = parents_.find(type);
    return it != parents_.end() ? it->second : none;
  }

  // Whether the type says of itself that it is a program, a package or another of the kinds, by being one, by its
  // name or by its icon (the database's own word that a type is a program, ROMs and disc images of game consoles
  // included). Never excused: an add-in of an office suite is one whatever it derives from.
  bool saysItIsAProgram(const std::string& type) const {
    if (kinds_.count(type) != 0) return true;
    const std::size_t slash = type.find('/');
    const std::string_view name(type);
    if (slash != std::string::npos && programName(name.substr(0, slash), name.substr(slash + 1))) return true;
    return icon(type) == "application-x-executable";
  }

  bool saysItIsAScript(const std::string& type) const {
    const std::size_t slash = type.find('/');
    return icon(type) == "text-x-script" ||
           (slash != std::string::npos && scriptName(std::string_view(type).substr(slash + 1)));
  }

  bool isKindOfException(const std::string& type, std::unordered_set<std::string>& seen) const {
    if (!seen.insert(type).second) return false;
    if (isException(type)) return true;
    return std::any_of(parents(type).begin(), parents(type).end(),
                       [&](const std::string& parent) { return isKindOfException(unalias(parent), seen); });
  }

  // `judged` holds the verdicts given so far, and false for a type being judged, so that a database whose types
  // derive from each other in a circle is judged all the same.
  bool judge(const std::string& type, std::unordered_map<std::string, bool>& judged) const {
    if (auto it = judged.find(type); it != judged.end()) return it->second;
    judged[type] = false;
    bool verdict = saysItIsAProgram(type);
    if (!verdict && !isException(type)) {
      std::unordered_set<std::string> seen;
      verdict = (saysItIsAScript(type) && !isKindOfException(type, seen)) ||
                std::any_of(parents(type).begin(), parents(type).end(), [&](const std::string& parent) {
                  const std::string kind = unalias(parent);
                  return !isException(kind) && judge(kind, judged);
                });
    }
    judged[type] = verdict;
    return verdict;
  }

  std::unordered_map<std::string, std::vector<std::string>> parents_;
  std::unordered_map<std::string, std::string> aliases_;
  std::unordered_map<std::string, std::string> icons_;
  std::unordered_set<std::string> kinds_;
};

// GIO's folders of the shared MIME database when nothing sets them otherwise: the user's, then the system's.
std::vector<std::string> databaseFolders() {
  std::vector<std::string> out{std::string(g_get_user_data_dir()) + "/mime"};
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    out.push_back(std::string(*dir) + "/mime");
  }
  return out;
}

// What the database's files are now. update-mime-database writes each of them anew, so a new one differs in its
// inode, time or size from the one it replaces.
std::string stampOf(const std::vector<std::string>& folders) {
  std::string out;
  for (const std::string& folder : folders) {
    for (const char* file : {"/subclasses", "/aliases", "/generic-icons"}) {
      struct stat st {};
      if (::stat((folder + file).c_str(), &st) != 0) {
        out += "-;";
        continue;
      }
      out += std::to_string(st.st_dev) + ',' + std::to_string(st.st_ino) + ',' + std::to_string(st.st_size) + ',' +
             std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ';';
    }
  }
  return out;
}

// The database as it is now: read again whenever its files have changed since it was last read, as GIO reads it
// again itself, so that a type installed while the program runs is judged by what it is.
std::shared_ptr<const Database> currentDatabase() {
  static std::mutex mutex;
  static std::shared_ptr<const Database> database;
  static std::string readStamp;
  const std::vector<std::string> folders = databaseFolders();
  const std::string stamp = stampOf(folders);
  const std::lock_guard lock(mutex);
  if (database == nullptr || stamp != readStamp) {
    database = std::make_shared<const Database>(folders);
    readStamp = stamp;
  }
  return database;
}

bool hasRunCodeName(std::string_view fileName) {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const std::span<const Kind>& family : kKinds) {
      for (const Kind& kind : family) {
        for (std::string& pattern : patterns(kind.names)) out.push_back(std::move(pattern));
      }
    }
    return out;
  }();
  const std::string name = lowerASCII(fileName);
  return std::any_of(all.begin(), all.end(), [&](const std::string& pattern) { return matches(pattern, name); });
}

}  // namespace

bool contentTypeCanRunCode(const std::string& type) {
  return Gio::get() == nullptr || currentDatabase()->canRunCode(type);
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
  const std::string name(fileName);
  gchar* guessed = gio->contentTypeGuess(name.empty() ? nullptr : name.c_str(),
                                         reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr);
  out.name = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  out.canRunCode = currentDatabase()->canRunCode(out.name) || hasRunCodeName(fileName);
  return out;
}

}  // namespace tarnhold::os
