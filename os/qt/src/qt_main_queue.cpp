#include "tarnhold/os/qt/qt_main_queue.h"

#include "tarnhold/os/delay.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include <cmath>
#include <map>

namespace tarnhold::os {

namespace {

struct DelayedItem : WorkItem {
  MainQueue::Work work;  // touched on the main thread only, once posted
  MonotonicTime deadline;
  int timerID = 0;
  std::atomic<bool> cancelled{false};
  std::function<void(DelayedItem&)> onCancelOnMainThread;

  void cancel() override {
    cancelled = true;
    // On the main thread the timer stops and the block is released at once; from another thread the flag
    // alone keeps the block from running when its timer fires.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread() && onCancelOnMainThread) {
      auto release = std::move(onCancelOnMainThread);
      onCancelOnMainThread = nullptr;
      release(*this);
    }
  }
  bool isCancelled() const override { return cancelled; }
};

// Milliseconds until `deadline`, rounded up, at least `minimum`.
int millisecondsUntil(MonotonicTime deadline, int minimum) {
  const double remaining = toSeconds(deadline - std::chrono::steady_clock::now());
  const long long ms = wholeMillisecondsRoundedUp(remaining);
  return static_cast<int>(ms < minimum ? minimum : ms);
}

}  // namespace

class QtMainQueue::Context : public QObject {
 public:
  ~Context() override {
    for (auto& [id, item] : items_) item->onCancelOnMainThread = nullptr;
  }

  // Starts the timer of an item (main thread).
  void arm(const std::shared_ptr<DelayedItem>& item, int minimumMs) {
    if (item->cancelled) {
      item->work = nullptr;
      return;
    }
    const int id = startTimer(millisecondsUntil(item->deadline, minimumMs), Qt::PreciseTimer);
    if (id == 0) {
      // No timer available: fall back to the next turn of the loop; the deadline check still holds.
      QMetaObject::invokeMethod(
          this, [this, item] { fire(item); }, Qt::QueuedConnection);
      return;
    }
    item->timerID = id;
    items_[id] = item;
    item->onCancelOnMainThread = [this](DelayedItem& cancelled) {
      if (cancelled.timerID != 0) {
        killTimer(cancelled.timerID);
        items_.erase(cancelled.timerID);
        cancelled.timerID = 0;
      }
      cancelled.work = nullptr;
    };
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    killTimer(id);
    auto it = items_.find(id);
    if (it == items_.end()) return;
    std::shared_ptr<DelayedItem> item = std::move(it->second);
    items_.erase(it);
    item->timerID = 0;
    fire(item);
  }

 private:
  void fire(const std::shared_ptr<DelayedItem>& item) {
    item->onCancelOnMainThread = nullptr;
    if (item->cancelled) {
      item->work = nullptr;
      return;
    }
    if (std::chrono::steady_clock::now() < item->deadline) {
      // The timer came early (rounding or coarse wake-ups): wait out the rest.
      arm(item, 1);
      return;
    }
    Work work = std::move(item->work);
    item->work = nullptr;
    if (work) work();
  }

  std::map<int, std::shared_ptr<DelayedItem>> items_;
};

namespace {

class QtRepeatingTimer : public RepeatingTimer {
 public:
  QtRepeatingTimer(QObject* parent, double intervalSeconds, MainQueue::Work tick) : timer_(new QTimer(parent)) {
    // Always precise: a coarse timer may fire a little early, and ticks must never come early.
    timer_->setTimerType(Qt::PreciseTimer);
    const long long ms = wholeMillisecondsRoundedUp(intervalSeconds);
    timer_->setInterval(static_cast<int>(ms < 1 ? 1 : ms));
    QObject::connect(timer_, &QTimer::timeout, timer_, [tick = std::move(tick)] { tick(); });
    timer_->start();
  }
  ~QtRepeatingTimer() override { invalidate(); }
  void invalidate() override {
    if (timer_ != nullptr) {
      timer_->stop();
      timer_->deleteLater();
      timer_ = nullptr;
    }
  }
  bool isValid() const override { return timer_ != nullptr; }

 private:
  QTimer* timer_;
};

class QtFdWatch : public FdWatch {
 public:
  QtFdWatch(QObject* parent, int fd, MainQueue::Work onReadable)
      : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, parent)) {
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                     [onReadable = std::move(onReadable)] { onReadable(); });
  }
  ~QtFdWatch() override {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
  }

 private:
  QSocketNotifier* notifier_;
};

}  // namespace

QtMainQueue::QtMainQueue() : context_(std::make_unique<Context>()) {
  if (QCoreApplication::instance() != nullptr) context_->moveToThread(QCoreApplication::instance()->thread());
}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Work work) {
  // Always queued, also on the main thread: the block runs on a later turn, never inside this call.
  QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

std::shared_ptr<WorkItem> QtMainQueue::postAfter(double seconds, Work work) {
  auto item = std::make_shared<DelayedItem>();
  item->work = std::move(work);
  // The deadline is fixed now, from the clamped delay, so a hop to the main thread cannot shorten it.
  item->deadline = std::chrono::steady_clock::now() + os::seconds(seconds);
  Context* context = context_.get();
  if (isMainThread()) {
    context->arm(item, 0);
  } else {
    QMetaObject::invokeMethod(
        context, [context, item] { context->arm(item, 0); }, Qt::QueuedConnection);
  }
  return item;
}

bool QtMainQueue::isMainThread() const {
  return QThread::currentThread() == context_->thread();
}

std::unique_ptr<RepeatingTimer> QtMainQueue::scheduleRepeating(double intervalSeconds, double, Work tick) {
  return std::make_unique<QtRepeatingTimer>(context_.get(), intervalSeconds, std::move(tick));
}

std::unique_ptr<FdWatch> QtMainQueue::watchReadable(int fd, Work onReadable) {
  return std::make_unique<QtFdWatch>(context_.get(), fd, std::move(onReadable));
}

}  // namespace tarnhold::os
