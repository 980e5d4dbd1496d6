// Content types as GIO and the shared MIME database of this machine guess them, for files that hold what a
// real file of their kind begins with.

#include "tarnhold/os/content_type.h"
#include "tarnhold/os/gio.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnhold::os {
namespace {

using namespace std::string_literals;

const std::string kWindowsProgram = "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0"s;
const std::string kElf = "\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\2\0\x3e\0"s;
const std::string kZip = "PK\3\4\x14\0\x08\0"s;
const std::string kZeros(64, '\0');

TEST(ContentType, ProgramsScriptsLaunchersPackagesAndDiskImagesCanRunCodeDocumentsCannot) {
  struct Case {
    const char* fileName;
    std::string head;
    const char* type;  // nullptr: whatever the database says
    bool canRunCode;
  };
  const Case cases[] = {
      // Windows programs, by name and by content alone.
      {"invoice.exe", kWindowsProgram, "application/x-ms-dos-executable", true},
      {"invoice", kWindowsProgram, "application/x-ms-dos-executable", true},
      {"invoice.exe", "", "application/x-ms-dos-executable", true},
      {"setup.msi", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"s, "application/x-msi", true},
      {"shortcut.lnk", "L\0\0\0"s, nullptr, true},
      // Programs and scripts of this system.
      {"tool", kElf, "application/x-executable", true},
      {"tool.bin", kElf, nullptr, true},
      {"Editor.AppImage", kElf, "application/vnd.appimage", true},
      {"build.sh", "#!/bin/sh\necho\n", "application/x-shellscript", true},
      {"build", "#!/bin/sh\necho\n", "application/x-shellscript", true},
      {"tidy.py", "#!/usr/bin/python3\n", nullptr, true},
      {"tidy.pl", "#!/usr/bin/perl\n", "application/x-perl", true},
      // Launchers and Java.
      {"editor.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", "application/x-desktop", true},
      {"tool.jar", kZip, "application/x-java-archive", true},
      {"start.jnlp", "<?xml version=\"1.0\"?><jnlp>", "application/x-java-jnlp-file", true},
      // Windows scripts, installers and shortcuts: some are unknown to the database, some are text to it.
      {"setup.bat", "@echo off\r\nformat c:\r\n", nullptr, true},
      {"SETUP.CMD", "@echo off\r\n", nullptr, true},
      {"update.hta", "<html><script>new ActiveXObject('WScript.Shell')</script></html>", nullptr, true},
      {"run.vbs", "CreateObject(\"WScript.Shell\").Run \"calc\"\n", "text/vbscript", true},
      {"run.ps1", "Start-Process calc\n", nullptr, true},
      {"tweak.reg", "Windows Registry Editor Version 5.00\r\n", "text/x-ms-regedit", true},
      {"saver.scr", kWindowsProgram, "application/x-ms-dos-executable", true},
      {"saver.scr", "", nullptr, true},
      {"link.url", "[InternetShortcut]\nURL=file:///c:/x.exe\n", "application/x-mswinurl", true},
      {"drivers.cab", "MSCF\0\0\0\0"s, "application/vnd.ms-cab-compressed", true},
      // Software packages of every Linux packaging format, and installers.
      {"tool.deb", "!<arch>\ndebian-binary   "s, "application/vnd.debian.binary-package", true},
      {"tool.rpm", "\xed\xab\xee\xdb\3\0\0\0"s, "application/x-rpm", true},
      {"tool.src.rpm", "\xed\xab\xee\xdb\3\0\0\1"s, "application/x-source-rpm", true},
      {"org.example.App.flatpakref", "[Flatpak Ref]\nName=org.example.App\n", "application/vnd.flatpak.ref", true},
      {"example.flatpakrepo", "[Flatpak Repo]\nUrl=https://example.org/repo\n", "application/vnd.flatpak.repo", true},
      {"app.flatpak", "xdg-app\0\1"s, "application/vnd.flatpak", true},
      {"tool.snap", "hsqs"s, "application/vnd.snap", true},
      {"Tool.appimage", kElf, "application/vnd.appimage", true},
      {"tool.apk", kZip, "application/vnd.android.package-archive", true},
      {"tool-1.0-1-x86_64.pkg.tar.zst", "\x28\xb5\x2f\xfd"s, nullptr, true},
      {"Installer.pkg", "xar!\0\x1c"s, "application/x-xar", true},
      {"install.run", "#!/bin/sh\n", nullptr, true},
      {"addon.xpi", kZip, "application/x-xpinstall", true},
      // Disk images, and kinds of them.
      {"ubuntu.iso", kZeros, "application/x-cd-image", true},
      {"disk.img", kZeros, "application/x-raw-disk-image", true},
      {"App.dmg", kZeros, "application/x-apple-diskimage", true},
      {"vm.qcow2", "QFI\xfb"s, "application/x-qemu-disk", true},
      {"vm.vmdk", "KDMV"s, "application/x-vmdk-disk", true},
      {"vm.vhd", "conectix", nullptr, true},
      {"install.wim", "MSWIM\0\0\0"s, "application/x-ms-wim", true},
      // Documents open in their own applications.
      {"plan.pdf", "%PDF-1.4\n", "application/pdf", false},
      {"photo.png", "\x89PNG\r\n\x1a\n"s, "image/png", false},
      {"notes.txt", "milk, bread\n", "text/plain", false},
      {"page.html", "<html></html>", "text/html", false},
      {"table.csv", "a,b\n1,2\n", "text/csv", false},
      {"readme.md", "# Notes\n", "text/markdown", false},
      {"letter.odt", kZip, "application/vnd.oasis.opendocument.text", false},
      {"archive.zip", kZip, "application/zip", false},
      // The name wins over the content, as it does for the opener: this opens in a PDF viewer.
      {"invoice.pdf", kWindowsProgram, "application/pdf", false},
      // A launcher's text under a text file's name opens in a text editor.
      {"launcher.txt", "[Desktop Entry]\nType=Application\nExec=sh\n", "text/plain", false},
      // Only the end of a name counts.
      {"setup.bat.txt", "@echo off\r\n", "text/plain", false},
      {"iso-notes.md", "# Notes\n", "text/markdown", false},
      {"debian.tar.gz", "\x1f\x8b\x08\0"s, "application/x-compressed-tar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    const ContentType guessed = guessContentType(c.fileName, c.head);
    if (c.type != nullptr) {
      EXPECT_EQ(guessed.name, c.type);
    }
    EXPECT_EQ(guessed.canRunCode, c.canRunCode) << guessed.name;
  }
}

// GIO is no library of the program: it is opened by the first call that needs it, never at start. Checked in a
// process of its own, where nothing has opened it yet.
TEST(Gio, IsOpenedByItsFirstUseOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool before = Gio::isLoaded();
        const ContentType type = guessContentType("report.pdf", "%PDF-1.7");
        std::_Exit(!before && Gio::isLoaded() && type.name == "application/pdf" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnhold::os
