#pragma once
// The fixtures of the sync tests on the simulated world: machines that share one log, clock, main queue and sync
// folder.

#include "sync_test_support.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnhold::app::testing {

// What machines in one test share: the log they write, the clock, the main queue and the sync folder.
struct SyncWorld {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope{log};
  os::VirtualClock clock;
  os::ManualLoop loop{clock};
  TempDir shared;
  const std::string folder = shared / "Sync";
};

// Two machines on one sync folder.
struct TwoMachinesTest : ::testing::Test, SyncWorld {
  Machine a{"Studio", clock, loop};
  Machine b{"Office", clock, loop};
};

}  // namespace tarnhold::app::testing
