/*
 * Checks AutostartLoginItem, which keeps a login-start desktop entry in an autostart folder,
 * through its public calls: quoteExecArgument and entryText for what gets written, isEnabled for
 * how an existing entry is read back, setEnabled for writing and removing it, and defaultFolder
 * for where it lives. FailingFileSystem wraps the real file system and is handed to the item so
 * single operations can be made to throw FileError partway through a switch. Most tests build a
 * fresh TempDir per case so no entry from one case is seen by the next. The log sink test uses a
 * FIFO in the entry's place.
 */
#include "tarnhold/app/login_item.h"
#include "app/command_world.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

// The real file system, failing the named operations as a full or read-only disk would.
class FailingFileSystem : public FileSystem {
 public:
  // Names of the operations to fail, matched exactly against the strings passed to check; tests
  // assign and clear it between steps.
  std::set<std::string> failing;

  void writeFile(const std::string& path, std::string_view bytes) override {
    check("writeFile", path, ENOSPC);
    FileSystem::writeFile(path, bytes);
  }
  void move(const std::string& from, const std::string& to) override {
    check("move", from, EACCES);
    FileSystem::move(from, to);
  }
  void remove(const std::string& path) override {
    check("remove", path, EROFS);
    FileSystem::remove(path);
  }
  void createDirectories(const std::string& path) override {
    check("createDirectories", path, EROFS);
    FileSystem::createDirectories(path);
  }
  void syncFolder(const std::string& folder) override {
    check("syncFolder", folder, EIO);
    FileSystem::syncFolder(folder);
  }

 private:
  // Throws before the real operation runs, so a failed call never touches the disk; each override
  // passes the errno that a full, denied, read-only or faulty disk would give.
  void check(const std::string& operation, const std::string& path, int code) {
    if (failing.count(operation) > 0) throw FileError(operation, path, code);
  }
};

// Returns an empty list for a missing folder instead of letting directory_iterator throw, so "no
// folder" and "empty folder" compare the same.
std::vector<std::string> namesInIfPresent(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(AutostartLoginItem, QuotesTheExecutableForTheExecKey) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"/usr/bin/tarnhold", "/usr/bin/tarnhold"},
      {"/opt/My Apps/tarnhold", "\"/opt/My Apps/tarnhold\""},
      {"/opt/100%/tarnhold", "/opt/100%%/tarnhold"},
      {"/opt/%u/tarnhold", "/opt/%%u/tarnhold"},
      {"/opt/a$HOME/tarnhold", "\"/opt/a\\$HOME/tarnhold\""},
      {"/opt/say \"hi\"/tarnhold", "\"/opt/say \\\"hi\\\"/tarnhold\""},
      {"/opt/a`id`/tarnhold", "\"/opt/a\\`id\\`/tarnhold\""},
      {"/opt/back\\slash/tarnhold", "\"/opt/back\\\\slash/tarnhold\""},
      {"/opt/it's/tarnhold", "\"/opt/it's/tarnhold\""},
      {"/opt/a;b|c&d/tarnhold", "\"/opt/a;b|c&d/tarnhold\""},
      {"/opt/~x/(y)/*?#<>", "\"/opt/~x/(y)/*?#<>\""},
      {"/opt/tab\there", "\"/opt/tab\there\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutostartLoginItem::quoteExecArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(AutostartLoginItem, TheEntryEscapesTheQuotedExecutableOnceMore) {
  // The folder is never touched, since entryText only builds the text.
  AutostartLoginItem item("/tmp/unused", "/opt/My $Apps/tar\nhold");
  const std::string text = item.entryText();
  // Quoted for the Exec key ("\$"), then written as a string value ("\\$", the newline as "\n").
  EXPECT_NE(text.find("\nExec=\"/opt/My \\\\$Apps/tar\\nhold\"\n"), std::string::npos) << text;
  // rfind with position 0 can only match at the start, so this checks the text begins with the
  // group header and type.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
  // The file name is fixed and does not depend on the executable.
  EXPECT_EQ(item.entryPath(), "/tmp/unused/example.tarnhold.Tarnhold.desktop");
}

