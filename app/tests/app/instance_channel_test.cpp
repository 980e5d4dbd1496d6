// The running instance's door for a second start: the one request is heard, anything else is closed unheard
// within its bounds, only this user gets in, and a program out of descriptors waits for them rather than spin.

#include "tarnhold/app/instance_channel.h"
#include "../../../core/tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace tarnhold::app {
namespace {

// A raw client: connects and sends `bytes`, then reads until the other side closes or `waitMs` passes.
struct RawClient {
  int fd = -1;
  explicit RawClient(const std::string& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~RawClient() {
    if (fd >= 0) ::close(fd);
  }
  bool connected() const { return fd >= 0; }
  void send(const std::string& bytes) const { (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Whether the other side has closed: a read that answers end of file (or an error) without blocking.
  bool closedByServer() const {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
  }
};

struct ChannelWorld {
  tarnhold::testing::TempDir temp;
  std::string path = temp / "instance.socket";
  int shows = 0;
  std::unique_ptr<InstanceChannel> channel;

  explicit ChannelWorld(InstanceChannel::Limits limits = {}) {
    std::string problem;
    channel = InstanceChannel::listen(path, [this] { ++shows; }, &problem, limits);
    EXPECT_TRUE(channel) << problem;
  }
  // The second start's call, on a thread of its own while this one runs the event loop.
  bool ask(int timeoutMs = 5000) {
    std::future<bool> answer = std::async(std::launch::async, [this, timeoutMs] {
      return InstanceChannel::askToShow(path, timeoutMs);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                timeoutMs + 5000));
    return answer.get();
  }
  // Waits for the count of shows to reach `n`, then checks that it stays there.
  bool shownTimes(int n) {
    const bool reached = QTest::qWaitFor([&] { return shows >= n; }, 5000);
    QTest::qWait(20);
    return reached && shows == n;
  }
};

TEST(InstanceChannel, ASecondStartIsHeardAndAnswered) {
  ChannelWorld w;
  struct stat st {};
  ASSERT_EQ(::lstat(w.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its owner may connect";

  EXPECT_TRUE(w.ask());
  EXPECT_TRUE(w.shownTimes(1)) << w.shows;
  EXPECT_TRUE(w.ask());
  EXPECT_TRUE(w.shownTimes(2)) << w.shows;

  w.channel.reset();
  EXPECT_FALSE(std::filesystem::exists(w.path)) << "the socket goes with the channel";
  EXPECT_FALSE(InstanceChannel::askToShow(w.path, 200)) << "nobody listening: no answer, and no wait";
}

TEST(InstanceChannel, ASecondStartWaitsForRoomInAFullBacklogUntilItsDeadline) {
  // A listener whose backlog is full: the second start's connect goes through once a connection is taken, and
  // gives up at its deadline when none is.
  tarnhold::testing::TempDir temp;
  const std::string path = temp / "instance.socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  ASSERT_FALSE(waiting.empty());

  EXPECT_FALSE(InstanceChannel::askToShow(path, 300)) << "no room before the deadline";

  std::future<bool> answer = std::async(std::launch::async, [&] { return InstanceChannel::askToShow(path, 10000); });
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Taking the connections that were there makes room; the one after them is the second start's.
  for (std::size_t i = 0; i < waiting.size(); ++i) ::close(::accept(listener, nullptr, nullptr));
  const int asker = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(asker, 0);
  char request[16] = {};
  ASSERT_EQ(::recv(asker, request, sizeof request, 0), static_cast<ssize_t>(InstanceChannel::kShowRequest.size()));
  ASSERT_EQ(::send(asker, InstanceChannel::kShownAnswer.data(), InstanceChannel::kShownAnswer.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(InstanceChannel::kShownAnswer.size()));
  EXPECT_TRUE(answer.get());
  ::close(asker);
  for (int fd : waiting) ::close(fd);
  ::close(listener);
}

TEST(InstanceChannel, ARequestSentWithTheConnectionIsAnsweredInTheTurnThatTakesIt) {
  // A loop that runs one long block per turn (a restore placing a window, say) takes a connection in one turn;
  // the request came with it and must not wait for another turn.
  ChannelWorld w;
  RawClient client(w.path);
  ASSERT_TRUE(client.connected());
  client.send(std::string(InstanceChannel::kShowRequest));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return w.channel->openConnections() > 0 || w.shows > 0;
      },
      5000));
  char answer[16] = {};
  EXPECT_EQ(::recv(client.fd, answer, sizeof answer, MSG_DONTWAIT),
            static_cast<ssize_t>(InstanceChannel::kShownAnswer.size()));
  EXPECT_EQ(std::string(answer), InstanceChannel::kShownAnswer);
  EXPECT_TRUE(w.shownTimes(1)) << w.shows;
}

TEST(InstanceChannel, AnythingButTheOneRequestIsClosedUnheard) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"another word", "quit\n"},
      {"the request and more", "show\nshow\n"},
      {"a flood", std::string(1 << 20, 's')},
      {"the request without its end, then more", "showx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelWorld w;
    RawClient client(w.path);
    ASSERT_TRUE(client.connected());
    std::thread sender([&] { client.send(c.bytes); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.closedByServer(); }, 5000));
    sender.join();
    QTest::qWait(20);
    EXPECT_EQ(w.shows, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.channel->openConnections() == 0; }, 5000));
  }
}

