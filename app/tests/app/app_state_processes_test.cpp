// Applications as Linux runs them, through the application state on the simulated world: one application with
// several processes is one row, remembered and checked for drift as a whole; an application without a desktop
// entry is learned while it runs and started again from what was learned, and the group editor says of a member
// what the group's restore does.

#include "command_world.h"
#include "tarnhold/learned_launches.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // A clock without a desktop entry; its window comes up at once. `onPath`: its program is on the search path
  // under the clock's identifier too.
  void installClock(bool onPath = false) {
    std::filesystem::create_directories(w.home + "/bin");
    writeText(program(), "#!/bin/sh\n");
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
    os::SimApp clock = simApp(kClock, "xclock");
    clock.hasDesktopEntry = false;
    clock.programOnPath = onPath;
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

// A learned command that could run what another user put there is not started: a program in a folder
// another user could write, a script in a folder others may add to (Python looks for the script's modules beside
// it first), a pipe where the script was. The editor, the notice and the log say why; the log once.
TEST_F(LearnedLaunchTest, ALearnedCommandSomeoneElseCouldHaveChangedIsNotStartedAndEveryoneSaysWhy) {
  installClock();
  AppState& s = start();
  const std::string shared = w.home + "/shared";
  std::filesystem::create_directories(shared);
  const std::string script = shared + "/notetool.py";
  writeText(script, "print()\n");
  const os::Pid clock = w.world.launch(kClock, LaunchCommand{program(), {"xclock", "-digital", script}, w.home});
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
      {"the script in a sticky folder others may add to", [&] { return ::chmod(shared.c_str(), 01777) == 0; },
       [&] { ::chmod(shared.c_str(), 0755); }, shared, "may be written by others"},
      {"the script gone from a sticky folder others may add to",
       [&] { return std::filesystem::remove(script) && ::chmod(shared.c_str(), 01777) == 0; },
       [&] {
         ::chmod(shared.c_str(), 0755);
         writeText(script, "print()\n");
       },
       shared, "may be written by others"},
      {"a pipe where the script was",
       [&] { return std::filesystem::remove(script) && ::mkfifo(script.c_str(), 0644) == 0; },
       [&] {
         std::filesystem::remove(script);
         writeText(script, "print()\n");
       },
       script, "is a pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.spoil()) {
      std::cout << "skipped (cannot be set up here): " << c.name << "\n";
      continue;
    }
    EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not started: " + c.path + " " + c.reason);
    s.restore(clockGroup());
    EXPECT_EQ(notice(), "Desk: skipped 1. xclock: not started, because " + c.path + " " + c.reason + ".");
    // Once per cause over the whole test, though the editor and the restore both asked (and a cause may come
    // again).
    const std::string why = std::string(kClock) + " is not started: " + c.path + " " + c.reason;
    const std::vector<std::string> told = w.log->messages("restore");
    EXPECT_EQ(std::count(told.begin(), told.end(), why), 1);
    EXPECT_TRUE(w.log->contains("restore", os::LogLevel::error, why));
    EXPECT_TRUE(w.log->contains("restore", os::LogLevel::info, "group Desk: xclock is not started"));
    c.mend();
    EXPECT_EQ(s.memberStatus(kClock, clockGroup()), std::nullopt);
  }
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);
}

// A command learned before such commands were refused, naming a descriptor of the process it ran in: checked
// whole, it is not started either.
TEST_F(LearnedLaunchTest, ALearnedCommandNamingAProcesssOwnFilesIsNotStarted) {
  installClock();
  start();
  const os::Pid clock = w.world.launch(kClock);
  w.settle();
  w.world.terminate(clock);
  w.settle();
  std::optional<LearnedLaunches::Contents> contents = LearnedLaunches::decode(readText(learnedPath()));
  ASSERT_TRUE(contents);
  contents->applications.at(kClock).command.arguments.push_back("/proc/self/fd/3");
  writeText(learnedPath(), LearnedLaunches::encode(*contents));
  w.state.reset();
  AppState& s = start();
  EXPECT_EQ(s.memberStatus(kClock, clockGroup()), "not started: /proc/self/fd/3 is under /proc");
  s.restore(clockGroup());
  EXPECT_EQ(notice(), "Desk: skipped 1. xclock: not started, because /proc/self/fd/3 is under /proc.");
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);
}

// A program that is there but has never been seen running here is not "not installed": nothing has shown yet
// how it is started, and it is learned once the user starts it. What is not there is not installed.
TEST_F(LearnedLaunchTest, AnInstalledProgramNotYetSeenRunningIsNotCalledNotInstalled) {
  installClock(true);
  AppState& s = start();
  LayoutGroup both = clockGroup();
  both.apps.push_back("org.example.Gone");
  EXPECT_EQ(s.memberStatus(kClock, both), "not learned yet: start it once");
  EXPECT_EQ(s.memberStatus("org.example.Gone", both), "not installed");
  s.restore(both);
  EXPECT_EQ(notice(),
            "Desk: not installed 1, skipped 1. xclock: Tarnhold has not yet seen how to start it and "
            "learns that when you start it once.");
  s.restore(both);
  const std::string why = "xclock is not started: how to start it is learned when the user starts it once";
  const std::vector<std::string> told = w.log->messages("restore");
  EXPECT_EQ(std::count(told.begin(), told.end(), why), 1);
  EXPECT_TRUE(w.log->contains("restore", os::LogLevel::info, "group Desk: xclock is not started"));
  EXPECT_TRUE(w.log->contains("restore", os::LogLevel::error, "group Desk: org.example.Gone is not installed"));
  EXPECT_EQ(w.world.countCalls("launchCommand"), 0u);

  // Once seen running it is learned, and started from then on.
  const os::Pid clock = w.world.launch(kClock);
  w.settle();
  w.world.terminate(clock);
  w.settle();
  EXPECT_EQ(s.memberStatus(kClock, both), "not remembered");
  s.restore(both);
  EXPECT_EQ(notice(), "Desk: launched 1, no layout for 1, not installed 1.");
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
