// What the session says at its start about the X server it finds: a server without the X Resource extension, on
// which no window's process can be known, is named in the log; the test server, which has it, is not.

#include "x11_test_support.h"

#include "tarnhold/os/recording_log_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace tarnhold::os::test {
namespace {

const std::string kNoXRes =
    "the X server has no X Resource extension (1.2 or later): no window's process is known, so no window can be "
    "remembered or restored";

// An X server of the test's own, started without the X Resource extension (and with no window manager). Xvfb
// picks a free display and writes its number once it accepts connections.
class ServerWithoutXRes {
 public:
  ServerWithoutXRes() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string args[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-extension", "X-Resource"};
    char* argv[std::size(args) + 1] = {};
    for (std::size_t i = 0; i < std::size(args); ++i) argv[i] = args[i].data();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The number, up to its line break; the guard only keeps a broken server from holding the test.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string number;
    while (pid_ > 0 && (number.empty() || number.back() != '\n') && std::chrono::steady_clock::now() < guard) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!number.empty() && number.back() == '\n') display_ = ":" + number.substr(0, number.size() - 1);
  }
  ~ServerWithoutXRes() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ServerWithoutXRes(const ServerWithoutXRes&) = delete;
  ServerWithoutXRes& operator=(const ServerWithoutXRes&) = delete;

  // Empty when it did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(X11SessionStart, AServerWithoutTheXResourceExtensionIsNamedInTheLogAndOneWithItIsNot) {
  std::string why;
  ASSERT_TRUE(prepareTestEnvironment(&why)) << why;
  auto log = std::make_shared<RecordingLogSink>();
  ScopedLogSink scope(log);
  QtMainQueue queue;

  {
    X11Session::Opened opened = X11Session::open(queue);
    ASSERT_TRUE(opened.session) << opened.error;
    EXPECT_FALSE(log->contains("restore", LogLevel::info, kNoXRes));
  }

  const ServerWithoutXRes server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  log->clear();
  X11Session::Opened opened = X11Session::open(queue, server.display().c_str());
  ASSERT_TRUE(opened.session) << opened.error;
  // Said once, at the start.
  const std::vector<LogRecord> records = log->records();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const LogRecord& r) {
                            return r.category == "restore" && r.level == LogLevel::info && r.message() == kNoXRes;
                          }),
            1);
}

}  // namespace
}  // namespace tarnhold::os::test
