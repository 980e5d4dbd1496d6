#include "tarnhold/os/content_type.h"

#include "tarnhold/os/gio.h"

#include <cctype>

namespace tarnhold::os {

namespace {

// Types that run code when opened but that GIO does not call executable (a type that is one of these, or a
// kind of one, counts): a desktop launcher is plain text to it, Windows programs and scripts and Java
// archives are no kind of Unix executable, and what opens a software package or a disk image installs
// software or mounts a disk.
constexpr const char* kAlsoRunCode[] = {
    // Launchers and Java.
    "application/x-desktop",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    // Windows programs, installers, scripts and shortcuts.
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-mswinurl",
    "application/vnd.ms-cab-compressed",
    "text/vbscript",
    "text/x-ms-regedit",
    // Software packages and installers.
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-source-rpm",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.snap",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/vnd.android.package-archive",
    "application/x-xar",
    "application/x-xpinstall",
    "application/vnd.symbian.install",
    // Disk images.
    "application/x-cd-image",
    "application/x-compressed-iso",
    "application/x-discjuggler-cd-image",
    "application/x-raw-disk-image",
    "application/x-raw-disk-image-xz-compressed",
    "application/x-raw-floppy-disk-image",
    "application/x-apple-diskimage",
    "application/x-ms-wim",
    "application/x-qemu-disk",
    "application/x-qed-disk",
    "application/x-vhd-disk",
    "application/x-vhdx-disk",
    "application/x-vmdk-disk",
    "application/x-vdi-disk",
};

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
    ".ipk", ".opk", ".click", ".ymp", ".run", ".pkg", ".mpkg", ".xpi",
    // Disk images.
    ".iso", ".img", ".dmg", ".sparseimage", ".sparsebundle", ".toast", ".nrg", ".mdf", ".cdi", ".udf", ".vhd",
    ".vhdx", ".vmdk", ".vdi", ".qcow", ".qcow2", ".qed", ".hdd", ".wim", ".swm", ".esd",
};
// clang-format on

bool isA(const Gio& gio, const char* type, const char* super) {
  return gio.contentTypeIsA(type, super) != FALSE;
}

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
  out.canRunCode = out.canRunCode || hasRunCodeName(fileName);
  return out;
}

}  // namespace tarnhold::os
