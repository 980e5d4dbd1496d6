// Applications as Linux runs them, through the X11 session with real clients: windows that only take certain
// sizes (a terminal's cells, a client with large steps), a terminal's title beyond Latin-1, a Tk program without a
// process id or a class of its own, the command a process was started with and starting one again, and this program's
// own windows.

#include "process_info.h"
#include "x11_connection.h"
#include "x11_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnhold::os::test {
namespace {

struct X11LinuxAppsTest : X11Test {
  Accessibility& ax() { return session->accessibility(); }
  Workspace& workspace() { return session->workspace(); }

  // Waits until the session knows the process as a running application.
  std::optional<RunningApplication> application(int pid) {
    std::optional<RunningApplication> app;
    waitUntil([&] {
      app = workspace().runningApplicationWithProcessIdentifier(pid);
      return app.has_value();
    });
    return app;
  }

  // Writes a size and waits until the window manager has acted on it: the frame it gives, once it differs from
  // `before` and two readings agree (a window manager without a GPU may take its time).
  std::optional<Rect> resized(const Element& w, Size size, const Rect& before) {
    EXPECT_EQ(writeAndWait(w, ax::kSize, size), AXError::success);
    std::optional<Rect> previous;
    std::optional<Rect> now;
    waitUntil([&] {
      previous = now;
      now = frameOf(w);
      return previous && now && *previous == *now && *now != before;
    });
    return now;
  }
};

TEST_F(X11LinuxAppsTest, WindowsThatTakeOnlyCertainSizesGetTheSizeTheirHintsAllow) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"a terminal's character cells", {"xterm", "-T", "cells", "-geometry", "60x15+200+200", "-e", "sleep", "600"}},
      {"steps of 50 by 40 over a base of 10 by 20, at least 110 by 100",
       {hintsClientPath(), "steps", "410", "340", "10", "20", "50", "40", "110", "100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(c.argv);
    const std::vector<Element> windows = windowsOf(client.pid());
    ASSERT_EQ(windows.size(), 1u);
    const Element w = windows.front();
    const std::optional<SizeHints> hints = ax().copyAttributeValue(w, ax::kSizeHints).sizeHints();
    ASSERT_TRUE(hints);
    EXPECT_GT(hints->widthIncrement, 1);
    EXPECT_GT(hints->heightIncrement, 1);
    const std::optional<Rect> start = frameOf(w);
    ASSERT_TRUE(start);
    // The frame it has is a size it allows.
    EXPECT_EQ(hints->allowedSize(tarnhold::Size{start->width, start->height}),
              (tarnhold::Size{start->width, start->height}));

    // A size between two steps: the window manager gives the one the hints allow, which is a step further.
    const tarnhold::Size asked{start->width + hints->widthIncrement + 3, start->height + hints->heightIncrement + 3};
    const tarnhold::Size allowed = hints->allowedSize(asked);
    EXPECT_EQ(allowed, (tarnhold::Size{start->width + hints->widthIncrement, start->height + hints->heightIncrement}));
    const std::optional<Rect> got = resized(w, Size{asked.width, asked.height}, *start);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->width, allowed.width, 1.0);
    EXPECT_NEAR(got->height, allowed.height, 1.0);
  }
  // A window that states no hints has none.
  const xcb_window_t plain = display->createWindow(200, 100, "Plain");
  display->map(plain);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);
  EXPECT_EQ(ax().copyAttributeValue(Element{getpid(), false, plain, 0}, ax::kSizeHints).error, AXError::noValue);
  display->destroy(plain);
}

TEST_F(X11LinuxAppsTest, ATkProgramIsKnownByTheScriptItsInterpreterRuns) {
  // tkinter's windows have no process id and the class "Tk" (instance "tk") whatever the program.
  const std::string folder = testHome() + "/tk";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/demo_app.py") << "import tkinter\nroot = tkinter.Tk()\nroot.title('demo')\n"
                                            "root.geometry('300x200+250+250')\nroot.mainloop()\n";
  Client tk({"/usr/bin/python3", folder + "/demo_app.py"});
  const std::vector<Element> windows = windowsOf(tk.pid());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(display->cardinals(static_cast<xcb_window_t>(windows.front().id), "_NET_WM_PID").empty());
  const std::optional<RunningApplication> app = application(tk.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier, "demo_app.py");
  EXPECT_EQ(app->localizedName, "demo_app.py");
  EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
}

