// Applications through the workspace: identities from desktop entries, launching an entry, and opening
// addresses and files with the desktop's default applications, each as one argument and never through a shell.

#include "desktop_entries.h"
#include "tarnhold/os/recording_log_sink.h"
#include "x11_test_support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnhold::os::test {
namespace {

void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

struct X11WorkspaceTest : X11Test {
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    const std::string apps = testDataHome() + "/applications";
    writeFile(apps + "/org.example.Clock.desktop",
              "[Desktop Entry]\nType=Application\nName=Example Clock\nExec=xclock -geometry 200x150+60+60\n"
              "StartupWMClass=XClock\n");
    // Shows its window a while after it started.
    writeFile(apps + "/org.example.SlowClock.desktop",
              "[Desktop Entry]\nType=Application\nName=Slow Clock\n"
              "Exec=sh -c \"sleep 1; exec xclock -geometry 200x150+80+80\"\n");
    recordFile = testHome() + "/opened.txt";
    const std::string recorder = testHome() + "/recorder";
    // Writes the number of its arguments, then each on a line of its own.
    writeFile(recorder, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                            recordFile + ".part\" && mv \"" + recordFile + ".part\" \"" + recordFile + "\"\n");
    chmod(recorder.c_str(), 0755);
    writeFile(apps + "/org.example.Recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + recorder +
                  " %u\nMimeType=x-scheme-handler/x-tarnhold-test;text/plain;application/octet-stream;\n");
    // Says where its output goes, and says something on both.
    outputsFile = testHome() + "/outputs.txt";
    const std::string talker = testHome() + "/talker";
    writeFile(talker,
              "#!/bin/sh\no=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
              "echo talker-out; echo talker-err >&2\n"
              "printf '%s\\n%s\\n' \"$o\" \"$e\" > \"" +
                  outputsFile + ".part\" && mv \"" + outputsFile + ".part\" \"" + outputsFile + "\"\n");
    chmod(talker.c_str(), 0755);
    writeFile(apps + "/org.example.Talker.desktop",
              "[Desktop Entry]\nType=Application\nName=Talker\nNoDisplay=true\nExec=" + talker +
                  " %u\nMimeType=x-scheme-handler/x-tarnhold-talk;\n");
    writeFile(testConfigHome() + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/x-tarnhold-test=org.example.Recorder.desktop\n"
              "text/plain=org.example.Recorder.desktop\napplication/octet-stream=org.example.Recorder.desktop\n"
              "x-scheme-handler/x-tarnhold-talk=org.example.Talker.desktop\n");
    std::filesystem::remove(recordFile);
    std::filesystem::remove(outputsFile);
  }

  // Where the talker's standard output and error went, once it has run.
  std::optional<std::vector<std::string>> outputs() {
    if (!waitUntil([&] { return std::filesystem::exists(outputsFile); })) return std::nullopt;
    std::ifstream in(outputsFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(outputsFile);
    return lines;
  }

  // The arguments the recorder was started with, once it has run.
  std::optional<std::vector<std::string>> recorded() {
    if (!waitUntil([&] { return std::filesystem::exists(recordFile); })) return std::nullopt;
    std::ifstream in(recordFile);
    std::string line;
    std::getline(in, line);
    const int count = std::stoi(line);
    std::vector<std::string> args;
    for (int i = 0; i < count && std::getline(in, line); ++i) args.push_back(line);
    std::filesystem::remove(recordFile);
    return args;
  }

  std::string recordFile;
  std::string outputsFile;
};

TEST_F(X11WorkspaceTest, AWindowsDesktopEntryNamesItsApplication) {
  // Started without the entry, xclock's window class leads to the entry whose StartupWMClass it is.
  Client clock({"xclock"});
  windowsOf(clock.pid());
  const auto app = session->workspace().runningApplicationWithProcessIdentifier(clock.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier, "org.example.Clock");
  EXPECT_EQ(app->localizedName, "Example Clock");
  EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
  EXPECT_FALSE(app->isTerminated);
  EXPECT_EQ(session->accessibility().copyAttributeValue(Element::application(clock.pid()), ax::kTitle).string(),
            "Example Clock");
}

TEST_F(X11WorkspaceTest, AWindowThatNamesNoEntryIsKnownByItsExecutable) {
  // This test process is the client: a toolkit's generic window class, an application id no entry has, and an
  // executable that an entry installed just now starts.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  writeFile(testDataHome() + "/applications/org.example.Runner.desktop",
            "[Desktop Entry]\nType=Application\nName=Test Runner\nNoDisplay=true\nExec=" + self + " %F\n");
  const xcb_window_t w = display->createWindow(200, 100, "Runner");
  display->setText(w, "WM_CLASS", "STRING", std::string("t\0Toplevel\0", 11));
  display->setText(w, "_GTK_APPLICATION_ID", "UTF8_STRING", "org.example.NoEntry");
  display->map(w);
  ASSERT_EQ(windowsOf(getpid()).size(), 1u);
  const auto app = session->workspace().runningApplicationWithProcessIdentifier(getpid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier, "org.example.Runner");
  EXPECT_EQ(app->localizedName, "Test Runner");
  display->destroy(w);
}

