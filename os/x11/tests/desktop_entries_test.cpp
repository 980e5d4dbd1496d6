// Which desktop entry names a window's application: a table of windows and processes over entries in a user and
// a system application folder, and entries installed and removed while the index is in use.

#include "desktop_entries.h"
#include "tarnhold/os/gio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnhold::os::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

struct DesktopEntriesTest : ::testing::Test {
  void SetUp() override {
    char pattern[] = "/tmp/tarnhold-entries-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array.
    // fs::canonical resolves any symbolic links in the folder, and the location checks compare
    // paths built from root as strings.
    root = fs::canonical(made);
    user = root / "user/applications";
    system = root / "system/applications";
    for (const char* name : {"editor", "viewer", "tool", "runner", "gtk3-demo", "ghost"}) {
      writeFile(root / "bin" / name, "not a script\n", 0755);
    }
    writeFile(root / "bin/script-app", "#!/bin/sh\nexit 0\n", 0755);
    // This file is left at 0644 and has a space and capitals in its name. The cases expect
    // "demo_app.py" as its id and "Demo App.py" as its name: lower-cased, with the space made an
    // underscore.
    writeFile(root / "tools/Demo App.py", "import tkinter\n");

    // StartupWMClass=EditorMain is what the "class by StartupWMClass" case matches against. The %F
    // field code is not among the fixed arguments that executable matching compares.
    entry(system, "org.example.Editor", "Editor", "Exec=" + program("editor") + " %F\nStartupWMClass=EditorMain\n");
    entry(system, "gtk3-demo", "GTK Demo", "Exec=" + program("gtk3-demo") + "\n");
    // An id containing a slash puts the file in a subfolder. The index names it "vendor-app", as
    // the location check on it confirms, and its fixed --vendor argument makes it the more
    // specific match for editor.
    entry(system, "vendor/app", "Vendor App", "Exec=" + program("editor") + " --vendor\n");
    entry(system, "org.example.Viewer", "Viewer", "Exec=" + program("viewer") + " --safe %u\n");
    // The program is reached through env with variable assignments before it. The "started through
    // env" case expects the entry to be found by the program behind env.
    entry(system, "org.example.Tool", "Tool", "Exec=env LANG=C TZ=UTC " + program("tool") + "\n");
    // Exec runs through sh -c, so only TryExec names the program. The "executable named by
    // TryExec" case depends on that.
    entry(system, "org.example.Runner", "Runner",
          "Exec=sh -c 'exec " + program("runner") + " --x'\nTryExec=" + program("runner") + "\n");
    entry(system, "org.example.Script", "Script App", "Exec=" + program("script-app") + "\n");
    // Removed by the user: the system's entry is gone for them.
    entry(system, "org.example.Ghost", "Ghost", "Exec=" + program("ghost") + "\nStartupWMClass=Ghost\n");
    // The user folder comes first, and its Hidden=true copy masks the system's entry of the same
    // id. So location("org.example.Ghost") is empty, and the ghost window falls back to its
    // lower-cased class.
    entry(user, "org.example.Ghost", "Ghost", "Exec=" + program("ghost") + "\nHidden=true\n");
    // Not an application.
    writeFile(system / "org.example.Link.desktop",
              "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org/\nStartupWMClass=Link\n");
  }

  // The error_code overload keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string program(const char* name) const { return (root / "bin" / name).string(); }

  // The file name is the id plus ".desktop", so an id with slashes lands in nested folders under
  // folder.
  static void entry(const fs::path& folder, const std::string& id, const std::string& name, const std::string& rest) {
    writeFile(folder / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name + "\n" + rest);
  }

  // Builds a process's command: its executable, its full argument vector including argv[0], and a
  // working folder that relative script names are resolved against.
  DesktopEntries::Command command(std::string executable, std::vector<std::string> arguments,
                                  std::string workingFolder = {}) const {
    return DesktopEntries::Command{std::move(executable), std::move(arguments), std::move(workingFolder)};
  }

  fs::path root, user, system;
};