// On only for an entry that would start this executable at login, whatever else lies under the entry's name.
TEST(AutostartLoginItem, OnlyAnEntryThatStartsTarnholdCounts) {
  const std::string ours = "[Desktop Entry]\nType=Application\nExec=/usr/bin/tarnhold\n";
  struct Case {
    const char* name;
    std::optional<std::string> entry;
    bool enabled;
  };
  // Traced rules: keys may have spaces around "=" and lines may end in CRLF; Exec matches on its
  // first word, quoted or not, but not a longer name; Type must be exactly Application, even
  // trailing white space fails; the [Desktop Entry] group must come first, though a comment may
  // precede it. Hidden and X-GNOME-Autostart-enabled take true, false, 1 or 0 with trailing white
  // space and the last line wins, so "Hidden=true" then "Hidden=false" is on. A non-boolean Hidden
  // is ignored, while a non-boolean enabled value turns the entry off.
  const Case cases[] = {
      {"no entry", std::nullopt, false},
      {"ours", ours, true},
      {"ours with arguments, CRLF and spaces",
       "[Desktop Entry]\r\nType = Application\r\nExec = /usr/bin/tarnhold --x\r\n", true},
      {"ours, quoted", "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/tarnhold\"\n", true},
      {"hidden", ours + "Hidden=true\n", false},
      {"hidden with spaces and CRLF",
       "[Desktop Entry]\r\nType=Application\r\nExec=/usr/bin/tarnhold\r\nHidden = true\r\n", false},
      {"not hidden", ours + "Hidden=false\n", true},
      {"switched off in GNOME's tool", ours + "X-GNOME-Autostart-enabled=false\n", false},
      {"switched on in GNOME's tool", ours + "X-GNOME-Autostart-enabled=true\n", true},
      {"hidden in another group", ours + "[Desktop Action Quit]\nHidden=true\n", true},
      {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/xterm\n", false},
      {"another program of a longer name", "[Desktop Entry]\nType=Application\nExec=/usr/bin/tarnhold2\n", false},
      {"an unterminated quote", "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/tarnhold\n", false},
      {"no Exec", "[Desktop Entry]\nType=Application\n", false},
      {"a link, not an application", "[Desktop Entry]\nType=Link\nExec=/usr/bin/tarnhold\n", false},
      {"no type", "[Desktop Entry]\nExec=/usr/bin/tarnhold\n", false},
      {"Exec only in another group", "[Desktop Entry]\nType=Application\n[Desktop Action A]\nExec=/usr/bin/tarnhold\n",
       false},
      {"a text file", "shopping: milk, bread\n", false},
      {"an empty file", "", false},
      // As GLib's key-file parser reads them, as the session does.
      {"switched off with 0", ours + "X-GNOME-Autostart-enabled=0\n", false},
      {"switched off with white space after false", ours + "X-GNOME-Autostart-enabled=false \n", false},
      {"switched on with 1", ours + "X-GNOME-Autostart-enabled=1\n", true},
      {"switched off, then on: the last one counts",
       ours + "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"switched on, then off", ours + "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-enabled=false\n", false},
      {"switched by a value that is no boolean", ours + "X-GNOME-Autostart-enabled=yes\n", false},
      {"hidden with 1", ours + "Hidden=1\n", false},
      {"hidden with white space after true", ours + "Hidden=true \n", false},
      {"hidden with white space before the key", ours + " Hidden=true\n", false},
      {"hidden, then not", ours + "Hidden=true\nHidden=false\n", true},
      {"hidden by a value that is no boolean", ours + "Hidden=yes\n", true},
      {"an application type with white space after it", "[Desktop Entry]\nType=Application \nExec=/usr/bin/tarnhold\n",
       false},
      {"another group first", "[Desktop Action A]\nName=A\n[Desktop Entry]\nType=Application\nExec=/usr/bin/tarnhold\n",
       false},
      {"a comment first", "# made by hand\n" + ours, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::tarnhold::testing::TempDir temp;
    // A new temp folder per case, so no earlier case's entry remains.
    AutostartLoginItem item(temp / "autostart", "/usr/bin/tarnhold");
    if (c.entry) writeText(item.entryPath(), *c.entry);
    EXPECT_EQ(item.isEnabled(), c.enabled);
  }
  // What setEnabled(true) writes reads back as on, whatever the executable's path holds.
  for (const char* executable : {"/opt/My $Apps/tar\nhold", "/opt/100%/tarnhold", "/opt/\"q\"/back\\slash"}) {
    SCOPED_TRACE(executable);
    ::tarnhold::testing::TempDir temp;
    AutostartLoginItem item(temp / "autostart", executable);
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
  }
  // A folder in the entry's place is no entry; a link counts only for what it leads to.
  ::tarnhold::testing::TempDir temp;
  AutostartLoginItem item(temp / "autostart", "/usr/bin/tarnhold");
  // A directory at the entry's path must read as off, not throw.
  fs::create_directories(item.entryPath());
  EXPECT_FALSE(item.isEnabled());
  fs::remove(item.entryPath());
  writeText(temp / "notes.txt", "shopping: milk, bread\n");
  // A link to a file that is no entry is off, and the link below to a real entry is on, so
  // isEnabled reads through links.
  fs::create_symlink(temp / "notes.txt", item.entryPath());
  EXPECT_FALSE(item.isEnabled());
  fs::remove(item.entryPath());
  writeText(temp / "kept.desktop", ours);
  fs::create_symlink(temp / "kept.desktop", item.entryPath());
  EXPECT_TRUE(item.isEnabled());
}

// Something else at the entry's place is off and told in the log, never waited on; switching on puts the entry
// there.
TEST(AutostartLoginItem, AnEntryThatIsNotAFileIsReportedAndNeverBlocks) {
  ::tarnhold::testing::TempDir temp;
  AutostartLoginItem item(temp / "autostart", "/usr/bin/tarnhold");
  // Messages are recorded by category; "store" is the category the unreadable entry is reported
  // under.
  auto log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scoped(log);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(log->count("store"), 0u) << "no entry is nothing to tell";

  fs::create_directories(temp / "autostart");
  // Opening a FIFO for reading blocks until a writer appears, so isEnabled must reject it by file
  // type before opening; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(item.entryPath().c_str(), 0600), 0);
  EXPECT_FALSE(item.isEnabled());
  // Exactly one message: the FIFO is reported once per isEnabled call.
  ASSERT_EQ(log->messages("store").size(), 1u);
  EXPECT_NE(log->messages("store")[0].find("autostart entry not read: "), std::string::npos);
  EXPECT_NE(log->messages("store")[0].find("not a regular file"), std::string::npos) << log->messages("store")[0];

  // Switching on replaces the FIFO with a regular file holding exactly entryText.
  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());
  EXPECT_EQ(readText(item.entryPath()), item.entryText());
}

TEST(AutostartLoginItem, SwitchingWritesACompleteEntryOrNone) {
  ::tarnhold::testing::TempDir temp;
  const std::string folder = temp / "config/autostart";
  FailingFileSystem files;
  // The failing set starts empty, so the first switch uses the real file system untouched.
  AutostartLoginItem item(folder, "/opt/My Apps/tarnhold", files);

  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());
  EXPECT_EQ(readText(item.entryPath()), item.entryText());
  // Only the entry is left in the folder, so any intermediate file of the write is gone after
  // success.
  EXPECT_EQ(namesInIfPresent(folder), std::vector<std::string>{"example.tarnhold.Tarnhold.desktop"});

  // A hidden entry (the desktop's way of turning it off) is replaced by ours.
  writeText(item.entryPath(), "[Desktop Entry]\nHidden=true\n");
  ASSERT_FALSE(item.isEnabled());
  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());

  // Failures leave the entry as it was and nothing beside it; the error names the entry.
  for (const char* operation : {"writeFile", "move"}) {
    SCOPED_TRACE(operation);
    writeText(item.entryPath(), "[Desktop Entry]\nHidden=true\n");
    files.failing = {operation};
    try {
      item.setEnabled(true);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      // The message names the entry by file name, not full path, and the errno text follows the
      // colon.
      EXPECT_EQ(std::string(e.what()).rfind("Couldn't write \"example.tarnhold.Tarnhold.desktop\": ", 0), 0u)
          << e.what();
    }
    files.failing.clear();
    EXPECT_EQ(readText(item.entryPath()), "[Desktop Entry]\nHidden=true\n");
    EXPECT_EQ(namesInIfPresent(folder), std::vector<std::string>{"example.tarnhold.Tarnhold.desktop"});
  }

  // A folder that cannot be flushed still has the entry.
  files.failing = {"syncFolder"};
  item.setEnabled(true);
  EXPECT_TRUE(item.isEnabled());
  files.failing.clear();

  // Off: the entry goes; going off twice is no error; a removal that fails is reported.
  item.setEnabled(false);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_TRUE(namesInIfPresent(folder).empty());
  item.setEnabled(false);
  item.setEnabled(true);
  files.failing = {"remove"};
  // The failed removal throws and leaves the entry in place, so it still reads as on.
  EXPECT_THROW(item.setEnabled(false), FileError);
  EXPECT_TRUE(item.isEnabled());

  // No autostart folder and none can be made.
  AutostartLoginItem elsewhere(temp / "other/autostart", "/usr/bin/tarnhold", files);
  // Assignment replaces the set, so "remove" no longer fails.
  files.failing = {"createDirectories"};
  EXPECT_THROW(elsewhere.setEnabled(true), FileError);
  EXPECT_FALSE(elsewhere.isEnabled());
}

// An absolute XDG_CONFIG_HOME is used with "/autostart" appended; a relative or unset one falls
// back to HOME plus "/.config/autostart".
TEST(AutostartLoginItem, TheFolderFollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/al");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/etc/al-config");
    EXPECT_EQ(AutostartLoginItem::defaultFolder(), "/etc/al-config/autostart");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AutostartLoginItem::defaultFolder(), "/home/al/.config/autostart");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(AutostartLoginItem::defaultFolder(), "/home/al/.config/autostart");
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
