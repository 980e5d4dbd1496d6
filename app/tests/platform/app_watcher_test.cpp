#include "tarnhold/app/app_watcher.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/sim_world.h"

#include <gtest/gtest.h>

namespace tarnhold::app {
namespace {

os::SimApp app(const std::string& bundleID) {
  os::SimApp a;
  a.bundleID = bundleID;
  a.name = bundleID;
  return a;
}

struct AppWatcherTest : ::testing::Test {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::SimWorld world;
  AppWatcher watcher{world.workspace(), world.accessibility()};
  std::vector<std::string> launches;
  std::vector<std::string> terminations;
  std::vector<os::Pid> windowEvents;

  void SetUp() override {
    watcher.onLaunch = [this](const os::RunningApplication& app) {
      launches.push_back(app.bundleIdentifier.value_or("?"));
    };
    watcher.onTerminate = [this](const std::string& bundleID, os::Pid) { terminations.push_back(bundleID); };
    watcher.onWindowsChanged = [this](os::Pid pid) { windowEvents.push_back(pid); };
  }

  os::Pid running(const std::string& bundleID, os::ActivationPolicy policy = os::ActivationPolicy::regular) {
    os::SimProcess p;
    p.bundleID = bundleID;
    p.name = bundleID;
    p.policy = policy;
    return world.addProcess(p);
  }
  os::SimWindow& window(os::Pid pid, const std::string& title) {
    os::SimWindow w;
    w.title = title;
    w.frame = {100, 100, 800, 600};
    return world.addWindow(pid, w);
  }
  std::size_t registrations(os::Pid pid, std::string_view notification) const {
    std::size_t n = 0;
    for (const auto& c : world.callsTo("addNotification")) {
      if (c.pid == pid && c.name == notification) ++n;
    }
    return n;
  }
};

TEST_F(AppWatcherTest, OnlyRegularLaunchesAreReportedButEveryTerminationStopsTheWatch) {
  watcher.start();
  os::SimApp editor = app("org.example.Editor");
  os::SimApp helper = app("org.example.Helper");
  helper.policy = os::ActivationPolicy::accessory;
  world.installApp(editor);
  world.installApp(helper);
  world.launch("org.example.Editor");
  const os::Pid helperPid = world.launch("org.example.Helper");
  world.loop().runUntilIdle();
  EXPECT_EQ(launches, std::vector<std::string>{"org.example.Editor"});

  watcher.observe(helperPid);
  ASSERT_TRUE(watcher.isObserving(helperPid));
  world.terminate(helperPid);
  world.loop().runUntilIdle();
  EXPECT_FALSE(watcher.isObserving(helperPid));
  EXPECT_EQ(terminations, std::vector<std::string>{"org.example.Helper"});
}

TEST_F(AppWatcherTest, ATerminatedApplicationWithoutBundleIdentifierOnlyStopsBeingWatched) {
  watcher.start();
  const os::Pid pid = world.addProcess(os::SimProcess{});
  watcher.observe(pid);
  ASSERT_TRUE(watcher.isObserving(pid));
  world.terminate(pid);
  world.loop().runUntilIdle();
  EXPECT_FALSE(watcher.isObserving(pid));
  EXPECT_TRUE(terminations.empty());
}

TEST_F(AppWatcherTest, ObservingTwiceMakesOneObserverWithEachNotificationOnce) {
  const os::Pid pid = running("org.example.Editor");
  window(pid, "One");
  window(pid, "Two");
  watcher.observe(pid);
  watcher.observe(pid);
  EXPECT_EQ(world.countCalls("createObserver"), 1u);
  EXPECT_EQ(registrations(pid, "AXWindowCreated"), 1u);
  EXPECT_EQ(registrations(pid, "AXTitleChanged"), 2u);
  EXPECT_TRUE(log->records().empty());
}

TEST_F(AppWatcherTest, ANewWindowReportsItsCreationAndEachLaterTitleChange) {
  const os::Pid pid = running("org.example.Editor");
  os::SimWindow& old = window(pid, "Old");
  watcher.observe(pid);
  os::SimWindow& fresh = window(pid, "");
  world.loop().runUntilIdle();
  EXPECT_EQ(windowEvents, std::vector<os::Pid>{pid});
  world.setTitle(fresh, "Document 1");
  world.loop().runUntilIdle();
  world.setTitle(fresh, "Document 1 (edited)");
  world.setTitle(old, "Old (edited)");
  world.loop().runUntilIdle();
  EXPECT_EQ(windowEvents, (std::vector<os::Pid>{pid, pid, pid, pid}));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::debug, "ax event AXWindowCreated pid " + std::to_string(pid)));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::debug, "ax event AXTitleChanged pid " + std::to_string(pid)));
}

