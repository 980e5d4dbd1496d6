// Desktops (EWMH workspaces) through the Desktop server: the Desktop list per display, a window's Desktop, and
// moving a window to another Desktop and back, confirmed by reading the property back as the caller does.

#include "tarnhold/os/desktop_server.h"
#include "x11_test_support.h"

#include <gmock/gmock.h>

namespace tarnhold::os::test {
namespace {

using ::testing::ElementsAre;

struct X11DesktopsTest : X11Test {
  DesktopServer* desktops() { return session->windowServer().lookUpDesktopServer(); }

  std::vector<SpaceID> spacesOf(const Element& window) {
    DesktopServer* d = desktops();
    auto ids = d->copySpacesForWindows(d->mainConnectionID(), 7, {static_cast<WindowNumber>(window.id)});
    return ids.value_or(std::vector<SpaceID>{});
  }

  // The mover's move, then the confirmation by reading the window's Desktops back until the target shows.
  bool moveTo(const Element& window, SpaceID space) {
    MoverLookup lookup = desktops()->lookUpMover();
    if (lookup.mover == nullptr) return false;
    auto operation = lookup.mover->createMoveOperation({static_cast<WindowNumber>(window.id)}, space);
    if (!operation) return false;
    lookup.mover->perform(*operation);
    return waitUntil([&] { return spacesOf(window) == std::vector<SpaceID>{space}; }, 5);
  }

  bool onScreen(const Element& window) {
    auto list = session->windowServer().copyWindowInfo(WindowListOption::onScreenOnly, 0);
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const WindowInfo& i) { return i.number == window.id; });
  }
};

TEST_F(X11DesktopsTest, EveryDisplayListsTheSameDesktops) {
  DesktopServer* d = desktops();
  ASSERT_NE(d, nullptr);
  const auto displays = d->copyManagedDisplaySpaces(d->mainConnectionID());
  ASSERT_TRUE(displays);
  const std::vector<Screen> screens = session->screens().screens().value();
  ASSERT_EQ(displays->size(), screens.size());
  const std::vector<ManagedSpace> four = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
  for (std::size_t i = 0; i < displays->size(); ++i) {
    const std::uint32_t number = screens[i].displayNumber.value_or(0);
    const std::string expected = session->screens().displayUUID(number).value_or("display-" + std::to_string(number));
    EXPECT_EQ((*displays)[i].displayIdentifier, expected);
    EXPECT_EQ((*displays)[i].spaces, four);
  }
}

TEST_F(X11DesktopsTest, MovesAWindowToDesktopTwoAndBack) {
  Client logo({"xlogo", "-geometry", "200x150+500+300"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  EXPECT_THAT(spacesOf(w), ElementsAre(1u));
  const std::optional<Rect> frame = frameOf(w);
  ASSERT_TRUE(frame);

  ASSERT_TRUE(moveTo(w, 2));
  // On another Desktop the window is still listed, with its frame, but it is not on screen; the window
  // manager does not count it as minimized.
  EXPECT_EQ(listedWindowsOf(logo.pid()).size(), 1u);
  EXPECT_EQ(frameOf(w), frame);
  EXPECT_EQ(session->accessibility().copyAttributeValue(w, ax::kMinimized).boolean(), false);
  EXPECT_TRUE(waitUntil([&] { return !onScreen(w); }));

  ASSERT_TRUE(moveTo(w, 1));
  EXPECT_TRUE(waitUntil([&] { return onScreen(w); }));
  EXPECT_EQ(frameOf(w), frame);

  // No Desktop 0.
  EXPECT_EQ(desktops()->lookUpMover().mover->createMoveOperation({static_cast<WindowNumber>(w.id)}, 0), nullptr);
}

TEST_F(X11DesktopsTest, AWindowOnEveryDesktopHasAllTheirIDs) {
  Client logo({"xlogo"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  display->clientMessage(static_cast<xcb_window_t>(w.id), "_NET_WM_DESKTOP", 0xFFFFFFFF, 2);
  EXPECT_TRUE(waitUntil([&] { return spacesOf(w) == std::vector<SpaceID>{1, 2, 3, 4}; }));
}

}  // namespace
}  // namespace tarnhold::os::test
