// Displays as RandR monitors: two side by side on the test server, in bottom-left screen coordinates, a
// notice when they change, and a read the server does not answer.

#include "tarnhold/os/desktop_server.h"
#include "x11_test_support.h"

namespace tarnhold::os::test {
namespace {

struct X11ScreensTest : X11Test {
  // A monitor is changed by deleting it and setting it anew.
  void setRight(const char* geometry) {
    ASSERT_EQ(runProgram({"xrandr", "--delmonitor", "RIGHT"}), 0);
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "RIGHT", geometry, "none"}), 0);
  }
};

TEST_F(X11ScreensTest, ListsTheMonitorsInScreenCoordinates) {
  const std::vector<Screen> screens = session->screens().screens().value();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].localizedName, "LEFT");
  EXPECT_EQ(screens[1].localizedName, "RIGHT");
  EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(screens[1].frame, (Rect{1920, 0, 1920, 1080}));
  ASSERT_TRUE(screens[0].displayNumber && screens[1].displayNumber);
  EXPECT_NE(*screens[0].displayNumber, *screens[1].displayNumber);
  for (const Screen& s : screens) {
    // The test server's monitors have no EDID: no stable identifier, so callers use "display-" + number.
    EXPECT_FALSE(session->screens().displayUUID(*s.displayNumber));
    EXPECT_FALSE(session->screens().isBuiltIn(*s.displayNumber));
  }
  EXPECT_FALSE(session->screens().isBuiltIn(0xFFFF0000));
}

TEST_F(X11ScreensTest, AChangedMonitorIsAnnounced) {
  int changes = 0;
  Subscription s = session->screens().observeScreenParameters([&] { ++changes; });
  setRight("1280/338x1024/270+1920+0");
  EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
  const std::vector<Screen> changed = session->screens().screens().value();
  ASSERT_EQ(changed.size(), 2u);
  // Taller than the first screen: its top lies above the first screen's top in y-up coordinates.
  EXPECT_EQ(changed[1].frame, (Rect{1920, 1080 - 1024, 1280, 1024}));

  changes = 0;
  setRight("1920/508x1080/286+1920+0");
  EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
  EXPECT_EQ(session->screens().screens().value()[1].frame, (Rect{1920, 0, 1920, 1080}));

  // Ended: nothing more, while another registration still hears the change.
  int other = 0;
  Subscription sentinel = session->screens().observeScreenParameters([&] { ++other; });
  s.cancel();
  changes = 0;
  setRight("1920/508x1080/286+1920+0");
  EXPECT_TRUE(waitUntil([&] { return other > 0; }));
  EXPECT_EQ(changes, 0);
}

TEST_F(X11ScreensTest, AReadTheServerDoesNotAnswerFailsInsteadOfMakingUpADisplay) {
  // Another client holds the server: nothing of ours is answered until it lets go.
  xcb_grab_server(display->c());
  display->flush();
  const std::optional<std::vector<Screen>> held = session->screens().screens();
  xcb_ungrab_server(display->c());
  display->flush();
  EXPECT_FALSE(held) << (held ? held->size() : 0) << " displays";

  // Answered again: both displays.
  const std::optional<std::vector<Screen>> screens = session->screens().screens();
  ASSERT_TRUE(screens);
  EXPECT_EQ(screens->size(), 2u);
  DesktopServer* d = session->windowServer().lookUpDesktopServer();
  ASSERT_NE(d, nullptr);
  const auto spaces = d->copyManagedDisplaySpaces(d->mainConnectionID());
  ASSERT_TRUE(spaces);
  EXPECT_EQ(spaces->size(), 2u);
}

}  // namespace
}  // namespace tarnhold::os::test