TEST(InstanceChannel, ASilentOrCrowdingClientIsBounded) {
  InstanceChannel::Limits limits;
  limits.connections = 2;
  limits.requestMilliseconds = 200;
  ChannelWorld w(limits);
  RawClient silent(w.path);
  RawClient half(w.path);
  half.send("sh");
  ASSERT_TRUE(silent.connected() && half.connected());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.channel->openConnections() == 2; }, 5000));
  RawClient third(w.path);
  EXPECT_TRUE(QTest::qWaitFor([&] { return third.closedByServer(); }, 5000)) << "beyond the limit: closed at once";
  EXPECT_TRUE(QTest::qWaitFor([&] { return silent.closedByServer() && half.closedByServer(); }, 5000))
      << "each has a short time to make its request";
  EXPECT_EQ(w.shows, 0);
  EXPECT_TRUE(w.ask()) << "and the door is open again";
  EXPECT_TRUE(w.shownTimes(1)) << w.shows;
}

TEST(InstanceChannel, AnotherUserCannotReachIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to switch to another user";
  ChannelWorld w;
  const pid_t child = ::fork();
  if (child == 0) {
    // Another user: the socket is its owner's only.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(RawClient(w.path).connected() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "connected as another user";
}

TEST(InstanceChannel, OnlyAStaleSocketIsReplaced) {
  tarnhold::testing::TempDir temp;
  const std::string file = temp / "instance.socket";
  std::ofstream(file) << "mine";
  std::string problem;
  EXPECT_FALSE(InstanceChannel::listen(file, [] {}, &problem));
  EXPECT_EQ(problem, "something other than a socket is in its place");
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "mine") << "left alone";

  // The socket of an instance that was killed: still there, nobody listening.
  const std::string stale = temp / "stale.socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  int shows = 0;
  std::unique_ptr<InstanceChannel> channel = InstanceChannel::listen(stale, [&shows] { ++shows; }, &problem);
  ASSERT_TRUE(channel) << problem;
  std::future<bool> answer = std::async(std::launch::async, [&] { return InstanceChannel::askToShow(stale, 5000); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows == 1; }, 5000));
  EXPECT_TRUE(answer.get());
}

// Counts the socket activations Qt delivers, to any object.
class SocketActivations : public QObject {
 public:
  SocketActivations() { QCoreApplication::instance()->installEventFilter(this); }
  ~SocketActivations() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++count;
    return false;
  }
};

// This process without a free descriptor while it lives: a lower limit, filled up.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(highest + 16);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
    full_ = errno == EMFILE;
  }
  ~DescriptorsUsedUp() { release(); }
  bool full() const { return full_; }
  void release() {
    for (int fd : held_) ::close(fd);
    held_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
  bool full_ = false;
};

TEST(InstanceChannel, OutOfDescriptorsItWaitsWithoutSpinningAndAnswersOnceSomeAreFree) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  GTEST_SKIP() << "the sanitizers check a type by writing its memory into a pipe: with no descriptor left "
                  "they report every first-seen type as a fault";
#endif
#endif
  ChannelWorld w;
  RawClient client(w.path);
  ASSERT_TRUE(client.connected());
  client.send(std::string(InstanceChannel::kShowRequest));
  DescriptorsUsedUp used;
  ASSERT_TRUE(used.full());
  SocketActivations activations;
  QTest::qWait(600);
  EXPECT_LT(activations.count, 20) << "the waiting connection must not wake the program over and over";
  EXPECT_EQ(w.shows, 0);

  used.release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.shows == 1; }, 5000)) << "heard once descriptors are free";
  std::string answer;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        char buffer[16];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
        return answer.size() >= InstanceChannel::kShownAnswer.size();
      },
      5000));
  EXPECT_EQ(answer, InstanceChannel::kShownAnswer);
  EXPECT_TRUE(w.ask()) << "and the door stays open";
}

}  // namespace
}  // namespace tarnhold::app
