// What the log says on a real X server: a Remember of a window on another Desktop says nothing about calls this
// back end does not need.

#include "tarnhold/os/recording_log_sink.h"
#include "x11_e2e_world.h"

namespace tarnhold::app::testing {
namespace {

struct X11LogE2ETest : X11E2EWorld {
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink logScope{log};
};

// The Accessibility window list holds every Desktop's windows here, so no window is missing from it and the
// remote-token scan it lacks is never wanted.
TEST_F(X11LogE2ETest, ARememberOfAWindowOnAnotherDesktopNamesNoMissingCall) {
  const Client logo(std::vector<std::string>{"xlogo", "-geometry", "300x200+200+150"});
  const std::optional<LiveWindow> window = settledWindow("xlogo");
  ASSERT_TRUE(window);
  ASSERT_EQ(moved(window->id, 2, coordinator->displays.front().uuid), DesktopMoveResult::moved());

  const std::optional<os::RunningApplication> app = running("xlogo");
  ASSERT_TRUE(app);
  EXPECT_EQ(coordinator->remember(*app), 1);
  const std::optional<WindowSlot> slot = rememberedSlot("xlogo");
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->spaceIndex, 2);
  for (const std::string category : {"capture", "restore", "display"}) {
    for (const std::string& m : log->messages(category)) {
      EXPECT_EQ(m.find("unavailable"), std::string::npos) << category << ": " << m;
      EXPECT_EQ(m.find("not scanned"), std::string::npos) << category << ": " << m;
    }
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
