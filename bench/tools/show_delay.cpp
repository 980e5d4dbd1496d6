// Asks a running Tarnhold to show itself through its instance socket, as a second start does, every PERIOD ms
// for SECONDS, and times each answer (a request not answered within TIMEOUT ms counts as unanswered). Prints
// the number of requests, the unanswered ones, and the median and longest answer times in ms. With EACH, also
// writes one line per request there as it is answered: when it was asked (seconds from the start) and its answer
// time in ms, or "unanswered".
//
//   show_delay SOCKET PERIOD_MS SECONDS [TIMEOUT_MS [EACH]]   (default timeout: 20000)

#include "tarnhold/app/instance_channel.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: show_delay SOCKET PERIOD_MS SECONDS [TIMEOUT_MS [EACH]]\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const std::string socket = argv[1];
  const auto period = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
  const auto started = Clock::now();
  const auto until = started + std::chrono::duration<double>(std::strtod(argv[3], nullptr));
  const int timeout = argc >= 5 ? static_cast<int>(std::strtol(argv[4], nullptr, 10)) : 20000;
  std::FILE* each = argc == 6 ? std::fopen(argv[5], "w") : nullptr;
  std::vector<double> answers;
  int unanswered = 0;
  for (auto next = Clock::now(); next < until; next += period) {
    std::this_thread::sleep_until(next);
    const auto asked = Clock::now();
    const double at = std::chrono::duration<double>(asked - started).count();
    if (tarnhold::app::InstanceChannel::askToShow(socket, timeout)) {
      answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      if (each != nullptr) std::fprintf(each, "%.3f %.1f\n", at, answers.back());
      if (each != nullptr) std::fflush(each);
    } else {
      ++unanswered;
      if (each != nullptr) std::fprintf(each, "%.3f unanswered\n", at);
      if (each != nullptr) std::fflush(each);
    }
    next = std::max(next, Clock::now() - period);
  }
  if (each != nullptr) std::fclose(each);
  std::sort(answers.begin(), answers.end());
  const double median = answers.empty() ? 0 : answers[answers.size() / 2];
  const double longest = answers.empty() ? 0 : answers.back();
  std::printf("%zu requests, %d unanswered, answer median %.1f ms, longest %.1f ms\n",
              answers.size() + static_cast<std::size_t>(unanswered), unanswered, median, longest);
  return 0;
}
