#include "tarnhold/app/display_monitor.h"

#include "tarnhold/os/log.h"

#include <string>

namespace tarnhold::app {

DisplayMonitor::DisplayMonitor(os::Screens& screens, os::MainQueue& mainQueue, double settle)
    : settleSeconds(settle), screens_(screens), mainQueue_(mainQueue) {}

DisplayMonitor::~DisplayMonitor() {
  // The pending settle step refers to this monitor: it must never run once the monitor is gone.
  if (pending_) pending_->cancel();
}

void DisplayMonitor::start() {
  token_ = screens_.observeScreenParameters([this] { scheduleChange(); });
}

void DisplayMonitor::scheduleChange() {
  if (pending_) pending_->cancel();
  pending_ = mainQueue_.postAfter(settleSeconds, [this] { settle(); });
}

void DisplayMonitor::settle() {
  std::optional<std::vector<DisplayInfo>> read = currentDisplays();
  if (!read) {
    // Nothing is known about the displays now: the last set stands until a read succeeds.
    if (!readFailed_) os::Log::display().error("the displays could not be read; reading again in %f s", settleSeconds);
    readFailed_ = true;
    scheduleChange();
    return;
  }
  readFailed_ = false;
  std::vector<DisplayInfo> displays = std::move(*read);
  if (lastEmitted && *lastEmitted == displays) return;
  std::string names;
  for (const auto& d : displays) {
    if (!names.empty()) names += ", ";
    names += d.name;
  }
  os::Log::display().info("displays settled: %{public}s", names);
  lastEmitted = displays;
  // A copy: the owner may replace the callback, or drop the monitor, from inside it.
  if (auto callback = onChange) callback(displays);
}

std::optional<std::vector<DisplayInfo>> DisplayMonitor::currentDisplays() const {
  const std::optional<std::vector<os::Screen>> read = screens_.screens();
  if (!read) return std::nullopt;
  const std::vector<os::Screen>& screens = *read;
  std::vector<DisplayInfo> out;
  if (screens.empty()) return out;
  // The first screen carries the origin of the screens' coordinates (bottom left, y upward).
  const double firstHeight = screens.front().frame.height;
  for (const os::Screen& screen : screens) {
    if (!screen.displayNumber) continue;
    const std::uint32_t number = *screen.displayNumber;
    DisplayInfo d;
    d.uuid = screens_.displayUUID(number).value_or("display-" + std::to_string(number));
    d.name = screen.localizedName;
    d.builtIn = screens_.isBuiltIn(number);
    d.x = screen.frame.x;
    d.y = firstHeight - (screen.frame.y + screen.frame.height);
    d.width = screen.frame.width;
    d.height = screen.frame.height;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace tarnhold::app
