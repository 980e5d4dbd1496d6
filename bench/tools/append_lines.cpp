// Appends a line to a file every few milliseconds for a while, opening and closing it each time, as a
// process logging into the sync folder would. For bench/folder-churn.
//   Usage: append_lines FILE INTERVAL_MS SECONDS

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: append_lines FILE INTERVAL_MS SECONDS\n");
    return 2;
  }
  const char* file = argv[1];
  const long intervalNs = std::atol(argv[2]) * 1'000'000L;
  const double seconds = std::atof(argv[3]);
  if (intervalNs <= 0 || seconds <= 0) {
    std::fprintf(stderr, "append_lines: the interval and the time must be positive\n");
    return 2;
  }
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double end = static_cast<double>(next.tv_sec) + static_cast<double>(next.tv_nsec) / 1e9 + seconds;
  long lines = 0;
  for (;;) {
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("append_lines: open");
      return 1;
    }
    const std::string line = "line " + std::to_string(++lines) + "\n";
    if (::write(fd, line.data(), line.size()) < 0) std::perror("append_lines: write");
    ::close(fd);
    // Ticks at fixed times, so a slow write does not stretch the interval.
    next.tv_nsec += intervalNs;
    while (next.tv_nsec >= 1'000'000'000L) {
      next.tv_nsec -= 1'000'000'000L;
      ++next.tv_sec;
    }
    if (static_cast<double>(next.tv_sec) + static_cast<double>(next.tv_nsec) / 1e9 >= end) break;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
  std::printf("%ld\n", lines);
  return 0;
}