TEST_F(DesktopEntriesTest, NamesAWindowsApplicationByIdentifierClassOrExecutable) {
  // The user folder is listed before the system folder, which is what lets its hidden Ghost entry
  // override the system one.
  DesktopEntries entries({user.string(), system.string()});
  // The interpreter's executable is passed with links resolved, while argv[0] stays "/bin/sh" as
  // typed.
  const std::string sh = fs::canonical("/bin/sh").string();
  struct Case {
    const char* what;
    DesktopEntries::WindowHints window;
    std::optional<DesktopEntries::Command> process;
    std::optional<std::string> id;
    std::optional<std::string> name;
  };
  // WindowHints are the application id, the WM_CLASS instance and the class, in that order. An id
  // with an entry wins first, then the class. Otherwise the executable is tried, and last the
  // class or instance lower-cased. A generic class such as Tk or Toplevel names nothing unless the
  // process names a script, a module or a known executable.
  const Case cases[] = {
      {"application id with an entry",
       {"org.example.Editor", "whatever", "Whatever"},
       {},
       "org.example.Editor",
       "Editor"},
      {"application id without an entry", {"org.gtk.Demo", "gtk3-demo", "Gtk3-demo"}, {}, "gtk3-demo", "GTK Demo"},
      {"class by StartupWMClass", {"", "editor", "EditorMain"}, {}, "org.example.Editor", "Editor"},
      {"class by entry id, case ignored", {"", "x", "VENDOR-APP"}, {}, "vendor-app", "Vendor App"},
      {"executable",
       {"", "ed", "Ed"},
       command(program("editor"), {"editor", "notes.txt"}),
       "org.example.Editor",
       "Editor"},
      {"executable with the entry's fixed arguments: the more specific entry",
       {"", "ed", "Ed"},
       command(program("editor"), {"editor", "--vendor", "notes.txt"}),
       "vendor-app",
       "Vendor App"},
      {"executable with the entry's fixed arguments",
       {"", "v", "V"},
       command(program("viewer"), {"viewer", "--safe", "a.pdf"}),
       "org.example.Viewer",
       "Viewer"},
      {"executable without the entry's fixed arguments",
       {"", "v", "V"},
       command(program("viewer"), {"viewer", "a.pdf"}),
       "v",
       "V"},
      {"executable started through env",
       {"", "t", "T"},
       command(program("tool"), {program("tool")}),
       "org.example.Tool",
       "Tool"},
      {"executable named by TryExec",
       {"", "r", "R"},
       command(program("runner"), {"runner", "--x"}),
       "org.example.Runner",
       "Runner"},
      {"script run by its interpreter",
       {"", "s", "S"},
       command(sh, {"/bin/sh", program("script-app"), "-v"}),
       "org.example.Script",
       "Script App"},
      {"interpreter on a file that is no script",
       {"", "s", "S"},
       command(sh, {"/bin/sh", program("editor")}),
       "s",
       "S"},
      {"generic class, no process", {"", "t", "Toplevel"}, {}, std::nullopt, std::nullopt},
      {"generic class whose instance names an entry", {"", "gtk3-demo", "Toplevel"}, {}, std::nullopt, std::nullopt},
      {"generic class: the script its interpreter runs, by an absolute path",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "-u", (root / "tools/Demo App.py").string()}),
       "demo_app.py",
       "Demo App.py"},
      {"generic class: the script, relative to the working folder, after an option and its value",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "-W", "ignore", "Demo App.py"}, (root / "tools").string()),
       "demo_app.py",
       "Demo App.py"},
      {"generic class: the module Python runs",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "-m", "tkinter"}, (root / "tools").string()),
       "tkinter",
       "tkinter"},
      {"generic class: the module Python runs, after options and written as one argument",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "-u", "-X", "dev", "-mIdleLib.idle", "-n"}),
       "idlelib.idle",
       "IdleLib.idle"},
      {"generic class: a script's own -m is the script's",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "Demo App.py", "-m", "tkinter"}, (root / "tools").string()),
       "demo_app.py",
       "Demo App.py"},
      {"generic class, an interpreter without a script",
       {"", "tk", "Tk"},
       command("/usr/bin/python3.11", {"python3", "-c", "import tkinter"}, (root / "tools").string()),
       std::nullopt,
       std::nullopt},
      {"generic class, known executable",
       {"", "t", "Tk"},
       command(program("editor"), {"editor"}),
       "org.example.Editor",
       "Editor"},
      {"hidden entry", {"", "ghost", "Ghost"}, command(program("ghost"), {"ghost"}), "ghost", "Ghost"},
      {"an entry that is no application", {"", "link", "Link"}, {}, "link", "Link"},
      {"class unknown: the class, lower-cased",
       {"", "xlogo", "XLogo"},
       command("/usr/bin/none", {"none"}),
       "xlogo",
       "XLogo"},
      {"no class: the instance", {"", "Thing", ""}, {}, "thing", std::nullopt},
      {"nothing but an application id without an entry",
       {"org.example.Missing", "", ""},
       {},
       "org.example.Missing",
       std::nullopt},
      {"nothing but an application id that is no id", {"../x", "", ""}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with the case's description, since every case shares the
    // same two expectations.
    SCOPED_TRACE(c.what);
    const DesktopEntries::Identity identity = entries.identify(c.window, c.process);
    EXPECT_EQ(identity.id, c.id);
    EXPECT_EQ(identity.name, c.name);
  }

  // location gives the entry's file path under the id the index uses, so vendor-app maps back to
  // vendor/app.desktop. An id climbing out with ".." finds nothing.
  EXPECT_EQ(entries.location("org.example.Editor"), (system / "org.example.Editor.desktop").string());
  EXPECT_EQ(entries.location("vendor-app"), (system / "vendor/app.desktop").string());
  EXPECT_EQ(entries.displayName("org.example.Runner"), "Runner");
  EXPECT_FALSE(entries.location("org.example.Ghost"));
  EXPECT_FALSE(entries.location("org.example.Link"));
  EXPECT_FALSE(entries.location("../system/applications/org.example.Editor"));
}

