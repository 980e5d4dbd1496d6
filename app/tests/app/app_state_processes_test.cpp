// Applications as Linux runs them, through the application state on the simulated world: one application with
// several processes is one row, remembered and checked for drift as a whole; an application without a desktop
// entry is learned while it runs and started again from what was learned, and the group editor says of a member
// what the group's restore does.

#include "command_world.h"
#include "tarnhold/learned_launches.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace tarnhold::app::testing {
namespace {

constexpr const char* kTerm = "org.example.Term";
constexpr const char* kClock = "xclock";

TEST_F(CommandTest, AnApplicationWithSeveralProcessesIsOneRowRememberedAndCheckedAsAWhole) {
  runningApp(kTerm, "Term", {simWindow("one", {100, 100, 600, 400})});
  const os::Pid second = runningApp(kTerm, "Term", {simWindow("two", {800, 100, 600, 400})});
  AppState& s = start();
  ASSERT_EQ(s.runningApps().size(), 1u);
  EXPECT_EQ(s.otherApps().size(), 1u);

  s.remember(row(kTerm));
  EXPECT_EQ(notice(), "Remembered 2 windows of Term.");
  EXPECT_EQ(s.rememberedApps().size(), 1u);
  s.refreshDrift();
  EXPECT_TRUE(s.driftedIDs().empty());

  // The second process's window moves: the application has drifted.
  w.world.setFrame(*w.world.windowsOf(second).front(), {900, 300, 600, 400});
  s.refreshDrift();
  EXPECT_EQ(s.driftedIDs(), IDSet{kTerm});
  EXPECT_EQ(s.driftSummaries().at(kTerm), "1 window moved");
}

struct LearnedLaunchTest : CommandTest {
  std::string learnedPath() const {
    return std::filesystem::path(w.layoutsPath).parent_path().string() + "/learned-launches.json";
  }
  // The clock's program, a file that can be run.
  std::string program() const { return w.home + "/bin/xclock"; }
  // A clock without a desktop entry; its window comes up at once.
  void installClock() {
    std::filesystem::create_directories(w.home + "/bin");
    writeText(program(), "#!/bin/sh\n");
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
    os::SimApp clock = simApp(kClock, "xclock");
    clock.hasDesktopEntry = false;
    clock.command = LaunchCommand{program(), {"xclock", "-digital"}, "/home/tester"};
    os::SimLaunchWindow window;
    window.window = simWindow("xclock", {0, 0, 164, 164});
    clock.windows = {window};
    w.world.installApp(clock);
  }
  LayoutGroup clockGroup() {
    LayoutGroup g = group("Desk", {kClock});
    g.launchMissingApps = true;
    return g;
  }
};

TEST_F(LearnedLaunchTest, AnAppWithoutADesktopEntryIsLearnedWhileItRunsAndStartedFromWhatWasLearned) {
  installClock();
  AppState& s = start();
  // Never seen running: nothing can start it, and both the editor and the restore say so.
  EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not installed");
  s.restore(clockGroup());
  EXPECT_EQ(notice(), "Desk: not installed 1.");
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);

  // Seen running: learned, and remembered where it stands.
  const os::Pid first = w.world.launch(kClock);
  w.settle();
  ASSERT_TRUE(std::filesystem::exists(learnedPath()));
  w.world.setFrame(*w.world.windowsOf(first).front(), {500, 300, 164, 164});
  s.remember(row(kClock));
  w.world.terminate(first);
  w.settle();
  EXPECT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);

  // The group restore starts it with the learned command, and its window is put back when it comes up.
  s.restore(clockGroup());
  EXPECT_EQ(notice(), "Desk: launched 1.");
  const std::vector<os::SimCall> launches = w.world.callsTo("launchCommand");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].name, program());
  EXPECT_EQ(launches[0].detail, "xclock -digital");
  ASSERT_TRUE(w.world.loop().runUntil(
      [&] {
        const os::SimWindow* clock = w.world.windowTitled("xclock");
        return clock != nullptr && w.world.currentFrame(*clock) == os::Rect{500, 300, 164, 164};
      },
      10));

  // Nothing of it reaches the layouts file.
  EXPECT_EQ(readText(w.layoutsPath).find(program()), std::string::npos);
}

