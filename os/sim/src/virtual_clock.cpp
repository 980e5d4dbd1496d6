#include "tarnhold/os/sim/virtual_clock.h"

namespace tarnhold::os {

VirtualClock::VirtualClock()
    // A start far from zero, so code that subtracts spans from "now" never goes below the clock's epoch.
    : start_(MonotonicTime(std::chrono::hours(1000))), now_(start_), wallStart_(date::utc(2025, 3, 1, 9, 30, 0)) {}

Date VirtualClock::wallNow() const {
  return wallStart_ + wallOffset_ + std::chrono::duration_cast<std::chrono::microseconds>(now_ - start_);
}

void VirtualClock::advance(double s) {
  advanceTo(now_ + seconds(s));
}

void VirtualClock::advanceTo(MonotonicTime t) {
  while (!events_.empty()) {
    auto first = events_.begin();
    if (first->first.first > t) break;
    if (first->first.first > now_) now_ = first->first.first;
    auto event = std::move(first->second);
    events_.erase(first);
    event();
  }
  if (t > now_) now_ = t;
}

double VirtualClock::elapsed() const {
  return toSeconds(now_ - start_);
}

VirtualClock::EventID VirtualClock::at(MonotonicTime t, std::function<void()> event) {
  const EventID id = nextEvent_++;
  events_.emplace(std::make_pair(t < now_ ? now_ : t, id), std::move(event));
  return id;
}

VirtualClock::EventID VirtualClock::after(double s, std::function<void()> event) {
  return at(now_ + seconds(s), std::move(event));
}

void VirtualClock::cancelEvent(EventID id) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->first.second == id) {
      events_.erase(it);
      return;
    }
  }
}

std::optional<MonotonicTime> VirtualClock::nextEventTime() const {
  if (events_.empty()) return std::nullopt;
  return events_.begin()->first.first;
}

}  // namespace tarnhold::os
