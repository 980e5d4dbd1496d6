// Content types as GIO and the shared MIME database of this machine guess them, for files that hold what a
// real file of their kind begins with.

#include "tarnhold/os/content_type.h"
#include "tarnhold/os/gio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
      // Documents that carry code their program runs only when the user allows it: macros, Blender's scripts,
      // what compiled help holds.
      {"report.docm", kZip, "application/vnd.ms-word.document.macroEnabled.12", false},
      {"budget.xlsm", kZip, "application/vnd.ms-excel.sheet.macroEnabled.12", false},
      {"scene.blend", "BLENDER-v300", "application/x-blender", false},
      {"manual.chm", "ITSF\3\0\0\0"s, "application/vnd.ms-htmlhelp", false},
      // WinHelp runs a file's macros as it opens it, and they can start programs.
      {"manual.hlp", "?_\3\0"s, "application/winhlp", true},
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

// What a type is, in the words of its description in the database (English, lower case), and what opening a file
// of it does: the first entry whose words the description holds decides. Words are whole words of the
// description; a leading "*" stands for the start of a word ("*script": "JavaScript", "shell script").
enum class Opening { runsCode, opens, undecided };

struct Words {
  std::string_view words;
  Opening opening;
  std::string_view why = {};  // for undecided words
};

constexpr Words kDescriptions[] = {
    // Words that would otherwise be taken for what they are not.
    {"shader", Opening::opens},         // source for the graphics card
    {"postscript", Opening::opens},     // a page description
    {"cuesheet", Opening::opens},       // a CD image's table of tracks, text
    {"work package", Opening::opens},   // a project plan's share of work
    {"crash", Opening::opens},          // a program's crash data
    {"certificate", Opening::opens},    // certificates and their bundles
    {"kexi shortcut", Opening::opens},  // a database connection
    {"extension adaptor", Opening::undecided, "the description of an adaptor, not of what it adapts"},
    {"java archive", Opening::runsCode},
    {"shell archive", Opening::runsCode},
    {"electron archive", Opening::runsCode},
    {"emoticons archive", Opening::runsCode},  // installs a theme
    {"cabinet archive", Opening::runsCode},    // Windows installers
    {"xar archive", Opening::runsCode},        // installer packages
    // Build descriptions, a game engine's project files, Flash movies and WinHelp files run as they open.
    {"makefile", Opening::runsCode},
    {"cmake", Opening::runsCode},
    {"meson", Opening::runsCode},
    {"scons", Opening::runsCode},
    {"gradle", Opening::runsCode},
    {"maven", Opening::runsCode},
    {"rpm spec", Opening::runsCode},
    {"godot engine", Opening::runsCode},
    {"shockwave flash", Opening::runsCode},
    {"winhelp", Opening::runsCode},
    {"flatpak", Opening::runsCode},
    {"project management", Opening::opens},
    {"project", Opening::undecided, "a project, whose opening runs what its program makes of it"},
    // Launchers.
    {"desktop entry", Opening::runsCode},
    {"windows link", Opening::runsCode},
    {"internet shortcut", Opening::runsCode},
    {"nautilus link", Opening::runsCode},
    {"registry", Opening::runsCode},
    {"jnlp", Opening::runsCode},
    {"jad", Opening::runsCode},
    // Programs, scripts, byte code, packages, add-ons, themes and images.
    {"*script", Opening::runsCode},
    {"program", Opening::runsCode},
    {"executable", Opening::runsCode},
    {"bytecode", Opening::runsCode},
    {"byte code", Opening::runsCode},
    {"java class", Opening::runsCode},
    {"java applet", Opening::runsCode},
    {"shared library", Opening::runsCode},
    {"object code", Opening::runsCode},
    {"package", Opening::runsCode},
    {"installer", Opening::runsCode},
    {"extension", Opening::runsCode},
    {"add-in", Opening::runsCode},
    {"plasmoid", Opening::runsCode},
    {"theme", Opening::runsCode},
    {"rom", Opening::runsCode},
    {"cartridge", Opening::runsCode},
    {"cassette", Opening::runsCode},
    {"disk image", Opening::runsCode},
    {"disc image", Opening::runsCode},
    {"cd image", Opening::runsCode},
    {"filesystem image", Opening::runsCode},
    {"bundle", Opening::runsCode},
    {"software", Opening::runsCode},
    {"pack200", Opening::runsCode},
    // Interpreted languages, whose source is a program.
    {"tcl", Opening::runsCode},
    {"php", Opening::runsCode},
    {"lisp", Opening::runsCode},
    {"scheme source code", Opening::runsCode},
    {"elixir", Opening::runsCode},
    {"groovy", Opening::runsCode},
    {"qt markup language", Opening::runsCode},
    {"matlab", Opening::runsCode},
    {"m4 macro", Opening::runsCode},
    {"asp page", Opening::runsCode},
    {"kommander", Opening::runsCode},
    {"gnuplot", Opening::runsCode},
    // Source of compiled languages, documents and data.
    {"source code", Opening::opens},
    {"header", Opening::opens},
    {"document", Opening::opens},
    {"spreadsheet", Opening::opens},
    {"presentation", Opening::opens},
    {"slide", Opening::opens},
    {"show", Opening::opens},
    {"drawing", Opening::opens},
    {"stencil", Opening::opens},
    {"shape", Opening::opens},
    {"image", Opening::opens},
    {"photos", Opening::opens},
    {"audio", Opening::opens},
    {"ringtone", Opening::opens},
    {"music sheet", Opening::opens},
    {"video", Opening::opens},
    {"stream", Opening::opens},
    {"font", Opening::opens},
    {"text", Opening::opens},
    {"subtitles", Opening::opens},
    {"playlist", Opening::opens},
    {"archive", Opening::opens},
    {"template", Opening::opens},
    {"database", Opening::opens},
    {"key", Opening::opens},
    {"keys", Opening::opens},
    {"keystore", Opening::opens},
    {"signature", Opening::opens},
    {"certification", Opening::opens},
    {"book", Opening::opens},
    {"message", Opening::opens},
    {"mailbox", Opening::opens},
    {"email", Opening::opens},
    {"contact", Opening::opens},
    {"calendar", Opening::opens},
    {"business card", Opening::opens},
    {"feed", Opening::opens},
    {"summary", Opening::opens},
    {"bookmarks", Opening::opens},
    {"chart", Opening::opens},
    {"flowchart", Opening::opens},
    {"formula", Opening::opens},
    {"figure", Opening::opens},
    {"diagram", Opening::opens},
    {"graph", Opening::opens},
    {"model", Opening::opens},
    {"scene", Opening::opens},
    {"animation", Opening::opens},
    {"page", Opening::opens},
    {"stylesheet", Opening::opens},
    {"schema", Opening::opens},
    {"query", Opening::opens},
    {"patch", Opening::opens},
    {"differences", Opening::opens},
    {"translation", Opening::opens},
    {"catalog", Opening::opens},
    {"vocabulary", Opening::opens},
    {"notation", Opening::opens},
    {"report", Opening::opens},
    {"log", Opening::opens},
    {"instructions", Opening::opens},
    {"license terms", Opening::opens},
    {"credits", Opening::opens},
    {"configuration", Opening::opens},
    {"settings", Opening::opens},
    {"profile", Opening::opens},
    {"wallet", Opening::opens},
    {"saved game", Opening::opens},
    {"data", Opening::opens},
    {"list", Opening::opens},
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether `description` holds `words` as whole words; "*" at their start stands for the start of a word.
bool holds(std::string_view description, std::string_view words) {
  const bool wordEnd = words.starts_with('*');
  if (wordEnd) words.remove_prefix(1);
  for (std::size_t at = description.find(words); at != std::string_view::npos; at = description.find(words, at + 1)) {
    const std::size_t end = at + words.size();
    const bool starts = wordEnd || at == 0 || !isWordCharacter(description[at - 1]);
    if (starts && (end == description.size() || !isWordCharacter(description[end]))) return true;
  }
  return false;
}

struct Judgement {
  Opening opening = Opening::undecided;
  std::string why;
};

// What a type's description says of it, and else what its media type is.
Judgement judgeByDescription(const std::string& type, const std::string& description) {
  for (const Words& entry : kDescriptions) {
    if (holds(description, entry.words)) return {entry.opening, std::string(entry.why)};
  }
  const std::string media = type.substr(0, type.find('/'));
  for (const char* document : {"image", "audio", "video", "font", "model", "inode", "message", "multipart"}) {
    if (media == document) return {Opening::opens, ""};
  }
  return {Opening::undecided, "no word of its description tells"};
}

// Every type of the installed shared MIME database, judged by the words of its description: what it calls a
// script, program, package, installer, add-on, theme, byte code, disk image, build description or a game engine's
// project is refused, what it calls a document, source of a compiled language, image, archive or data opens.
// The types whose words do not tell are listed in the test's output.
TEST(ContentType, EveryTypeOfTheInstalledDatabaseIsJudgedAsItsDescriptionSays) {
  const Gio* gio = Gio::get();
  ASSERT_NE(gio, nullptr);
  // The descriptions in English, whatever the language of the test's environment.
  const char* language = std::getenv("LANGUAGE");
  const std::optional<std::string> savedLanguage =
      language != nullptr ? std::optional<std::string>(language) : std::nullopt;
  setenv("LANGUAGE", "C", 1);

  int judged = 0;
  std::vector<std::string> undecided;
  GList* registered = gio->contentTypesGetRegistered();
  for (GList* t = registered; t != nullptr; t = t->next) {
    const std::string type = static_cast<const char*>(t->data);
    gchar* text = gio->contentTypeGetDescription(type.c_str());
    const std::string description = lower(text != nullptr ? text : "");
    g_free(text);
    const Judgement judgement = judgeByDescription(type, description);
    if (judgement.opening == Opening::undecided) {
      undecided.push_back(type + " (" + description + "): " + judgement.why);
      continue;
    }
    ++judged;
    EXPECT_EQ(contentTypeCanRunCode(type), judgement.opening == Opening::runsCode)
        << type << " (" << description << ")";
  }
  g_list_free_full(registered, g_free);
  std::sort(undecided.begin(), undecided.end());
  std::cout << "judged " << judged << " types by their descriptions; not judged, " << undecided.size() << ":\n";
  for (const std::string& line : undecided) std::cout << "  " << line << "\n";
  RecordProperty("judged", judged);
  RecordProperty("notJudged", static_cast<int>(undecided.size()));
  // The database of a desktop system has hundreds of each.
  EXPECT_GT(judged, 500);

  if (savedLanguage) {
    setenv("LANGUAGE", savedLanguage->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
}

// Runs `check` in a process of its own, where GIO and the folders of the database are used for the first time:
// nothing before it in the test may use them. It answers what went wrong, nothing when nothing did.
void inProcessOfItsOwn(const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problems = check();
        std::fputs(problems.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A temporary home with a shared MIME database of the user's, whose packages are installed as a package
// installer does it, by update-mime-database.
class UserDatabase {
 public:
  UserDatabase() {
    char pattern[] = "/tmp/tarnhold-mime-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    home = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
    std::filesystem::create_directories(home / "mime/packages");
  }
  ~UserDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  UserDatabase(const UserDatabase&) = delete;
  UserDatabase& operator=(const UserDatabase&) = delete;

  // Installs the package `name` with these <mime-type> elements in place of what it held; what went wrong, if
  // anything did.
  std::string install(const std::string& name, const std::string& mimeTypes) const {
    std::ofstream(home / "mime/packages" / (name + ".xml"))
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        << mimeTypes << "</mime-info>\n";
    const std::string update = "update-mime-database '" + (home / "mime").string() + "' >/dev/null 2>&1";
    return std::system(update.c_str()) == 0 ? "" : "update-mime-database (shared-mime-info) is needed\n";
  }

  std::filesystem::path home;
};

// A <mime-type> element of a package: the type, a comment, and what `inside` says of it.
std::string mimeType(const std::string& type, const std::string& inside) {
  return "<mime-type type=\"" + type + "\"><comment>example</comment>" + inside + "</mime-type>\n";
}

// Build descriptions, a game engine's project and scenes, and Flash movies: their programs run the code they are or
// hold as they open them (a build's configuration, the project's tool scripts, the movie's byte code). This
// machine's database knows their types; where the database does not (an empty one, in a process of its own),
// their names still tell.
TEST(ContentType, BuildDescriptionsGameProjectsAndFlashMoviesCanRunCodeWithOrWithoutTheirTypes) {
  struct Case {
    const char* fileName;
    std::string head;
    const char* type;  // as this machine's database has it
  };
  const std::vector<Case> cases = {
      {"project.godot", "config_version=5\n[application]\nconfig/name=\"Game\"\n", "application/x-godot-project"},
      {"main.tscn", "[gd_scene load_steps=2 format=3]\n[node name=\"Main\" type=\"Node2D\"]\n",
       "application/x-godot-scene"},
      {"movie.swf", "FWS\x0a\x10\0\0\0\x78\0\x05"s, "application/vnd.adobe.flash.movie"},
      {"pom.xml", "<?xml version=\"1.0\"?>\n<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n",
       "text/x-maven+xml"},
      {"tool.spec", "Name: tool\nVersion: 1\n%build\nmake\n", "text/x-rpm-spec"},
      {"Makefile", "all:\n\ttrue\n", "text/x-makefile"},
      {"CMakeLists.txt", "execute_process(COMMAND true)\n", "text/x-cmake"},
      {"meson.build", "project('tool', 'c')\nrun_command('true')\n", "text/x-meson"},
      {"build.gradle", "task hello { doLast { println 'hello' } }\n", "text/x-gradle"},
      {"SConstruct", "Program('tool.c')\n", "text/x-scons"},
  };
  inProcessOfItsOwn([&cases] {
    const UserDatabase none;
    setenv("XDG_DATA_HOME", none.home.c_str(), 1);
    setenv("XDG_DATA_DIRS", (none.home / "system").c_str(), 1);
    std::string problems;
    for (const Case& c : cases) {
      const ContentType guessed = guessContentType(c.fileName, c.head);
      if (guessed.name == c.type) problems += std::string(c.fileName) + ": the empty database knows its type\n";
      if (!guessed.canRunCode) problems += std::string(c.fileName) + " (" + guessed.name + ") opens\n";
    }
    return problems;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    const ContentType guessed = guessContentType(c.fileName, c.head);
    EXPECT_EQ(guessed.name, c.type);
    EXPECT_TRUE(guessed.canRunCode);
    EXPECT_TRUE(contentTypeCanRunCode(c.type));
  }
}

// A type the program has never heard of is judged by what the database makes it a kind of: a kind of an
// extension, a ROM or a script is refused whatever it is called, a kind of JSON data, plain text or a zip
// archive opens. Checked in a process of its own, with a database of the user's that adds these types.
TEST(ContentType, ATypeUnknownToTheProgramIsJudgedByItsParents) {
  struct Case {
    const char* type;
    const char* parent;
    bool canRunCode;
  };
  const std::vector<Case> cases = {
      {"application/x-example-bundle", "application/vnd.openofficeorg.extension", true},
      {"application/x-example-cartridge", "application/x-nes-rom", true},
      {"text/x-example-lang", "text/x-python3", true},
      {"application/x-example-layout", "application/x-plasma", true},
      {"application/x-example-data", "application/ld+json", false},
      {"text/x-example-notes", "text/plain", false},
      {"application/x-example-archive", "application/zip", false},
  };
  inProcessOfItsOwn([&cases] {
    const UserDatabase user;
    std::string types;
    for (std::size_t n = 0; n < cases.size(); ++n) {
      types += mimeType(cases[n].type, "<sub-class-of type=\"" + std::string(cases[n].parent) +
                                           "\"/><glob pattern=\"*.example" + std::to_string(n) + "\"/>");
    }
    std::string problems = user.install("example", types);
    setenv("XDG_DATA_HOME", user.home.c_str(), 1);
    for (std::size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      const ContentType guessed = guessContentType("file.example" + std::to_string(n), "");
      if (guessed.name != c.type || guessed.canRunCode != c.canRunCode ||
          contentTypeCanRunCode(c.type) != c.canRunCode) {
        problems += std::string(c.type) + ": " + guessed.name + (guessed.canRunCode ? " runs code\n" : " opens\n");
      }
    }
    return problems;
  });
}

// A type installed while the program runs is judged by what it is, and judged anew when it changes: the database
// is read again whenever its files change. Checked in a process of its own, whose database of the user's changes
// after the first judgement.
TEST(ContentType, ATypeInstalledOrChangedWhileTheProgramRunsIsJudgedByWhatItIsNow) {
  inProcessOfItsOwn([] {
    const UserDatabase user;
    setenv("XDG_DATA_HOME", user.home.c_str(), 1);
    const std::string level = "application/x-example-level";
    std::string problems;
    const auto expect = [&](const char* when, bool canRunCode) {
      if (contentTypeCanRunCode(level) != canRunCode) {
        problems += std::string(when) + (canRunCode ? ": opens\n" : ": runs code\n");
      }
    };
    if (guessContentType("plan.pdf", "%PDF-1.4\n").canRunCode) problems += "a PDF document runs code\n";
    expect("before it is installed", false);
    // A game console's programs, which only the database's icon calls programs, and the levels of its games.
    const std::string console = mimeType("application/x-example-console",
                                         "<generic-icon name=\"application-x-executable\"/><glob pattern=\"*.xcon\"/>");
    problems += user.install("console", console + mimeType(level,
                                                           "<sub-class-of type=\"application/x-example-console\"/>"
                                                           "<glob pattern=\"*.example\"/>"));
    expect("installed as a kind of the console's programs", true);
    problems += user.install("console", console + mimeType(level,
                                                           "<sub-class-of type=\"text/plain\"/>"
                                                           "<glob pattern=\"*.example\"/>"));
    expect("changed into a kind of plain text", false);
    return problems;
  });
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