TEST_F(LearnedLaunchTest, ALearnedProgramThatIsGoneOrCannotRunIsNotInstalledForTheEditorAndTheRestore) {
  installClock();
  AppState& s = start();
  const os::Pid clock = w.world.launch(kClock);
  w.settle();
  s.remember(row(kClock));
  w.world.terminate(clock);
  w.settle();
  ASSERT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);

  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"no longer runnable", [&] { std::filesystem::permissions(program(), std::filesystem::perms::owner_read); }},
      {"removed", [&] { std::filesystem::remove(program()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not installed");
    s.restore(clockGroup());
    EXPECT_EQ(notice(), "Desk: not installed 1.");
  }
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);
}

// A program learned from a folder another user could write was started as this user after the other user put
// their own program in its place.
TEST_F(LearnedLaunchTest, ALearnedProgramSomeoneElseCouldHaveChangedIsNotInstalledAndTheLogSaysWhy) {
  installClock();
  AppState& s = start();
  const os::Pid clock = w.world.launch(kClock);
  w.settle();
  s.remember(row(kClock));
  w.world.terminate(clock);
  w.settle();
  ASSERT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);

  const std::string bin = w.home + "/bin";
  struct Case {
    const char* name;
    std::function<bool()> spoil;  // false: cannot be set up here (another owner needs root)
    std::function<void()> mend;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"the program writable by its group", [&] { return ::chmod(program().c_str(), 0775) == 0; },
       [&] { ::chmod(program().c_str(), 0700); }, program(), "may be written by others"},
      {"its folder writable by anyone", [&] { return ::chmod(bin.c_str(), 0777) == 0; },
       [&] { ::chmod(bin.c_str(), 0755); }, bin, "may be written by others"},
      {"the program another user's", [&] { return ::geteuid() == 0 && ::chown(program().c_str(), 65534, 65534) == 0; },
       [&] { (void)::chown(program().c_str(), 0, 0); }, program(), "is owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.spoil()) {
      std::cout << "skipped (cannot be set up here): " << c.name << "\n";
      continue;
    }
    w.log->clear();
    EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not installed");
    s.restore(clockGroup());
    EXPECT_EQ(notice(), "Desk: not installed 1.");
    EXPECT_TRUE(w.log->contains("restore", os::LogLevel::error,
                                std::string(kClock) + " is not started: " + c.path + " " + c.reason));
    c.mend();
    EXPECT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);
  }
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);
}

TEST_F(LearnedLaunchTest, ACommandThatIsNotUTF8TextIsNotLearned) {
  installClock();
  AppState& s = start();
  w.world.launch(kClock, LaunchCommand{program(), {"xclock", "-title", "caf\xE9"}, "/home/tester"});
  w.settle();
  s.refresh();
  EXPECT_FALSE(std::filesystem::exists(learnedPath()));
  EXPECT_TRUE(w.log->contains("store", os::LogLevel::info,
                              "how to start xclock is not kept: its command is not UTF-8 text within bounds"));
}

TEST_F(LearnedLaunchTest, OnlyProcessesOfThisUserWithoutADesktopEntryAreLearned) {
  installClock();
  os::SimApp editor = simApp("org.example.Editor", "Editor");
  editor.command = LaunchCommand{"/usr/bin/editor", {"editor"}, ""};
  w.world.installApp(editor);
  AppState& s = start();
  w.world.launch("org.example.Editor");  // it has a desktop entry: nothing to learn
  const os::Pid clock = w.world.launch(kClock);
  w.world.process(clock)->otherUser = true;
  w.settle();
  s.refresh();
  EXPECT_FALSE(std::filesystem::exists(learnedPath()));
  EXPECT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);  // running
  w.world.terminate(clock);
  w.settle();
  EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not installed");
}

}  // namespace
}  // namespace tarnhold::app::testing
