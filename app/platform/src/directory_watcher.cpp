#include "tarnhold/app/directory_watcher.h"

#include "tarnhold/os/log.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace tarnhold::app {

namespace {

// The folder's entries added, removed, renamed or rewritten, and the folder itself deleted or moved.
constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Events after which the folder is gone from its place (or the kernel dropped the watch): the watch ends.
constexpr std::uint32_t kEndingEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

// One armed watch: the inotify descriptor and its watch on the main queue (none while a batch's quiet time
// runs, with the work that ends it pending). The descriptor is closed exactly once, when the source goes.
struct DirectoryWatcher::Source {
  int fd = -1;
  std::unique_ptr<os::FdWatch> watch;
  std::shared_ptr<os::WorkItem> resume;

  ~Source() {
    if (resume) resume->cancel();
    watch.reset();
    if (fd >= 0) ::close(fd);
  }
};

DirectoryWatcher::DirectoryWatcher(os::MainQueue& mainQueue) : mainQueue_(mainQueue) {}

DirectoryWatcher::~DirectoryWatcher() {
  stop();
}

void DirectoryWatcher::start(const std::string& url) {
  stop();
  auto source = std::make_shared<Source>();
  source->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (source->fd < 0 || ::inotify_add_watch(source->fd, url.c_str(), kWatchedEvents | IN_ONLYDIR) < 0) {
    os::Log::sync().error("could not watch %{private}s", url);
    return;
  }
  source_ = source;
  arm(source);
}

void DirectoryWatcher::arm(const std::shared_ptr<Source>& source) {
  std::weak_ptr<Source> weak = source;
  source->watch = mainQueue_.watchReadable(source->fd, [this, weak] {
    // A source that has been replaced or stopped reports nothing more; one that is gone cannot call.
    if (auto s = weak.lock()) handleEvents(s);
  });
}

void DirectoryWatcher::stop() {
  source_.reset();
}

void DirectoryWatcher::handleEvents(const std::shared_ptr<Source>& source) {
  if (source != source_) return;
  alignas(inotify_event) char buffer[16384];
  bool any = false;
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(source->fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // drained (EAGAIN), or nothing more to read
    any = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & kEndingEvents) != 0) ended = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (!any) return;
  if (ended) {
    stop();
  } else {
    // Deaf for a while: the events of that time wait in the kernel's queue (identical ones merged, an
    // overflow reported as one more event) and are read as one batch when the watch is back.
    source->watch.reset();
    std::weak_ptr<Source> weak = source;
    source->resume = mainQueue_.postAfter(coalesceSeconds, [this, weak] {
      if (auto s = weak.lock(); s && s == source_) arm(s);
    });
  }
  if (onChange) {
    auto callback = onChange;  // the callback may replace itself
    callback();
  }
}

}  // namespace tarnhold::app