TEST_F(X11WorkspaceTest, LaunchesAnApplicationByItsIdentifier) {
  std::vector<RunningApplication> launches;
  Subscription s = session->workspace().observeLaunches([&](const RunningApplication& a) { launches.push_back(a); });
  const std::optional<std::string> location = session->workspace().urlForApplication("org.example.Clock");
  ASSERT_TRUE(location);
  EXPECT_EQ(*location, testDataHome() + "/applications/org.example.Clock.desktop");
  EXPECT_EQ(session->workspace().applicationName("org.example.Clock"), "Example Clock");

  std::optional<RunningApplication> started;
  std::optional<std::string> error;
  bool completed = false;
  session->workspace().openApplication(*location, [&](auto app, auto e) {
    started = app;
    error = e;
    completed = true;
  });
  EXPECT_FALSE(completed);  // never inside the call
  ASSERT_TRUE(waitUntil([&] { return completed; }));
  ASSERT_TRUE(started) << error.value_or("");
  const Pid pid = started->processIdentifier;
  EXPECT_EQ(started->bundleIdentifier, "org.example.Clock");
  // The launch notice comes with the first window, under the entry's identifier.
  ASSERT_TRUE(waitUntil([&] { return !launches.empty(); }));
  EXPECT_EQ(launches.front().processIdentifier, pid);
  EXPECT_EQ(launches.front().bundleIdentifier, "org.example.Clock");
  EXPECT_EQ(windowsOf(pid).size(), 1u);

  // Asked again while it runs: no second copy.
  std::optional<RunningApplication> again;
  session->workspace().openApplication(*location, [&](auto app, auto) { again = app; });
  ASSERT_TRUE(waitUntil([&] { return again.has_value(); }));
  EXPECT_EQ(again->processIdentifier, pid);
  EXPECT_EQ(launches.size(), 1u);
  ::kill(pid, SIGTERM);
}

TEST_F(X11WorkspaceTest, AnApplicationStartedByUsRunsFromItsLaunchBeforeItHasAWindow) {
  std::vector<RunningApplication> launches;
  Subscription s = session->workspace().observeLaunches([&](const RunningApplication& a) { launches.push_back(a); });
  const std::optional<std::string> location = session->workspace().urlForApplication("org.example.SlowClock");
  ASSERT_TRUE(location);
  auto launch = [&] {
    std::optional<RunningApplication> started;
    bool completed = false;
    session->workspace().openApplication(*location, [&](auto app, auto) {
      started = app;
      completed = true;
    });
    waitUntil([&] { return completed; });
    return started;
  };
  const std::optional<RunningApplication> first = launch();
  ASSERT_TRUE(first);
  const Pid pid = first->processIdentifier;
  // Asked again before its window shows (a group restore pressed twice): the same process, no second copy.
  const std::optional<RunningApplication> second = launch();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->processIdentifier, pid);
  if (second->processIdentifier != pid) ::kill(second->processIdentifier, SIGTERM);
  const auto windows = session->accessibility().copyAttributeValue(Element::application(pid), ax::kWindows);
  EXPECT_TRUE(windows.elements() && windows.elements()->empty());
  const auto listed = session->workspace().runningApplicationWithProcessIdentifier(pid);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->bundleIdentifier, "org.example.SlowClock");
  EXPECT_EQ(listed->localizedName, "Slow Clock");
  EXPECT_EQ(listed->activationPolicy, ActivationPolicy::regular);

  // Ended before it showed a window: announced as ended, and the next request starts it anew.
  std::vector<RunningApplication> ended;
  Subscription t = session->workspace().observeTerminations([&](const RunningApplication& a) { ended.push_back(a); });
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return !ended.empty(); }));
  EXPECT_EQ(ended.front().processIdentifier, pid);
  EXPECT_FALSE(session->workspace().runningApplicationWithProcessIdentifier(pid));
  const std::optional<RunningApplication> third = launch();
  ASSERT_TRUE(third);
  const Pid again = third->processIdentifier;
  EXPECT_NE(again, pid);

  // Its window comes: the launch notice, once, under the entry's identifier.
  EXPECT_EQ(windowsOf(again).size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !launches.empty(); }));
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches.front().processIdentifier, again);
  EXPECT_EQ(launches.front().bundleIdentifier, "org.example.SlowClock");
  ::kill(again, SIGTERM);
}