TEST_F(X11LinuxAppsTest, PythonRunningAModuleIsKnownByTheModule) {
  // "python3 -m tkinter" shows tkinter's own demonstration window, of class "Tk" like every tkinter program.
  Client tk({"/usr/bin/python3", "-m", "tkinter"});
  ASSERT_EQ(windowsOf(tk.pid()).size(), 1u);
  const std::optional<RunningApplication> app = application(tk.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier, "tkinter");
  EXPECT_EQ(app->localizedName, "tkinter");
  EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
  const std::optional<LaunchCommand> command = workspace().processCommand(tk.pid());
  ASSERT_TRUE(command);
  EXPECT_EQ(command->arguments, (std::vector<std::string>{"/usr/bin/python3", "-m", "tkinter"}));
}

TEST_F(X11LinuxAppsTest, AProcessWhoseProgramWasDeletedIsNotLearned) {
  const std::string folder = testHome() + "/deleted";
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/xlogo";
  std::filesystem::copy_file("/usr/bin/xlogo", copy);
  Client logo({copy, "-geometry", "200x200+300+300"});
  ASSERT_EQ(windowsOf(logo.pid()).size(), 1u);
  ASSERT_TRUE(workspace().processCommand(logo.pid()));
  std::filesystem::remove(copy);
  EXPECT_FALSE(workspace().processCommand(logo.pid())) << "what lies at its path now is another program";
}

TEST_F(X11LinuxAppsTest, AStartedCommandsOutputGoesNowhere) {
  // This process's own output for the while, in a file.
  const std::string captured = testHome() + "/our-output";
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  ::dup2(file, 2);
  ::close(file);
  const std::string sh = std::filesystem::canonical("/bin/sh").string();
  std::optional<RunningApplication> started;
  bool completed = false;
  workspace().launchCommand(
      "chatter",
      LaunchCommand{sh, {"sh", "-c", "echo to-out; echo to-err >&2; echo done >\"$0\"", "marker"}, testHome()},
      [&](auto app, auto) {
        started = app;
        completed = true;
      });
  const bool ran = waitUntil([&] { return completed; }) && started &&
                   waitUntil([&] { return std::filesystem::exists(testHome() + "/marker"); }) &&
                   waitUntil([&] { return !processAlive(started->processIdentifier); });
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ASSERT_TRUE(ran);
  std::ifstream in(captured);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(output.find("to-out"), std::string::npos) << output;
  EXPECT_EQ(output.find("to-err"), std::string::npos) << output;
}

TEST_F(X11LinuxAppsTest, ACommandSomeoneElseCouldHaveChangedIsNotStarted) {
  const std::string folder = testHome() + "/open";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/runner";
  std::filesystem::copy_file(std::filesystem::canonical("/usr/bin/touch"), program);
  ::chmod(folder.c_str(), 0777);
  bool completed = false;
  std::optional<std::string> error;
  std::optional<RunningApplication> started;
  workspace().launchCommand("runner", LaunchCommand{program, {"runner", folder + "/ran"}, folder},
                            [&](auto app, auto e) {
                              started = app;
                              error = e;
                              completed = true;
                            });
  ASSERT_TRUE(waitUntil([&] { return completed; }));
  EXPECT_FALSE(started);
  EXPECT_EQ(error, "The program could not be trusted.");
  // Made private, it starts.
  ::chmod(folder.c_str(), 0755);
  completed = false;
  workspace().launchCommand("runner", LaunchCommand{program, {"runner", folder + "/ran"}, folder},
                            [&](auto app, auto e) {
                              started = app;
                              error = e;
                              completed = true;
                            });
  ASSERT_TRUE(waitUntil([&] { return completed; }));
  ASSERT_TRUE(started) << error.value_or("");
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(folder + "/ran"); }));
}

