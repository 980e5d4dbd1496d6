// Two machines, each a real restore coordinator with real sync over it, wired as the application wires them,
// exchanging layouts through one temporary sync folder.

#include "coordinator_world.h"
#include "sync_test_support.h"
#include "tarnhold/app/restore_coordinator_layouts.h"

#include <gtest/gtest.h>

namespace tarnhold::app::testing {
namespace {

// One machine as the application starts it: its restore coordinator with its own store, settings and host
// name, and sync on (from an earlier launch) in `folder`, started last. Both machines run on one simulated
// desktop, so they share its clock and main queue as the machines of the sync tests do.
struct SyncedMachine {
  SyncedMachine(os::SimWorld& world, std::string hostName, const std::string& folder)
      : machineID(Machine::identity(
            settings,
            [&folder](os::MemorySettingsStore& s) {
              s.setBool(SyncCoordinator::kEnabledKey, true);
              s.setString(SyncCoordinator::kFolderPathKey, folder);
            },
            data)),
        spaces(world.accessibility(), world.windowServer(), world.clock(), world.loop()),
        controller(std::make_shared<AXWindowController>(world.accessibility(), world.windowServer(), world.workspace(),
                                                        world.clock(), world.loop(), spaces)),
        watcher(std::make_shared<AppWatcher>(world.workspace(), world.accessibility())),
        store(std::make_shared<LayoutStore>(data / "layouts.json", realFileSystem(),
                                            [&clock = world.clock()] { return clock.wallNow(); })),
        restore(store, controller, watcher, std::make_shared<MainQueueScheduler>(world.loop()), machineID,
                world.services()),
        sync(layouts, machineID, settings, world.clock(), world.loop(), host, host) {
    host.name = std::move(hostName);
    host.home = data.path();
    restore.displays = DisplayMonitor(world.screens(), world.loop(), 3.0).currentDisplays().value();
    restore.onPersist = [this] { sync.schedulePublish(); };
    sync.onMerged = [this](const MergeChanges& changes) { merges.push_back(changes); };
    sync.start();
  }

  std::optional<AppLayout> notes() const {
    std::optional<RestoreCoordinator::LayoutAndMap> found = restore.layoutAndMap(kNotes);
    if (!found) return std::nullopt;
    return std::move(found->layout);
  }

  TempDir data;
  TestHost host;
  os::MemorySettingsStore settings;
  std::string machineID;
  Spaces spaces;
  std::shared_ptr<AXWindowController> controller;
  std::shared_ptr<AppWatcher> watcher;
  std::shared_ptr<LayoutStore> store;
  RestoreCoordinator restore;
  RestoreCoordinatorLayouts layouts{restore};
  SyncCoordinator sync;
  std::vector<MergeChanges> merges;
};

struct SyncRestoreIntegrationTest : ::testing::Test {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::SimWorld world;
  TempDir shared;
  SyncedMachine a{world, "Studio", shared.path()};
  SyncedMachine b{world, "Office", shared.path()};
};

TEST_F(SyncRestoreIntegrationTest, ALayoutRememberedOnOneMachineArrivesOnTheOtherAndItsForgetComesBack) {
  os::SimProcess notes;
  notes.bundleID = kNotes;
  notes.name = "Notes";
  const os::Pid pid = world.addProcess(notes);
  world.addWindow(pid, simWindow("Inbox", {100, 100, 800, 600}));
  world.loop().runFor(10);

  ASSERT_EQ(a.restore.remember(*world.workspace().runningApplicationWithProcessIdentifier(pid)), 1);
  ASSERT_TRUE(world.loop().runUntil([&] { return b.notes().has_value(); }, 120));
  EXPECT_EQ(*b.notes(), *a.notes());
  EXPECT_EQ(b.notes()->machineID, a.machineID);
  ASSERT_EQ(b.merges.size(), 1u);
  EXPECT_EQ(b.merges[0].notice(), "Synced from Studio: 1 layout");
  // Installed as the copy last saved, so B's next save stamps nothing as its own and records no deletion.
  EXPECT_EQ(b.restore.lastPersisted, b.restore.file);
  const LayoutFile merged = b.restore.file;
  b.restore.persist(true);
  EXPECT_EQ(b.restore.file, merged);

  world.loop().runFor(10);
  b.restore.forget(kNotes);
  ASSERT_TRUE(world.loop().runUntil([&] { return !a.notes(); }, 120));
  ASSERT_FALSE(a.merges.empty());
  EXPECT_EQ(a.merges.back().notice(), "Synced from Office: 1 layout");
  EXPECT_EQ(a.restore.lastPersisted, a.restore.file);
}

}  // namespace
}  // namespace tarnhold::app::testing