// An interpreter's own entry, in the shape Debian installs for Python ("python3.11": the bare interpreter, in a
// terminal, not in menus), claims none of the programs the interpreter runs: a Tk script and a module are named
// by themselves, and restoring them never opens a prompt in a terminal. An interpreter's entry outside a
// terminal still names the interpreter's own window, but not a script's.
TEST_F(DesktopEntriesTest, AnInterpretersOwnEntryDoesNotClaimTheScriptsItRuns) {
  // These interpreters are plain executable files. The index only sees their paths and the entries
  // naming them, and never runs them.
  writeFile(root / "bin/python3.11", "not an interpreter\n", 0755);
  writeFile(root / "bin/wish8.6", "not an interpreter\n", 0755);
  writeFile(root / "tools/clock.tcl", "wm title . clock\n");
  const fs::path folder = root / "interpreters/applications";
  // Terminal=true and NoDisplay=true are the two keys the cases turn on. NoDisplay still leaves
  // the entry in the index, as the has() assertion checks, but Terminal=true keeps it from
  // claiming the bare interpreter or any script it runs.
  writeFile(folder / "python3.11.desktop",
            "[Desktop Entry]\nName=Python (v3.11)\nComment=Python Interpreter (v3.11)\n"
            "Exec=" +
                program("python3.11") +
                "\n"
                "Icon=/usr/share/pixmaps/python3.11.xpm\nTerminal=true\nType=Application\n"
                "Categories=Development;\nStartupNotify=true\nNoDisplay=true\n");
  entry(folder, "org.example.Wish", "Wish", "Exec=" + program("wish8.6") + "\n");
  // The interpreters' folder is searched before the system folder.
  DesktopEntries entries({folder.string(), system.string()});
  ASSERT_TRUE(entries.has("python3.11"));
  const std::string python = program("python3.11");
  const std::string wish = program("wish8.6");
  const std::string tools = (root / "tools").string();
  struct Case {
    const char* what;
    DesktopEntries::WindowHints window;
    DesktopEntries::Command process;
    std::optional<std::string> id;
  };
  // Two interpreters contrast here. The python3.11 entry, being a terminal's, names nothing at
  // all. The Wish entry, which is not a terminal's, names only its bare interpreter, so a .tcl
  // script it runs is named by the script's own file.
  const Case cases[] = {
      {"a Tk script",
       {"", "tk", "Tk"},
       command(python, {"python3", (root / "tools/Demo App.py").string()}),
       "demo_app.py"},
      {"a Tk script in the working folder, after options",
       {"", "tk", "Tk"},
       command(python, {"python3", "-u", "Demo App.py"}, tools),
       "demo_app.py"},
      {"a module", {"", "tk", "Tk"}, command(python, {"python3", "-m", "tkinter"}, tools), "tkinter"},
      {"a script whose window has a class of its own",
       {"", "demo", "Demo"},
       command(python, {"python3", "Demo App.py"}, tools),
       "demo"},
      {"a command: nothing names it", {"", "tk", "Tk"}, command(python, {"python3", "-c", "import tkinter"}), {}},
      {"the bare interpreter: its entry's window is the terminal's",
       {"", "tk", "Tk"},
       command(python, {"python3"}),
       {}},
      {"a script of an interpreter whose entry is no terminal's",
       {"", "tk", "Tk"},
       command(wish, {"wish", "clock.tcl"}, tools),
       "clock.tcl"},
      {"the bare interpreter whose entry is no terminal's",
       {"", "tk", "Tk"},
       command(wish, {"wish"}),
       "org.example.Wish"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entries.identify(c.window, c.process).id, c.id);
  }
  // An entry that takes files still names the files' processes.
  EXPECT_EQ(entries.idForCommand(command(program("editor"), {"editor", "Demo App.py"}, tools)), "org.example.Editor");
}