TEST_F(X11LinuxAppsTest, ATerminalsTitleBeyondLatinOneIsReadAsItWasGiven) {
  // In a UTF-8 locale xterm writes a title that is not all Latin-1 into WM_NAME as COMPOUND_TEXT (here the
  // ellipsis from JIS X 0208 and the dash in a UTF-8 segment), and no _NET_WM_NAME.
  const std::string title = "Quarterly report \xe2\x80\xa6 \xe2\x80\x94 vim main.cpp";
  Client terminal({"env", "LC_ALL=C.UTF-8", "xterm", "-T", title, "-geometry", "60x10+200+200", "-e", "sleep", "600"});
  const std::vector<Element> windows = windowsOf(terminal.pid());
  ASSERT_EQ(windows.size(), 1u);
  const auto window = static_cast<xcb_window_t>(windows.front().id);
  auto typeOf = [&](const char* property) {
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        display->c(),
        xcb_get_property(display->c(), 0, window, display->atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply ? reply->type : xcb_atom_t{XCB_ATOM_NONE};
  };
  ASSERT_EQ(typeOf("WM_NAME"), display->atom("COMPOUND_TEXT"));
  ASSERT_EQ(typeOf("_NET_WM_NAME"), xcb_atom_t{XCB_ATOM_NONE});
  EXPECT_EQ(ax().copyAttributeValue(windows.front(), ax::kTitle).string(), title);
}

TEST_F(X11LinuxAppsTest, AProgramOnTheSearchPathIsInstalledUnderItsNameOnly) {
  EXPECT_TRUE(workspace().programInstalled("xclock"));
  EXPECT_FALSE(workspace().programInstalled("tarnhold-no-such-program"));
  // An identifier never reaches another path.
  for (const char* id : {"/usr/bin/xclock", "../bin/xclock", "bin/xclock", ".", "..", ""}) {
    EXPECT_FALSE(workspace().programInstalled(id)) << id;
  }
}

TEST_F(X11LinuxAppsTest, AProcessCommandIsReadAndStartedAgainAsAnArgumentVector) {
  Client clock({"xclock", "-digital", "-geometry", "+300+300"});
  ASSERT_EQ(windowsOf(clock.pid()).size(), 1u);
  const std::optional<LaunchCommand> command = workspace().processCommand(clock.pid());
  ASSERT_TRUE(command);
  EXPECT_EQ(command->executable, std::filesystem::canonical("/usr/bin/xclock").string());
  EXPECT_EQ(command->arguments, (std::vector<std::string>{"xclock", "-digital", "-geometry", "+300+300"}));
  EXPECT_FALSE(command->workingFolder.empty());
  EXPECT_FALSE(workspace().processCommand(0x3FFFFFFF));  // no such process

  // Started again: a process of its own, known under the identifier it was started as from its start.
  std::optional<RunningApplication> started;
  std::optional<std::string> error;
  bool completed = false;
  workspace().launchCommand("xclock", *command, [&](auto app, auto e) {
    started = app;
    error = e;
    completed = true;
  });
  ASSERT_TRUE(waitUntil([&] { return completed; }));
  ASSERT_TRUE(started) << error.value_or("");
  EXPECT_EQ(started->bundleIdentifier, "xclock");
  EXPECT_NE(started->processIdentifier, clock.pid());
  EXPECT_EQ(windowsOf(started->processIdentifier).size(), 1u);

  // Ended, it is reaped: nothing of it stays behind.
  const Pid again = started->processIdentifier;
  ::kill(again, SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(again)); }));
}

TEST_F(X11LinuxAppsTest, ACommandIsNeverReadByAShellAndStartsInItsFolder) {
  const std::string folder = testHome() + "/launched";
  std::filesystem::create_directories(folder);
  const std::string touch = std::filesystem::canonical("/usr/bin/touch").string();
  bool completed = false;
  std::optional<RunningApplication> started;
  workspace().launchCommand("touch", LaunchCommand{touch, {"touch", "a b;touch c", "$(touch d)"}, folder},
                            [&](auto app, auto) {
                              started = app;
                              completed = true;
                            });
  ASSERT_TRUE(waitUntil([&] { return completed; }));
  ASSERT_TRUE(started);
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(folder + "/$(touch d)"); }));
  EXPECT_TRUE(std::filesystem::exists(folder + "/a b;touch c"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/c"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/d"));

  // What is not an absolute path to an executable file is refused.
  for (const LaunchCommand& refused : {LaunchCommand{"touch", {"touch", "x"}, folder},
                                       LaunchCommand{folder, {"launched"}, folder}, LaunchCommand{touch, {}, folder}}) {
    completed = false;
    std::optional<std::string> error;
    workspace().launchCommand("touch", refused, [&](auto, auto e) {
      error = e;
      completed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return completed; }));
    EXPECT_TRUE(error) << refused.executable;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
}

TEST_F(X11LinuxAppsTest, ThisProgramsOwnWindowsMakeNoRegularApplication) {
  const xcb_window_t own = display->createWindow(200, 100, "Settings");
  display->map(own);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);
  const std::optional<RunningApplication> self = application(getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->activationPolicy, ActivationPolicy::accessory);
  // Another process with a window like it is a regular application.
  Client logo({"xlogo", "-geometry", "200x200+300+300"});
  ASSERT_EQ(windowsOf(logo.pid()).size(), 1u);
  const std::optional<RunningApplication> other = application(logo.pid());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->activationPolicy, ActivationPolicy::regular);
  display->destroy(own);
}

}  // namespace
}  // namespace tarnhold::os::test
