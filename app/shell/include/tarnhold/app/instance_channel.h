#pragma once
// The running Tarnhold's door for a second start: a Unix socket, named in the instance lock, through which a second
// start asks the running one to show itself. That one request is all it understands. Only this user reaches it:
// the socket lies in the user's private folder (SingleInstance checks it), is readable and writable by its owner
// only, and every connection is checked for the peer's user id; a connection gets a few bytes and a short time
// to make its request, and a few connections at most are served at once.

#include <QObject>

class QSocketNotifier;

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnhold::app {

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  static constexpr std::string_view kShowRequest = "show\n";
  static constexpr std::string_view kShownAnswer = "shown\n";

  struct Limits;

  // Listens at `socketPath` and calls `onShow` on the main thread for each show request. A socket left there by
  // an instance that ended is replaced (the caller holds the lock); anything else there is left alone. Null,
  // with `problem` set, when it cannot listen.
  static std::unique_ptr<InstanceChannel> listen(const std::string& socketPath, std::function<void()> onShow,
                                                 std::string* problem = nullptr);
  static std::unique_ptr<InstanceChannel> listen(const std::string& socketPath, std::function<void()> onShow,
                                                 std::string* problem, Limits limits);
  // Stops listening and removes the socket.
  ~InstanceChannel() override;

  // The second start's side, without Qt: asks the instance listening at `socketPath` (of this user) to show
  // itself and waits for its answer at most `timeoutMilliseconds`. True when it answered.
  static bool askToShow(const std::string& socketPath, int timeoutMilliseconds);

  // Connections being served now.
  int openConnections() const { return open_; }

 private:
  class Connection;
  InstanceChannel(int fd, std::string path, std::function<void()> onShow, Limits limits);
  void acceptAll();
  void showRequested();

  // How long the channel stops listening when no descriptor is left for a connection.
  static constexpr int kRetryMilliseconds = 250;

  int fd_ = -1;
  QSocketNotifier* listening_ = nullptr;
  std::string path_;
  std::function<void()> onShow_;
  std::unique_ptr<Limits> limits_;
  int open_ = 0;
};

struct InstanceChannel::Limits {
  int connections = 4;             // served at once; more are closed unheard
  int requestMilliseconds = 2000;  // to send the request
};

}  // namespace tarnhold::app
