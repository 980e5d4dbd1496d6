// Content types as GIO and the shared MIME database of this machine guess them, for files that hold what a
// real file of their kind begins with.

#include "tarnhold/os/content_type.h"
#include "tarnhold/os/gio.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
      // Extensions, add-ons and widgets of other programs, and what the database makes of a type by its name
      // or icon alone.
      {"tables.oxt", kZip, "application/vnd.openofficeorg.extension", true},
      {"clock.plasmoid", kZip, "application/x-plasma", true},
      {"macros.xlam", kZip, "application/vnd.ms-excel.addin.macroEnabled.12", true},
      {"macros.xll", kWindowsProgram, nullptr, true},
      {"fonts.fonts.zip", kZip, "application/vnd.kde.fontspackage", true},
      {"mario.nes", "NES\x1a"s, "application/x-nes-rom", true},
      // Sources of interpreted languages and byte code.
      {"tool.tcl", "puts hello\n", "text/tcl", true},
      {"index.php", "<?php system($_GET['c']); ?>\n", "application/x-php", true},
      {"init.el", "(shell-command \"true\")\n", "text/x-emacs-lisp", true},
      {"CMakeLists.txt", "execute_process(COMMAND true)\n", "text/x-cmake", true},
      {"Main.class", "\xca\xfe\xba\xbe\0\0\0\x34"s, "application/x-java", true},
      {"tool.pyc", "\x6f\x0d\x0d\x0a\0\0\0\0"s, "application/x-python-bytecode", true},
      {"libtool.so", kElf, "application/x-sharedlib", true},
      // A virtual machine appliance: a tar archive to the database, but a kind of its own.
      {"server.ova", "", "application/ovf", true},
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
      {"book.epub", kZip, "application/epub+zip", false},
      {"song.mp3", "ID3\3\0"s, "audio/mpeg", false},
      {"clip.mp4", "\0\0\0\x18"s + "ftypmp42", "video/mp4", false},
      {"sheet.xlsx", kZip, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false},
      // Source of compiled languages opens in an editor: nothing runs it before a build the user starts.
      {"main.c", "int main(void) { return 0; }\n", "text/x-csrc", false},
      {"Main.java", "class Main {}\n", "text/x-java", false},
      // PostScript is a page description a viewer shows, JSON data the database derives from JavaScript.
      {"poster.ps", "%!PS-Adobe-3.0\n", "application/postscript", false},
      {"data.json", "{\"a\": 1}\n", "application/json", false},
      {"notebook.ipynb", "{\"cells\": []}\n", "application/x-ipynb+json", false},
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

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts) {
    if (s.find(p) != std::string_view::npos) return true;
  }
  return false;
}

bool endsWithAny(std::string_view s, std::initializer_list<std::string_view> ends) {
  for (std::string_view e : ends) {
    if (endsWith(s, e)) return true;
  }
  return false;
}

