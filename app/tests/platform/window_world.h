#pragma once
// A simulated desktop with the Desktop services and the window controller on it, for the tests of both.

#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/spaces.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

// Starts an operation that answers through a completion and turns the world's loop, moving virtual time, until the
// answer comes: the time that took is the time the operation spent, and the loop was free all along.
template <class Answer, class Start>
Answer answerOf(os::SimWorld& world, Start start) {
  std::optional<Answer> answer;
  const auto handle = start([&answer](Answer a) { answer = a; });  // kept: the work lasts as long as its handle
  world.loop().runUntil([&answer] { return answer.has_value(); }, 60);
  EXPECT_TRUE(answer) << "no answer within 60 s";
  return answer.value_or(Answer{});
}
inline bool applied(AXWindowController& controller, os::SimWorld& world, const PlacementTarget& target,
                    const std::string& windowID) {
  return answerOf<bool>(world, [&](auto done) { return controller.apply(target, windowID, done); });
}
inline DesktopMoveResult moved(AXWindowController& controller, os::SimWorld& world, const std::string& windowID,
                               std::int64_t desktop, const std::string& displayUUID) {
  return answerOf<DesktopMoveResult>(
      world, [&](auto done) { return controller.moveWindow(windowID, desktop, displayUUID, done); });
}
inline DesktopMoveResult moved(Spaces& spaces, os::SimWorld& world, os::WindowNumber window, std::int64_t desktop,
                               const std::string& displayUUID) {
  return answerOf<DesktopMoveResult>(world,
                                     [&](auto done) { return spaces.moveWindow(window, desktop, displayUUID, done); });
}

// A world with its own services, for tables whose cases each need a fresh one.
struct Rig {
  os::SimWorld world;
  Spaces spaces{world.accessibility(), world.windowServer(), world.clock(), world.loop()};
  AXWindowController controller{world.accessibility(), world.windowServer(), world.workspace(),
                                world.clock(),         world.loop(),         spaces};

  os::SimWindow& window(os::Rect frame = {100, 100, 800, 600}, const std::string& title = "Notes") {
    os::SimProcess p;
    p.bundleID = "org.example.Editor";
    os::SimWindow w;
    w.title = title;
    w.frame = frame;
    return world.addWindow(world.addProcess(p), w);
  }
};

struct WindowWorld : ::testing::Test {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::SimWorld world;
  Spaces spaces{world.accessibility(), world.windowServer(), world.clock(), world.loop()};
  std::shared_ptr<AXWindowController> controller = std::make_shared<AXWindowController>(
      world.accessibility(), world.windowServer(), world.workspace(), world.clock(), world.loop(), spaces);

  static constexpr const char* kDisplay = "SIM-DISPLAY-1";

  // One 1920x1080 display with `desktops` ordinary Desktops, the first one shown.
  void useDesktops(int desktops) {
    os::SimDisplay d;
    d.number = 1;
    d.uuid = kDisplay;
    d.name = "Built-in Display";
    d.builtIn = true;
    d.frame = os::Rect{0, 0, 1920, 1080};
    d.desktops = desktops;
    world.setDisplays({d});
  }
  os::SpaceID desktopID(int number) const { return world.desktopIDs(0).at(static_cast<std::size_t>(number - 1)); }

  os::Pid process(const std::string& bundleID = "org.example.Editor") {
    os::SimProcess p;
    p.bundleID = bundleID;
    p.name = "Editor";
    return world.addProcess(p);
  }
  os::SimWindow& window(os::Pid pid, const std::string& title, os::Rect frame = {100, 100, 800, 600}) {
    os::SimWindow w;
    w.title = title;
    w.frame = frame;
    return world.addWindow(pid, w);
  }
  os::SimWindow& windowOnDesktop(os::Pid pid, const std::string& title, int desktop,
                                 os::Rect frame = {100, 100, 800, 600}) {
    os::SimWindow w;
    w.title = title;
    w.frame = frame;
    w.spaces = {desktopID(desktop)};
    return world.addWindow(pid, w);
  }

  // The identifier a listing gives a window with a window-server number.
  static std::string idOf(const os::SimWindow& w) { return std::to_string(w.pid) + "-w" + std::to_string(*w.number); }

  std::vector<std::string> messages(const std::string& category) const { return log->messages(category); }
  bool logged(const std::string& category, os::LogLevel level, const std::string& message) const {
    return log->contains(category, level, message);
  }
};

}  // namespace tarnhold::app
