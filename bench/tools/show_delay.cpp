// Asks a running Tarnhold to show itself through its instance socket, as a second start does, every PERIOD ms
// for SECONDS, and times each answer (a request not answered within TIMEOUT ms counts as unanswered). Prints
// the number of requests, the unanswered ones, and the median and longest answer times in ms.
//
//   show_delay SOCKET PERIOD_MS SECONDS [TIMEOUT_MS]   (default timeout: 20000)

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
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: show_delay SOCKET PERIOD_MS SECONDS [TIMEOUT_MS]\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const std::string socket = argv[1];
  const auto period = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
  const auto until = Clock::now() + std::chrono::duration<double>(std::strtod(argv[3], nullptr));
  const int timeout = argc == 5 ? static_cast<int>(std::strtol(argv[4], nullptr, 10)) : 20000;
  std::vector<double> answers;
  int unanswered = 0;
  for (auto next = Clock::now(); next < until; next += period) {
    std::this_thread::sleep_until(next);
    const auto asked = Clock::now();
    if (tarnhold::app::InstanceChannel::askToShow(socket, timeout)) {
      answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    } else {
      ++unanswered;
    }
    next = std::max(next, Clock::now() - period);
  }
  std::sort(answers.begin(), answers.end());
  const double median = answers.empty() ? 0 : answers[answers.size() / 2];
  const double longest = answers.empty() ? 0 : answers.back();
  std::printf("%zu requests, %d unanswered, answer median %.1f ms, longest %.1f ms\n",
              answers.size() + static_cast<std::size_t>(unanswered), unanswered, median, longest);
  return 0;
}