TEST_F(DesktopEntriesTest, EntriesInstalledOrRemovedWhileRunningCountAtOnce) {
  // The third folder does not exist yet.
  const fs::path later = root / "later/share/applications";
  // A folder that does not exist yet is accepted and watched for later. Each identify call below
  // sees the folders as they are at that moment, with no rebuild of the index.
  DesktopEntries entries({user.string(), system.string(), later.string()});
  const DesktopEntries::WindowHints late{"", "late", "Late"};
  // With no entry matching class "Late" yet, the class lower-cased is the id.
  EXPECT_EQ(entries.identify(late, {}).id, "late");

  // StartupWMClass=Late now matches the window's class, so the next identify finds the new entry.
  entry(user, "org.example.Late", "Late", "Exec=" + program("editor") + "\nStartupWMClass=Late\n");
  EXPECT_EQ(entries.identify(late, {}).id, "org.example.Late");
  EXPECT_EQ(entries.identify(late, {}).name, "Late");

  // Removed again; the same in a folder that is only made now.
  fs::remove(user / "org.example.Late.desktop");
  EXPECT_EQ(entries.identify(late, {}).id, "late");
  // writeFile's create_directories makes the later folder only here, and the index takes its entry
  // all the same.
  entry(later, "org.example.Later", "Later", "Exec=" + program("editor") + "\nStartupWMClass=Late\n");
  EXPECT_EQ(entries.identify(late, {}).id, "org.example.Later");

  // A changed entry: its new name.
  entry(later, "org.example.Later", "Later Still", "Exec=" + program("editor") + "\nStartupWMClass=Late\n");
  // The same file is rewritten with a new Name, and the changed name is returned without
  // rebuilding entries.
  EXPECT_EQ(entries.identify(late, {}).name, "Later Still");
}

