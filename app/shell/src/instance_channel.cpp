#include "tarnhold/app/instance_channel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarnhold::app {

namespace {

std::optional<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The user id of the process at the other end, or -1.
long peerUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return static_cast<long>(credentials.uid);
}

bool fromThisUser(int fd) {
  return peerUser(fd) == static_cast<long>(::geteuid());
}

}  // namespace

// One connection being heard: its bytes so far, its notifier and its deadline.
class InstanceChannel::Connection : public QObject {
 public:
  Connection(int fd, InstanceChannel& channel) : QObject(&channel), fd_(fd), channel_(channel) {
    ++channel_.open_;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
    QTimer::singleShot(channel_.limits_->requestMilliseconds, this, [this] { end(); });
    // A second start sends its request as it connects: heard now, it need not wait for another turn of a loop
    // that may be busy.
    readSome();
  }
  ~Connection() override {
    if (fd_ >= 0) ::close(fd_);
    --channel_.open_;
  }

 private:
  void readSome() {
    if (fd_ < 0) return;
    char buffer[64];
    const std::size_t room = kShowRequest.size() + 1 - received_.size();
    const ssize_t n = ::recv(fd_, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      end();
      return;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    // Anything but the request, or more than it, ends the connection unheard.
    if (received_.size() > kShowRequest.size() || kShowRequest.substr(0, received_.size()) != received_) {
      end();
      return;
    }
    if (received_.size() < kShowRequest.size()) return;
    (void)::send(fd_, kShownAnswer.data(), kShownAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    end();
    channel_.showRequested();
  }

  void end() {
    if (fd_ < 0) return;
    notifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    deleteLater();
  }

  int fd_;
  InstanceChannel& channel_;
  QSocketNotifier* notifier_ = nullptr;
  std::string received_;
};

std::unique_ptr<InstanceChannel> InstanceChannel::listen(const std::string& socketPath, std::function<void()> onShow,
                                                         std::string* problem) {
  return listen(socketPath, std::move(onShow), problem, Limits{});
}

std::unique_ptr<InstanceChannel> InstanceChannel::listen(const std::string& socketPath, std::function<void()> onShow,
                                                         std::string* problem, Limits limits) {
  auto fail = [problem](std::string why) {
    if (problem != nullptr) *problem = std::move(why);
    return nullptr;
  };
  const std::optional<sockaddr_un> address = addressOf(socketPath);
  if (!address) return fail("the socket's path is too long");
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail("something other than a socket is in its place");
    ::unlink(socketPath.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::strerror(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, limits.connections) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(std::strerror(code));
  }
  return std::unique_ptr<InstanceChannel>(new InstanceChannel(fd, socketPath, std::move(onShow), limits));
}

InstanceChannel::InstanceChannel(int fd, std::string path, std::function<void()> onShow, Limits limits)
    : fd_(fd), path_(std::move(path)), onShow_(std::move(onShow)), limits_(std::make_unique<Limits>(limits)) {
  listening_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, [this] { acceptAll(); });
}

InstanceChannel::~InstanceChannel() {
  // The connections, children of this object, close theirs first. Connection has no meta-object of its own, so
  // findChildren<Connection*> would take the listening notifier for one too.
  const QObjectList children = this->children();
  for (QObject* child : children) delete dynamic_cast<Connection*>(child);
  ::close(fd_);
  ::unlink(path_.c_str());
}

void InstanceChannel::acceptAll() {
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the waiting connection keeps the socket readable, so listening on would only
        // spin. It is taken once some are free again.
        listening_->setEnabled(false);
        QTimer::singleShot(kRetryMilliseconds, this, [this] {
          listening_->setEnabled(true);
          acceptAll();
        });
      }
      return;
    }
    if (!fromThisUser(client) || open_ >= limits_->connections) {
      ::close(client);
      continue;
    }
    new Connection(client, *this);
  }
}

void InstanceChannel::showRequested() {
  if (onShow_) onShow_();
}

bool InstanceChannel::askToShow(const std::string& socketPath, int timeoutMilliseconds) {
  const std::optional<sockaddr_un> address = addressOf(socketPath);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  auto remaining = [deadline] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  };
  // A running instance whose backlog is full: the connect waits in the kernel until it has room, bounded by the
  // send timeout (a connect to a local socket honours it), so the deadline holds without trying again and again.
  // Past the connect, nothing blocks: the answer is waited for with poll.
  int connected = -1;
  while (remaining() > 0) {
    const int left = remaining();
    const timeval timeout{left / 1000, (left % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) break;
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    if (connected == 0 || errno != EINTR) break;
  }
  if (connected == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool answered = false;
  if (connected == 0 && fromThisUser(fd) &&
      ::send(fd, kShowRequest.data(), kShowRequest.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(kShowRequest.size())) {
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    while (answer.size() < kShownAnswer.size() && ::poll(&p, 1, remaining()) > 0) {
      char buffer[16];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    answered = answer == kShownAnswer;
  }
  ::close(fd);
  return answered;
}

}  // namespace tarnhold::app
