#include "tarnhold/app/resource_check.h"

#include "coordinator_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarnhold::app::testing {
namespace {

TEST(ResourceCheck, ApplicationIdentifiersThatMayNameADesktopEntry) {
  struct Case {
    std::string id;
    bool launchable;
  };
  const Case cases[] = {
      {"org.example.Editor", true},
      {"firefox", true},
      {"org.gnome.Nautilus_2-beta", true},
      {"", false},
      {"../../usr/bin/env", false},
      {"org..example", false},
      {"org/example", false},
      {"-e", false},
      {"--help", false},
      {".hidden", false},
      {"org.example.Editor desktop", false},
      {"org.example;rm", false},
      {"org.example.$HOME", false},
      {std::string("org.example\0x", 13), false},
      {"Ｅditor", false},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ResourceCheck::isLaunchableApplicationID(k.id), k.launchable) << k.id;
  }
}

TEST(ResourceCheck, FileAddressesGiveTheirLocalPath) {
  struct Case {
    std::string address;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/me/plan.txt", "/home/me/plan.txt"},
      {"FILE:///home/me/plan.txt", "/home/me/plan.txt"},
      {"file://localhost/home/me/a%20b.txt", "/home/me/a b.txt"},
      {"file:/home/me/plan.txt", "/home/me/plan.txt"},
      {"file:///home/me/plan.txt?x=1#top", "/home/me/plan.txt"},
      {"file://server/share/plan.txt", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:relative/plan.txt", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a%zzb", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"https://tarnhold.example/", std::nullopt},
      {"/home/me/plan.txt", std::nullopt},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ResourceCheck::fileURLPath(k.address), k.path) << k.address;
  }
}

TEST(ResourceCheck, ProgramsAndLaunchersAreNotOpenable) {
  TempFolder dir;
  writeText(dir / "plan.txt", "plan");
  writeText(dir / "script.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir / "script.sh").c_str(), 0744), 0);
  writeText(dir / "group-exec", "x");
  ASSERT_EQ(::chmod((dir / "group-exec").c_str(), 0610), 0);
  writeText(dir / "Evil.Desktop", "[Desktop Entry]\nExec=sh\n");
  writeText(dir / "target.desktop", "[Desktop Entry]\nExec=sh\n");
  ASSERT_EQ(::symlink((dir / "target.desktop").c_str(), (dir / "innocent.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "script.sh").c_str(), (dir / "notes.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "plan.txt").c_str(), (dir / "plan-link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling.txt").c_str()), 0);
  std::filesystem::create_directories(dir / "Projects.desktop");

  using Kind = ResourceCheck::FileVerdict::Kind;
  FileSystem& fs = realFileSystem();
  const std::string real = *fs.realPath(dir.path());
  struct Case {
    std::string path;
    Kind kind;
    std::string resolved;
  };
  const Case cases[] = {
      {dir / "plan.txt", Kind::openable, real + "/plan.txt"},
      {dir / "plan-link", Kind::openable, real + "/plan.txt"},
      {dir.path(), Kind::openable, real},
      {dir / "Projects.desktop", Kind::openable, real + "/Projects.desktop"},
      {dir / "script.sh", Kind::program, ""},
      {dir / "group-exec", Kind::program, ""},
      {dir / "notes.txt", Kind::program, ""},
      {dir / "Evil.Desktop", Kind::program, ""},
      {dir / "innocent.txt", Kind::program, ""},
      {dir / "missing.txt", Kind::missing, ""},
      {dir / "dangling.txt", Kind::missing, ""},
      {"plan.txt", Kind::missing, ""},
      {"-plan.txt", Kind::missing, ""},
      {"", Kind::missing, ""},
  };
  for (const Case& k : cases) {
    const ResourceCheck::FileVerdict v = ResourceCheck::checkFile(fs, k.path);
    EXPECT_EQ(v.kind, k.kind) << k.path;
    EXPECT_EQ(v.resolvedPath, k.resolved) << k.path;
  }
}

// Files from another computer arrive without an execute bit: their content type decides, guessed from the
// names and the first bytes by GIO as the desktop's opener guesses it.
TEST(ResourceCheck, FilesWhoseContentTypeRunsCodeAreNotOpenable) {
  using namespace std::string_literals;
  TempFolder dir;
  const std::string windowsProgram = "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0"s;
  writeText(dir / "invoice.exe", windowsProgram);
  writeText(dir / "invoice", windowsProgram);
  writeText(dir / "data.bin", windowsProgram);
  writeText(dir / "run", "#!/bin/sh\nid\n");
  writeText(dir / "tool.jar", "PK\3\4\x14\0\x08\0"s);
  writeText(dir / "Editor.AppImage", "\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\2\0\x3e\0"s);
  writeText(dir / "plan.pdf", "%PDF-1.4\n");
  writeText(dir / "notes.md", "# Notes\n");
  // A link counts by its own name and by its target's.
  ASSERT_EQ(::symlink((dir / "invoice.exe").c_str(), (dir / "report.pdf").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "data.bin").c_str(), (dir / "setup.exe").c_str()), 0);
  for (const char* name :
       {"invoice.exe", "invoice", "data.bin", "run", "tool.jar", "Editor.AppImage", "plan.pdf", "notes.md"}) {
    ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
  }

  FileSystem& fs = realFileSystem();
  struct Case {
    const char* name;
    bool program;
    const char* why;  // the content type named, for a program
  };
  const Case cases[] = {
      {"invoice.exe", true, "application/x-ms-dos-executable"},
      {"invoice", true, "application/x-ms-dos-executable"},
      {"run", true, "application/x-shellscript"},
      {"tool.jar", true, "application/x-java-archive"},
      {"Editor.AppImage", true, "application/vnd.appimage"},
      {"report.pdf", true, "application/x-ms-dos-executable"},
      {"setup.exe", true, "application/x-ms-dos-executable"},
      {"plan.pdf", false, ""},
      {"notes.md", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResourceCheck::FileVerdict v = ResourceCheck::checkFile(fs, dir / c.name);
    EXPECT_EQ(v.kind,
              c.program ? ResourceCheck::FileVerdict::Kind::program : ResourceCheck::FileVerdict::Kind::openable);
    EXPECT_EQ(v.why, c.why);
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