TEST_F(AppWatcherTest, AfterStopObservingNoEventArrivesNotEvenOneAlreadyQueued) {
  const os::Pid pid = running("org.example.Editor");
  const os::Pid other = running("org.example.Other");
  watcher.observe(pid);
  window(pid, "Queued");
  watcher.stopObserving(pid);
  watcher.stopObserving(other);  // not watched: nothing happens
  world.loop().runUntilIdle();
  window(pid, "Later");
  world.loop().runUntilIdle();
  EXPECT_TRUE(windowEvents.empty());
  EXPECT_FALSE(watcher.isObserving(pid));
}

TEST_F(AppWatcherTest, AFailedWindowListStillReportsNewWindows) {
  const os::Pid pid = running("org.example.Editor");
  window(pid, "Existing");
  world.process(pid)->windowsError = os::AXError::cannotComplete;
  watcher.observe(pid);
  EXPECT_EQ(registrations(pid, "AXTitleChanged"), 0u);
  EXPECT_TRUE(log->records().empty());
  window(pid, "New");
  world.loop().runUntilIdle();
  EXPECT_EQ(windowEvents, std::vector<os::Pid>{pid});
}

TEST_F(AppWatcherTest, AnObserverThatCannotBeMadeIsLoggedAndTriedAgainLater) {
  const os::Pid pid = running("org.example.Editor");
  world.process(pid)->observerError = os::AXError::failure;
  watcher.observe(pid);
  EXPECT_FALSE(watcher.isObserving(pid));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::error, "AXObserverCreate failed for pid " + std::to_string(pid)));
  world.process(pid)->observerError.reset();
  watcher.observe(pid);
  EXPECT_TRUE(watcher.isObserving(pid));
  EXPECT_EQ(world.countCalls("createObserver"), 2u);
}

TEST_F(AppWatcherTest, AFailedRegistrationIsLoggedWithItsCodeAndTheProcessIsStillWatched) {
  const os::Pid pid = running("org.example.Editor");
  window(pid, "One");
  world.process(pid)->registrationError = os::AXError::notificationUnsupported;
  watcher.observe(pid);
  EXPECT_TRUE(watcher.isObserving(pid));
  const std::string p = std::to_string(pid);
  EXPECT_EQ(log->messages("restore"), (std::vector<std::string>{
                                          "AXObserverAddNotification AXWindowCreated failed for pid " + p + ": -25207",
                                          "AXObserverAddNotification AXTitleChanged failed for pid " + p + ": -25207",
                                      }));
  EXPECT_EQ(log->records()[0].arguments[0].privacy, os::LogPrivacy::publicValue);
}

TEST_F(AppWatcherTest, NothingIsDeliveredAfterTheWatcherIsGone) {
  world.installApp(app("org.example.Editor"));
  int calls = 0;
  {
    AppWatcher local(world.workspace(), world.accessibility());
    local.onLaunch = [&](const os::RunningApplication&) { ++calls; };
    local.onWindowsChanged = [&](os::Pid) { ++calls; };
    local.start();
    const os::Pid pid = world.launch("org.example.Editor");
    local.observe(pid);
    window(pid, "Queued");
  }
  world.loop().runUntilIdle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tarnhold::app