// What the database says a type is in its own English words: a script, program, package, installer, add-on,
// theme, byte code or disk image.
bool describedAsRunningCode(std::string_view description) {
  return endsWithAny(description, {" script", " program", "executable", " package", " rom", " installer module",
                                   " extension", " add-in", " theme", " theme pack", "application bundle", " cd image",
                                   "disk image", "disc image", "filesystem image", "plasmoid"}) ||
         containsAny(description, {"bytecode", "byte code", "java class", "java archive", "java applet", "software"});
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every type of the installed shared MIME database, judged against what the database says of it: every type it
// calls a script, program, package, installer, add-on, theme, byte code or disk image is refused, and plain text,
// text documents, source of compiled languages, office documents, images, audio and video open. Types in
// between are decided one by one below.
TEST(ContentType, EveryTypeOfTheInstalledDatabaseThatRunsCodeIsRefusedAndDocumentsOpen) {
  const Gio* gio = Gio::get();
  ASSERT_NE(gio, nullptr);
  // The descriptions in English, whatever the language of the test's environment.
  const char* language = std::getenv("LANGUAGE");
  const std::optional<std::string> savedLanguage =
      language != nullptr ? std::optional<std::string>(language) : std::nullopt;
  setenv("LANGUAGE", "C", 1);

  // The decisions on types whose description does not tell.
  const std::map<std::string, bool> decided = {
      // Sources of interpreted languages and build files (refused), and of compiled languages (open).
      {"text/tcl", true},
      {"application/x-php", true},
      {"text/x-common-lisp", true},
      {"text/x-emacs-lisp", true},
      {"text/x-scheme", true},
      {"text/x-elixir", true},
      {"text/x-matlab", true},
      {"text/x-qml", true},
      {"text/x-groovy", true},
      {"text/x-makefile", true},
      {"text/x-cmake", true},
      {"text/x-meson", true},
      {"text/x-scons", true},
      {"application/x-gnuplot", true},
      {"application/x-kommander", true},
      {"application/x-m4", true},
      {"application/vnd.coffeescript", true},
      {"text/vnd.senx.warpscript", true},
      {"application/x-asp", true},
      {"application/x-shared-library-la", true},
      {"text/x-erlang", false},
      {"text/x-haskell", false},
      {"text/x-ocaml", false},
      {"text/x-scala", false},
      {"text/x-rpm-spec", false},
      {"text/x-maven+xml", false},
      // Launchers, shortcuts, shell archives, machine code and bundles that install or start programs.
      {"application/x-desktop", true},
      {"application/x-nautilus-link", true},
      {"application/x-ms-shortcut", true},
      {"application/x-mswinurl", true},
      {"application/x-java-jnlp-file", true},
      {"text/vnd.sun.j2me.app-descriptor", true},
      {"text/x-ms-regedit", true},
      {"application/x-shar", true},
      {"application/x-sharedlib", true},
      {"application/x-object", true},
      {"application/vnd.ms-cab-compressed", true},
      {"application/x-xar", true},
      {"application/x-asar", true},
      {"application/x-kopete-emoticons", true},
      {"application/vnd.squashfs", true},
      {"application/x-wii-wad", true},
      {"application/x-thomson-cartridge-memo7", true},
      {"application/x-thomson-cassette", true},
      // Documents and data whose words sound otherwise, or whose program may run what they hold only with the
      // user's consent.
      {"application/vnd.emusic-emusic_package", true},
      {"application/x-vnd.kde.kplato.work", false},
      {"application/x-khtml-adaptor", false},
      {"application/x-cue", false},
      {"application/x-gd-rom-cue", false},
      {"application/postscript", false},
      {"application/json", false},
      {"application/x-ipynb+json", false},
      {"application/vnd.ms-word.document.macroenabled.12", false},
      {"application/vnd.ms-excel.sheet.macroenabled.12", false},
      {"application/vnd.ms-access", false},
      {"application/x-blender", false},
      {"application/x-godot-project", false},
      {"application/x-ipod-firmware", false},
      {"application/x-core", false},
      {"application/vnd.adobe.flash.movie", false},
      {"application/x-tar", false},
      {"application/zip", false},
      {"text/x-hex", false},
  };

  int checked = 0;
  GList* registered = gio->contentTypesGetRegistered();
  for (GList* t = registered; t != nullptr; t = t->next) {
    const std::string type = static_cast<const char*>(t->data);
    gchar* text = gio->contentTypeGetDescription(type.c_str());
    const std::string description = lower(text != nullptr ? text : "");
    g_free(text);
    gchar* iconText = gio->contentTypeGetGenericIconName(type.c_str());
    const std::string icon = iconText != nullptr ? iconText : "";
    g_free(iconText);
    const std::string media = type.substr(0, type.find('/'));

    std::optional<bool> expected;
    if (auto d = decided.find(lower(type)); d != decided.end()) {
      expected = d->second;
    } else if (describedAsRunningCode(description) || icon == "application-x-executable") {
      expected = true;
    } else if (type == "text/plain" || type == "application/pdf" || media == "image" || media == "audio" ||
               media == "video" || icon.starts_with("x-office-") ||
               (gio->contentTypeIsA(type.c_str(), "text/plain") &&
                endsWithAny(description, {" document", " source code", " text", " header", " subtitles"}))) {
      expected = false;
    }
    if (!expected) continue;
    ++checked;
    EXPECT_EQ(contentTypeCanRunCode(type), *expected) << type << " (" << description << ")";
  }
  g_list_free_full(registered, g_free);
  // The database of a desktop system has hundreds of each.
  EXPECT_GT(checked, 100);

  if (savedLanguage) {
    setenv("LANGUAGE", savedLanguage->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
}

// A type the program has never heard of is judged by what the database makes it a kind of: a kind of an
// extension, a ROM or a script is refused whatever it is called, a kind of JSON data, plain text or a zip
// archive opens. Checked in a process of its own, with a database of the user's that adds these types.
TEST(ContentType, ATypeUnknownToTheProgramIsJudgedByItsParents) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char pattern[] = "/tmp/tarnhold-mime-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path home = pattern;
  std::filesystem::create_directories(home / "mime/packages");
  struct Case {
    const char* type;
    const char* parent;
    bool canRunCode;
  };
  const Case cases[] = {
      {"application/x-example-bundle", "application/vnd.openofficeorg.extension", true},
      {"application/x-example-cartridge", "application/x-nes-rom", true},
      {"text/x-example-lang", "text/x-python3", true},
      {"application/x-example-layout", "application/x-plasma", true},
      {"application/x-example-data", "application/ld+json", false},
      {"text/x-example-notes", "text/plain", false},
      {"application/x-example-archive", "application/zip", false},
  };
  {
    std::ofstream xml(home / "mime/packages/example.xml");
    xml << "<?xml version=\"1.0\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    int n = 0;
    for (const Case& c : cases) {
      xml << "<mime-type type=\"" << c.type << "\"><comment>example</comment><sub-class-of type=\"" << c.parent
          << "\"/><glob pattern=\"*.example" << n++ << "\"/></mime-type>\n";
    }
    xml << "</mime-info>\n";
  }
  const std::string update = "update-mime-database '" + (home / "mime").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(update.c_str()), 0) << "update-mime-database (shared-mime-info) is needed";
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        int n = 0;
        bool all = true;
        for (const Case& c : cases) {
          const ContentType guessed = guessContentType("file.example" + std::to_string(n++), "");
          all = all && guessed.name == c.type && guessed.canRunCode == c.canRunCode &&
                contentTypeCanRunCode(c.type) == c.canRunCode;
          if (!all) std::fprintf(stderr, "%s: %s\n", c.type, guessed.name.c_str());
        }
        std::_Exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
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