// The index reads entries with GLib's key-file parser, not GIO: what it takes, and the names it gives, are
// GIO's all the same, entry by entry.
TEST_F(DesktopEntriesTest, EntriesAreTakenAndNamedAsGIOTakesAndNamesThem) {
  // Each file tests one rule of taking an entry. Examples are an Exec program that is missing, a
  // TryExec not found, an Exec that does not split, a group other than Desktop Entry first, and no
  // Type.
  const fs::path folder = root / "parity/applications";
  const std::string app = "[Desktop Entry]\nType=Application\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"plain", app + "Name=Plain\nExec=" + program("editor") + " %f\n"},
      {"full-name", app + "Name=Short\nX-GNOME-FullName=The Full Name\nExec=" + program("editor") + "\n"},
      {"no-name", app + "Exec=" + program("editor") + "\n"},
      {"no-exec", app + "Name=No Exec\n"},
      {"empty-exec", app + "Name=Empty Exec\nExec=\nTryExec=\n"},
      {"bare-program", app + "Name=From PATH\nExec=sh -c true\n"},
      {"missing-program", app + "Name=Missing\nExec=" + program("not-installed") + "\n"},
      {"missing-try-exec", app + "Name=Missing TryExec\nExec=" + program("editor") + "\nTryExec=not-installed-x\n"},
      {"unsplittable", app + "Name=Quote\nExec=" + program("editor") + " 'open\n"},
      {"hidden", app + "Name=Hidden\nExec=" + program("editor") + "\nHidden=true\n"},
      {"no-display", app + "Name=Not In Menus\nExec=" + program("editor") + "\nNoDisplay=true\n"},
      {"link", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org/\n"},
      {"other-group-first", "[Other]\nKey=1\n" + app + "Name=Late Group\nExec=" + program("editor") + "\n"},
      {"no-type", "[Desktop Entry]\nName=No Type\nExec=" + program("editor") + "\n"},
      {"not-a-key-file", "Name=Nothing\n"},
  };
  for (const auto& [id, text] : files) writeFile(folder / (id + ".desktop"), text);
  // The index is built only after every file is written. Each entry is then checked against what
  // GIO makes of the same file.
  DesktopEntries entries({folder.string()});
  const Gio* gio = Gio::get();
  ASSERT_NE(gio, nullptr);
  for (const auto& [id, text] : files) {
    SCOPED_TRACE(id);
    const std::string file = (folder / (id + ".desktop")).string();
    GDesktopAppInfo* info = gio->desktopAppInfoNewFromFilename(file.c_str());
    // GIO takes an entry when it builds an app info for it and the entry is not hidden. NoDisplay
    // entries therefore still count.
    const bool gioTakes = info != nullptr && gio->desktopAppInfoGetIsHidden(info) == FALSE;
    EXPECT_EQ(entries.has(id), gioTakes);
    EXPECT_EQ(entries.location(id).has_value(), gioTakes);
    if (gioTakes) {
      EXPECT_EQ(entries.displayName(id), gio->appInfoGetDisplayName(Gio::asAppInfo(info)));
    }
    // The app info is released only if GIO built one; files it refused give null.
    if (info != nullptr) gio->objectUnref(info);
  }
  // X-GNOME-FullName takes precedence over Name, as GIO's display name gives it.
  EXPECT_EQ(entries.displayName("full-name"), "The Full Name");
  EXPECT_TRUE(entries.has("plain"));
  EXPECT_FALSE(entries.has("missing-program"));
}

TEST_F(DesktopEntriesTest, ApplicationFoldersComeFromTheXDGDataFolders) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  // The three variables are saved, including whether each was set at all, so they can be restored
  // exactly afterwards.
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
  }
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  // With neither XDG variable set, the data home defaults to $HOME/.local/share and the data
  // folders to /usr/local/share then /usr/share. Each gets "applications" appended.
  EXPECT_EQ(DesktopEntries::applicationFolders(),
            (std::vector<std::string>{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                      "/usr/share/applications"}));
  setenv("XDG_DATA_HOME", "/data/", 1);
  // This value has a trailing slash on the home, a relative entry, an empty entry and a repeated
  // /a. Per the expectation, the relative and empty entries are dropped and the repeat is kept
  // once, in first-seen order.
  setenv("XDG_DATA_DIRS", "/a:relative:/b/::/a", 1);
  EXPECT_EQ(DesktopEntries::applicationFolders(),
            (std::vector<std::string>{"/data/applications", "/a/applications", "/b/applications"}));
  // Restoring, or unsetting, the variables keeps this test's environment from leaking into tests
  // that run after it in the same process.
  for (const Saved& s : saved) {
    if (s.value) {
      setenv(s.name, s.value->c_str(), 1);
    } else {
      unsetenv(s.name);
    }
  }
}

}  // namespace
}  // namespace tarnhold::os::test
