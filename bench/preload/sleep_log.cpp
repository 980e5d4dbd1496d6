// Preloaded into a program (LD_PRELOAD), records each of its sleeps (nanosleep, clock_nanosleep) as a line
// "START_NS DURATION_NS REQUESTED_NS" (the start on the monotonic clock; the time asked for, or -1 for a sleep
// until a point in time) in the file TARNHOLD_SLEEP_LOG names, so that a benchmark can tell the waits a
// program makes on purpose from its work.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int logFile() {
  static const int fd = [] {
    const char* path = std::getenv("TARNHOLD_SLEEP_LOG");
    return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

long long monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long requestedNs(const timespec* request) {
  return request != nullptr ? static_cast<long long>(request->tv_sec) * 1000000000LL + request->tv_nsec : -1;
}

void note(long long start, long long requested) {
  const long long end = monotonicNs();
  const int fd = logFile();
  if (fd < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%lld %lld %lld\n", start, end - start, requested);
  // One write per line: lines of several threads do not interleave.
  if (n > 0 && ::write(fd, line, static_cast<std::size_t>(n)) < 0) return;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  using Real = int (*)(const timespec*, timespec*);
  static const Real real = next<Real>("nanosleep");
  const long long start = monotonicNs();
  const int result = real(request, remaining);
  note(start, requestedNs(request));
  return result;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining) {
  using Real = int (*)(clockid_t, int, const timespec*, timespec*);
  static const Real real = next<Real>("clock_nanosleep");
  const long long start = monotonicNs();
  const int result = real(clock, flags, request, remaining);
  note(start, (flags & TIMER_ABSTIME) != 0 ? -1 : requestedNs(request));
  return result;
}
