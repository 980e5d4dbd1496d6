#include "sim_parts.h"

#include <algorithm>

namespace tarnhold::os {

namespace {
class SimMoveOperation : public MoveOperation {
 public:
  SimMoveOperation(std::vector<WindowNumber> w, SpaceID s) : windows(std::move(w)), space(s) {}
  std::vector<WindowNumber> windows;
  SpaceID space;
};
}  // namespace

std::optional<std::vector<WindowInfo>> SimWindowServer::copyWindowInfo(WindowListOption option,
                                                                       WindowNumber relativeTo) {
  SimCall c;
  c.api = "copyWindowInfo";
  c.detail = option == WindowListOption::allWindows     ? "all"
             : option == WindowListOption::onScreenOnly ? "onScreen"
                                                        : "single " + std::to_string(relativeTo);
  world_.record(c);
  if (!world_.windowListAvailable) return std::nullopt;
  std::vector<WindowInfo> out;
  for (const SimWindow& w : world_.windows_) {
    if (w.number.value_or(0) == 0) continue;
    if (option == WindowListOption::onScreenOnly && !world_.isOnScreen(w)) continue;
    if (option == WindowListOption::singleWindow && w.number != relativeTo) continue;
    SimProcess* p = world_.process(w.pid);
    WindowInfo info;
    info.number = w.number;
    info.ownerPid = w.pid;
    info.layer = w.layer;
    info.bounds = world_.currentFrame(w);
    if (p != nullptr) info.ownerName = p->name;
    out.push_back(info);
  }
  if (world_.windowListHook) world_.windowListHook(out);
  return out;
}

DesktopServer* SimWindowServer::lookUpDesktopServer() {
  ++world_.desktopServerLookups_;
  return world_.desktopServerAvailable ? &desktops_ : nullptr;
}

std::optional<std::vector<ManagedDisplaySpaces>> SimDesktopServer::copyManagedDisplaySpaces(ConnectionID) {
  world_.record(SimCall{0, "copyManagedDisplaySpaces", 0, 0, false, {}, {}});
  std::vector<ManagedDisplaySpaces> out;
  for (const SimDisplay& d : world_.displays_) {
    ManagedDisplaySpaces entry;
    if (d.uuid) {
      entry.displayIdentifier = d.uuid;
    } else if (d.number) {
      entry.displayIdentifier = "display-" + std::to_string(*d.number);
    }
    entry.spaces = d.spaces;
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<std::vector<SpaceID>> SimDesktopServer::copySpacesForWindows(ConnectionID, int mask,
                                                                           const std::vector<WindowNumber>& windows) {
  SimCall c;
  c.api = "copySpacesForWindows";
  c.detail = "mask " + std::to_string(mask);
  world_.record(c);
  std::vector<SpaceID> out;
  for (WindowNumber n : windows) {
    if (SimWindow* w = world_.windowByNumber(n)) {
      for (SpaceID s : w->spaces) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
      }
    }
  }
  return out;
}

MoverLookup SimDesktopServer::lookUpMover() {
  if (world_.moverUnavailable) return MoverLookup{nullptr, world_.moverUnavailable};
  return MoverLookup{&mover_, std::nullopt};
}

std::unique_ptr<MoveOperation> SimDesktopMover::createMoveOperation(const std::vector<WindowNumber>& windows,
                                                                    SpaceID space) {
  if (world_.moveOperationFails) return nullptr;
  return std::make_unique<SimMoveOperation>(windows, space);
}

std::int64_t SimDesktopMover::perform(MoveOperation& operation) {
  auto& op = static_cast<SimMoveOperation&>(operation);
  SimCall c;
  c.api = "perform";
  c.detail = "space " + std::to_string(op.space);
  if (!op.windows.empty()) c.name = std::to_string(op.windows.front());
  world_.record(c);
  if (world_.moveTakesSeconds) {
    SimWorld* world = &world_;
    const std::vector<WindowNumber> windows = op.windows;
    const SpaceID space = op.space;
    auto move = [world, windows, space] {
      for (WindowNumber n : windows) {
        if (SimWindow* w = world->windowByNumber(n)) w->spaces = {space};
      }
    };
    if (*world_.moveTakesSeconds <= 0) {
      move();
    } else {
      world_.after(*world_.moveTakesSeconds, move);
    }
  }
  return world_.performAnswer;
}

}  // namespace tarnhold::os