TEST_F(X11WorkspaceTest, UnknownAndMalformedIdentifiersFindNoApplication) {
  for (const char* id : {"org.example.Missing", "../applications/org.example.Clock", "org/example.Clock", "-x", "..",
                         ".hidden", "", "org.example.Clock.desktop/"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(session->workspace().urlForApplication(id));
    EXPECT_FALSE(session->workspace().applicationName(id));
  }
  std::optional<std::string> error;
  session->workspace().openApplication(testHome() + "/nothing.desktop", [&](auto, auto e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, "The application could not be found.");
}

TEST_F(X11WorkspaceTest, DesktopEntryIdentifiersAreChecked) {
  struct Case {
    const char* id;
    bool valid;
  };
  const Case cases[] = {{"org.example.Editor", true},
                        {"firefox-esr", true},
                        {"kde4-kate_2", true},
                        {"", false},
                        {"-n", false},
                        {".x", false},
                        {"a..b", false},
                        {"a/b", false},
                        {"a b", false},
                        {"a;b", false},
                        {"\xc3\xa9", false},
                        {"a\nb", false}};
  for (const Case& c : cases) EXPECT_EQ(DesktopEntries::isValidID(c.id), c.valid) << c.id;
  EXPECT_FALSE(DesktopEntries::isValidID(std::string(256, 'a')));
}

TEST_F(X11WorkspaceTest, OpensAddressesAndFilesAsOneArgument) {
  Workspace& ws = session->workspace();
  // Characters a shell would act on reach the application untouched, as one argument.
  const std::string address = "x-tarnhold-test:a;b&c|d$(touch x)`y` 'q'";
  ASSERT_TRUE(ws.openURL(address));
  EXPECT_EQ(recorded(), (std::vector<std::string>{address}));

  const std::string file = testHome() + "/notes -v.txt";
  writeFile(file, "hello\n");
  ASSERT_TRUE(ws.openFile(file, "text/plain"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{file}));

  // Without a scheme, or not absolute: refused, nothing started.
  EXPECT_FALSE(ws.openURL("-x-tarnhold-test:a"));
  EXPECT_FALSE(ws.openURL("example.com"));
  EXPECT_FALSE(ws.openFile("notes.txt", "text/plain"));
  EXPECT_FALSE(ws.openFile("-v", "text/plain"));
  EXPECT_EQ(ws.openURL("example.com").failure, kNoSchemeRefusal);
  EXPECT_EQ(ws.openFile("notes.txt", "text/plain").failure, kNotAbsoluteRefusal);
  // Nothing is set to open it: said in plain words; the log keeps GIO's.
  const auto log = std::make_shared<RecordingLogSink>();
  const ScopedLogSink scoped(log);
  const OpenResult unhandled = ws.openURL("x-tarnhold-none:a");
  EXPECT_FALSE(unhandled);
  EXPECT_EQ(unhandled.failure, "No application is set to open web addresses.");
  const OpenResult untyped = ws.openFile(file, "application/x-tarnhold-none");
  EXPECT_FALSE(untyped);
  EXPECT_EQ(untyped.failure, "No application is set to open this kind of file.");
  const std::vector<std::string> logged = log->messages("restore");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(logged[0], ::testing::StartsWith("could not open x-tarnhold-none:a: "));
  EXPECT_THAT(logged[0], ::testing::Not(::testing::HasSubstr("No application is set")));
  EXPECT_EQ(logged[1], "could not open " + file +
                           " (application/x-tarnhold-none): no default application for application/x-tarnhold-none");
  // The Accessibility settings address: access is always granted here, nothing to open.
  EXPECT_TRUE(ws.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
  EXPECT_FALSE(std::filesystem::exists(recordFile));
}

// What a launched application or an address's handler writes is not Tarnhold's output.
TEST_F(X11WorkspaceTest, StartedApplicationsAndHandlersWriteToDevNull) {
  Workspace& ws = session->workspace();
  const std::vector<std::string> devNull = {"/dev/null", "/dev/null"};
  ASSERT_TRUE(ws.openURL("x-tarnhold-talk:hello"));
  EXPECT_EQ(outputs(), devNull);

  const std::optional<std::string> location = ws.urlForApplication("org.example.Talker");
  ASSERT_TRUE(location);
  bool answered = false;
  std::optional<std::string> error;
  ws.openApplication(*location, [&](auto, std::optional<std::string> e) {
    answered = true;
    error = std::move(e);
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(outputs(), devNull);
}

}  // namespace
}  // namespace tarnhold::os::test
