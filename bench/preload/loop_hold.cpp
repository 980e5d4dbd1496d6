// Preloaded into a program whose main thread runs a GLib main loop (Qt's, on Linux), records how long the loop is
// held: the time from the loop's return from its wait (poll) to its next wait, that is, one turn's work. Each turn
// that took at least TARNHOLD_LOOP_HOLD_MIN_MS (default 5) is written as a line "END_NS HOLD_NS" (the end on the
// wall clock, as `date +%s%N` gives it, so a script can tell when it was) to the file TARNHOLD_LOOP_HOLD_LOG names. The
// loop's wait is told from the program's own short waits on one descriptor (an X reply awaited inside a turn, a
// descriptor looked at) by its several descriptors: GLib always waits on its wake-up descriptor beside the program's.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long nowNs(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
long long monotonicNs() {
  return nowNs(CLOCK_MONOTONIC);
}

struct Log {
  int fd = -1;
  long long minimumNs = 5'000'000;
  Log() {
    if (const char* path = std::getenv("TARNHOLD_LOOP_HOLD_LOG")) {
      fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (const char* ms = std::getenv("TARNHOLD_LOOP_HOLD_MIN_MS")) minimumNs = std::atoll(ms) * 1'000'000LL;
  }
};

const Log& log() {
  static const Log l;
  return l;
}

bool mainThread() {
  return ::syscall(SYS_gettid) == ::getpid();
}

// When the main loop last came back from its wait; 0 before the first.
long long turnStart = 0;

void loopWaits() {
  const long long now = monotonicNs();
  if (turnStart != 0 && now - turnStart >= log().minimumNs && log().fd >= 0) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %lld\n", nowNs(CLOCK_REALTIME), now - turnStart);
    if (n > 0 && ::write(log().fd, line, static_cast<std::size_t>(n)) < 0) return;
  }
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  using Real = int (*)(pollfd*, nfds_t, int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "poll"));
  const bool loop = count >= 2 && mainThread();
  if (loop) loopWaits();
  const int result = real(fds, count, timeout);
  if (loop) turnStart = monotonicNs();
  return result;
}
