// Which program "Start at login" starts: the installed one, never a build folder's when Tarnhold is installed,
// and never a path the kernel marks as replaced.
#include "tarnhold/app/login_item.h"

#include "../../../core/tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

// Writes a one-line shell script, then sets the given bits; fs::permissions with its default
// option replaces the mode, so the file ends with exactly these bits.
void placeProgram(const std::string& path, fs::perms permissions) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, permissions);
}

TEST(AutostartLoginItemProgram, TheInstalledProgramUnlessItRunsFromElsewhereInstalled) {
  ::tarnhold::testing::TempDir temp;
  const std::string installed = temp / "usr/local/bin/tarnhold";
  const std::string otherPrefix = temp / "home/al/.local/bin/tarnhold";
  const std::string build = temp / "src/tarnhold/build/app/tarnhold";
  // Owner rwx plus group r-x; plain has no execute bit at all, which is the "not executable" case.
  const fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  const fs::perms plain = fs::perms::owner_read | fs::perms::owner_write;

  struct Case {
    const char* name;
    std::string running;
    std::optional<fs::perms> installedCopy;  // none: nothing installed at the build's prefix
    // When true a directory is made at the installed path, so a path that exists but is no program
    // is covered.
    bool installedIsFolder;
    std::string starts;
  };
  // Traced: a build's program with an executable installed copy starts the installed path, but a
  // program under another prefix keeps itself even then. A " (deleted)" suffix on the running path
  // is never in the result. An installed path that is missing, not executable, or a folder leaves
  // the build's program in place.
  const Case cases[] = {
      {"installed at the build's prefix", installed, executable, false, installed},
      {"installed under another prefix", otherPrefix, executable, false, otherPrefix},
      {"installed under another prefix, nothing at the build's", otherPrefix, std::nullopt, false, otherPrefix},
      {"a build's program, installed copy there", build, executable, false, installed},
      {"a build's program, nothing installed", build, std::nullopt, false, build},
      {"a build's program, the installed path not executable", build, plain, false, build},
      {"a build's program, the installed path a folder", build, std::nullopt, true, build},
      {"installed, replaced by an update while running", installed + " (deleted)", executable, false, installed},
      {"under another prefix, replaced while running", otherPrefix + " (deleted)", std::nullopt, false, otherPrefix},
      {"a build's program, rebuilt while running", build + " (deleted)", std::nullopt, false, build},
      {"a build's program, rebuilt, installed copy there", build + " (deleted)", executable, false, installed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes the temp root itself, so it is recreated; this stops one case's installed
    // copy or folder leaking into the next.
    fs::remove_all(temp.path());
    fs::create_directories(temp.path());
    if (c.installedCopy) placeProgram(installed, *c.installedCopy);
    if (c.installedIsFolder) fs::create_directories(installed);
    // The second argument is the installed location to prefer; the running path is the first.
    EXPECT_EQ(AutostartLoginItem::programToStart(c.running, installed), c.starts);
  }
}

// The entry written for a build's program starts the installed copy, and counts as on for that program.
TEST(AutostartLoginItemProgram, ABuildsEntryStartsTheInstalledCopy) {
  ::tarnhold::testing::TempDir temp;
  const std::string installed = temp / "prefix/bin/tarnhold";
  placeProgram(installed, fs::perms::owner_all);
  AutostartLoginItem item(temp / "autostart",
                          AutostartLoginItem::programToStart(temp / "build/app/tarnhold", installed));
  item.setEnabled(true);
  // The search expects the path unquoted, which holds only while the temporary folder's path has
  // no character that quoteExecArgument quotes or escapes.
  EXPECT_NE(item.entryText().find("\nExec=" + installed + "\n"), std::string::npos) << item.entryText();
  // The entry counts as on because its Exec matches the item's program, here the installed copy.
  EXPECT_TRUE(item.isEnabled());
}

}  // namespace
}  // namespace tarnhold::app::testing
