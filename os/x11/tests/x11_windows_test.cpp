// Windows of real X clients through the session: listing with titles and frames, moving and resizing,
// minimizing, full screen, windows that are gone.

#include "x11_test_support.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace tarnhold::os::test {
namespace {

using ::testing::ElementsAre;

struct X11WindowsTest : X11Test {
  Accessibility& ax() { return session->accessibility(); }

  // The frame of a client started with -geometry WxH+X+Y: the window manager puts its frame's corner at X,Y and
  // adds its decorations to the client size.
  Rect expectedFrame(const Element& window, int x, int y, int width, int height) {
    const std::vector<std::uint32_t> e = display->frameExtents(static_cast<xcb_window_t>(window.id));
    EXPECT_EQ(e.size(), 4u);
    if (e.size() != 4) return {};
    return Rect{double(x), double(y), double(width + e[0] + e[1]), double(height + e[2] + e[3])};
  }

  // What the window controller does: write the position, then the size, each followed by a wait until two
  // readings of the frame agree. A window manager that keeps windows inside a display moves the window with the
  // size it still has, so when it did not land, the size, the position and the size again.
  std::optional<Rect> place(const Element& window, const Rect& target) {
    enum class Step { position, size };
    const std::vector<Step> attempts[] = {{Step::position, Step::size}, {Step::size, Step::position, Step::size}};
    std::optional<Rect> landed;
    for (const std::vector<Step>& steps : attempts) {
      for (Step step : steps) {
        const AXError error = step == Step::position
                                  ? writeAndWait(window, ax::kPosition, Point{target.x, target.y})
                                  : writeAndWait(window, ax::kSize, Size{target.width, target.height});
        EXPECT_EQ(error, AXError::success);
        settle(window);
      }
      landed = frameOf(window);
      if (landed && within(*landed, target)) return landed;
    }
    // The window manager may not have got to the last request yet.
    waitUntil(
        [&] {
          landed = frameOf(window);
          return landed && within(*landed, target);
        },
        5);
    return landed;
  }

  // Reads the frame every 30 ms until two readings agree (at most 0.6 s), as the window controller does.
  void settle(const Element& window) {
    std::optional<Rect> previous = frameOf(window);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::optional<Rect> current = frameOf(window);
      if (current == previous) return;
      previous = std::move(current);
    }
  }

  std::optional<WindowInfo> listed(WindowListOption option, const Element& window) {
    auto list = session->windowServer().copyWindowInfo(
        option, option == WindowListOption::singleWindow ? static_cast<WindowNumber>(window.id) : 0);
    if (!list) return std::nullopt;
    for (const WindowInfo& info : *list) {
      if (info.number == window.id) return info;
    }
    return std::nullopt;
  }
};

TEST_F(X11WindowsTest, ListsEachProcesssWindowsWithTitleFrameAndOwner) {
  // xclock names its process in _NET_WM_PID; xlogo does not, so its owner comes from the server (XRes).
  Client clock({"xclock", "-geometry", "300x200+100+120"});
  Client logo({"xlogo", "-geometry", "250x150+2200+300"});
  struct Case {
    const Client& client;
    const char* title;
    int x, y, width, height;
  };
  const Case cases[] = {{clock, "xclock", 100, 120, 300, 200}, {logo, "xlogo", 2200, 300, 250, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::vector<Element> windows = windowsOf(c.client.pid());
    ASSERT_EQ(windows.size(), 1u);
    const Element& w = windows.front();
    EXPECT_EQ(w.pid, c.client.pid());
    EXPECT_FALSE(w.isApplication);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kRole).string(), "AXWindow");
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kSubrole).string(), "AXStandardWindow");
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kTitle).string(), c.title);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kMinimized).boolean(), false);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kFullScreen).boolean(), false);
    const Rect expected = expectedFrame(w, c.x, c.y, c.width, c.height);
    const std::optional<Rect> frame = frameOf(w);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(within(*frame, expected, 0)) << describe(frame) << " expected " << describe(expected);

    // The window list agrees: number, owner, layer, bounds, in every form.
    WindowNumber number = 0;
    ASSERT_TRUE(ax().lookUpPrivateElementCalls().getWindow);
    EXPECT_EQ(ax().lookUpPrivateElementCalls().getWindow(w, number), AXError::success);
    EXPECT_EQ(number, w.id);
    for (WindowListOption option :
         {WindowListOption::allWindows, WindowListOption::onScreenOnly, WindowListOption::singleWindow}) {
      const std::optional<WindowInfo> info = listed(option, w);
      ASSERT_TRUE(info) << static_cast<int>(option);
      EXPECT_EQ(info->ownerPid, c.client.pid());
      EXPECT_EQ(info->layer, 0);
      EXPECT_EQ(info->bounds, frame);
    }
  }
  EXPECT_FALSE(ax().lookUpPrivateElementCalls().createWithRemoteToken);
  EXPECT_TRUE(ax().isProcessTrusted());
  EXPECT_TRUE(ax().isProcessTrustedWithPrompt());
  // Nothing to ask the user for: the welcome window shows no permission steps.
  EXPECT_FALSE(ax().canBeUntrusted());
  EXPECT_EQ(ax().copyAttributeValue(Element::application(clock.pid()), ax::kRole).string(), "AXApplication");
}

TEST_F(X11WindowsTest, DialogsAndPanelsAreNoStandardWindows) {
  const xcb_window_t dialog = display->createWindow(200, 100, "Dialog");
  xcb_change_property(display->c(), XCB_PROP_MODE_REPLACE, dialog, display->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, std::array<xcb_atom_t, 1>{display->atom("_NET_WM_WINDOW_TYPE_DIALOG")}.data());
  const xcb_window_t utility = display->createWindow(200, 100, "Tools");
  xcb_change_property(display->c(), XCB_PROP_MODE_REPLACE, utility, display->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, std::array<xcb_atom_t, 1>{display->atom("_NET_WM_WINDOW_TYPE_UTILITY")}.data());
  display->map(dialog);
  display->map(utility);
  const std::vector<Element> windows = windowsOf(getpid(), 2);
  ASSERT_EQ(windows.size(), 2u);
  for (const Element& w : windows) {
    const auto subrole = ax().copyAttributeValue(w, ax::kSubrole).string();
    EXPECT_EQ(subrole, w.id == dialog ? "AXDialog" : "AXFloatingWindow");
  }
  display->destroy(dialog);
  display->destroy(utility);
}

TEST_F(X11WindowsTest, MovesAndResizesSoThatAFrameReadLandsWithinOnePoint) {
  Client logo({"xlogo", "-geometry", "200x200+300+300"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  const std::optional<Rect> start = frameOf(w);
  ASSERT_TRUE(start);

  const Rect targets[] = {
      {50, 60, 400, 300},     // on the first display
      {2000, 100, 640, 480},  // on the second display
      {3340, 820, 500, 260},  // in the second display's far corner
      {10.4, 20.6, 301.2, 199.7},
  };
  for (const Rect& target : targets) {
    SCOPED_TRACE(describe(target));
    const std::optional<Rect> landed = place(w, target);
    EXPECT_TRUE(landed && within(*landed, target)) << describe(landed);
    // The window list's bounds (what the settle wait reads) are the same frame.
    auto single =
        session->windowServer().copyWindowInfo(WindowListOption::singleWindow, static_cast<WindowNumber>(w.id));
    ASSERT_TRUE(single && single->size() == 1u);
    EXPECT_EQ(single->front().bounds, landed);
  }

  // A frame that was read and written back lands where it was read.
  const std::optional<Rect> landed = place(w, *start);
  EXPECT_TRUE(landed && within(*landed, *start)) << describe(landed) << " read " << describe(start);

  // A maximized window is restored and then placed.
  display->clientMessage(static_cast<xcb_window_t>(w.id), "_NET_WM_STATE", 1,
                         display->atom("_NET_WM_STATE_MAXIMIZED_VERT"), display->atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                         2);
  ASSERT_TRUE(waitUntil([&] {
    auto f = frameOf(w);
    return f && f->height > 1000;
  }));
  const Rect target{120, 140, 420, 320};
  const std::optional<Rect> unmaximized = place(w, target);
  EXPECT_TRUE(unmaximized && within(*unmaximized, target)) << describe(unmaximized);
}

TEST_F(X11WindowsTest, AFrameReadRightAfterAWriteShowsTheWindowManagersAnswer) {
  // Window managers act on requests in their own time; a write answers once this one has, so the window
  // controller's settle wait does not mistake a late window manager for a window that stays put.
  Client logo({"xlogo", "-geometry", "200x150+300+300"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  for (const Rect& target : {Rect{500, 400, 320, 240}, Rect{2400, 300, 400, 300}}) {
    SCOPED_TRACE(describe(target));
    ASSERT_EQ(writeAndWait(w, ax::kPosition, Point{target.x, target.y}), AXError::success);
    const std::optional<Rect> moved = frameOf(w);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(within(Rect{moved->x, moved->y, 0, 0}, Rect{target.x, target.y, 0, 0})) << describe(moved);
    ASSERT_EQ(writeAndWait(w, ax::kSize, Size{target.width, target.height}), AXError::success);
    const std::optional<Rect> resized = frameOf(w);
    EXPECT_TRUE(resized && within(*resized, target)) << describe(resized);
  }
}

TEST_F(X11WindowsTest, AMoveTheWindowManagerLeftUnansweredIsNotWaitedForTwice) {
  // A window no window manager manages (override-redirect) stands for one whose window manager is far behind:
  // nobody acts on the move it is asked.
  xcb_connection_t* c = display->c();
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, display->root(), 100, 100, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  display->map(w);
  const Element element{getpid(), false, w, 0};
  auto bytesOfMove = [&](Point to) {
    const std::uint64_t before = session->traffic().bytesSent;
    EXPECT_EQ(writeAndWait(element, ax::kPosition, to), AXError::success);
    return session->traffic().bytesSent - before;
  };
  // The first move waits, reading the frame again and again; the same move again only sends itself.
  const std::uint64_t first = bytesOfMove(Point{600, 500});
  const std::uint64_t again = bytesOfMove(Point{600, 500});
  EXPECT_LT(4 * again, first) << again << " bytes again, " << first << " the first time";
  // Another move is waited for.
  const std::uint64_t other = bytesOfMove(Point{700, 500});
  EXPECT_GT(other, 4 * again);
  EXPECT_EQ(frameOf(element), (Rect{100, 100, 200, 150}));
  display->destroy(w);
}

TEST_F(X11WindowsTest, MinimizesAndUnminimizes) {
  Client logo({"xlogo", "-geometry", "200x150+400+200"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  const std::optional<Rect> before = frameOf(w);

  ASSERT_EQ(writeAndWait(w, ax::kMinimized, true), AXError::success);
  EXPECT_TRUE(waitUntil([&] { return ax().copyAttributeValue(w, ax::kMinimized).boolean() == true; }));
  // Minimized: still listed with its last frame, but not on screen.
  EXPECT_EQ(listedWindowsOf(logo.pid()).size(), 1u);
  EXPECT_EQ(frameOf(w), before);
  EXPECT_FALSE(listed(WindowListOption::onScreenOnly, w));
  EXPECT_TRUE(listed(WindowListOption::allWindows, w));

  ASSERT_EQ(writeAndWait(w, ax::kMinimized, false), AXError::success);
  EXPECT_TRUE(waitUntil([&] { return ax().copyAttributeValue(w, ax::kMinimized).boolean() == false; }));
  EXPECT_TRUE(waitUntil([&] { return listed(WindowListOption::onScreenOnly, w).has_value(); }));
  EXPECT_EQ(frameOf(w), before);
}

TEST_F(X11WindowsTest, ReportsFullScreen) {
  Client logo({"xlogo", "-geometry", "200x150+400+200"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  const xcb_atom_t fullScreen = display->atom("_NET_WM_STATE_FULLSCREEN");
  display->clientMessage(static_cast<xcb_window_t>(w.id), "_NET_WM_STATE", 1, fullScreen, 0, 2);
  EXPECT_TRUE(waitUntil([&] { return ax().copyAttributeValue(w, ax::kFullScreen).boolean() == true; }));
  display->clientMessage(static_cast<xcb_window_t>(w.id), "_NET_WM_STATE", 0, fullScreen, 0, 2);
  EXPECT_TRUE(waitUntil([&] { return ax().copyAttributeValue(w, ax::kFullScreen).boolean() == false; }));
}

TEST_F(X11WindowsTest, AMaximizedOrFullScreenWindowLeavesThatStateBeforeTheWriteAnswers) {
  // A terminal: its size hints count its decorations, which window managers change while it is maximized.
  Client xterm({"xterm", "-geometry", "80x24+300+200", "-e", "sleep", "600"});
  const std::vector<Element> windows = windowsOf(xterm.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  const xcb_window_t number = static_cast<xcb_window_t>(w.id);
  const std::optional<Rect> before = frameOf(w);
  const std::optional<SizeHints> hints = ax().copyAttributeValue(w, ax::kSizeHints).sizeHints();
  ASSERT_TRUE(before && hints);
  EXPECT_EQ(ax().copyAttributeValue(w, ax::kMaximized).boolean(), false);
  // Only leaving is asked for; a write of true is refused.
  EXPECT_EQ(writeAndWait(w, ax::kMaximized, true), AXError::illegalArgument);
  EXPECT_EQ(writeAndWait(w, ax::kFullScreen, true), AXError::illegalArgument);

  struct Case {
    const char* name;
    std::string_view attribute;
    bool maximized;
    bool fullScreen;
  };
  // A window both maximized and full screen leaves both with one write.
  const Case cases[] = {
      {"maximized", ax::kMaximized, true, false},
      {"full screen", ax::kFullScreen, false, true},
      {"maximized and full screen", ax::kMaximized, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.maximized) {
      display->clientMessage(number, "_NET_WM_STATE", 1, display->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                             display->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2);
    }
    if (c.fullScreen) {
      display->clientMessage(number, "_NET_WM_STATE", 1, display->atom("_NET_WM_STATE_FULLSCREEN"), 0, 2);
    }
    // In the states, and done with them: the frame has stood still for 0.1 s (a window manager that composites
    // without a GPU takes its time). openbox shows a window in both as full screen only.
    std::optional<Rect> standing;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] {
      const std::optional<Rect> f = frameOf(w);
      if (f != standing) {
        standing = f;
        since = std::chrono::steady_clock::now();
      }
      return (c.fullScreen || ax().copyAttributeValue(w, ax::kMaximized).boolean() == true) &&
             ax().copyAttributeValue(w, ax::kFullScreen).boolean() == c.fullScreen && f && f->height > 1000 &&
             std::chrono::steady_clock::now() - since > std::chrono::milliseconds(100);
    })) << describe(frameOf(w));
    // The write answers once the window manager has restored the window: the next reads show it as it was.
    ASSERT_EQ(writeAndWait(w, c.attribute, false), AXError::success);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kMaximized).boolean(), false);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kFullScreen).boolean(), false);
    const std::optional<Rect> after = frameOf(w);
    EXPECT_TRUE(after && within(*after, *before, 0)) << describe(after) << " instead of " << describe(before);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kSizeHints).sizeHints(), hints);
    // A window in neither state answers at once.
    EXPECT_EQ(writeAndWait(w, c.attribute, false), AXError::success);
  }
}

TEST_F(X11WindowsTest, ReadsRightAfterAListingComeTogetherYetShowEveryChangeMadeSince) {
  // The first read of a listed window reads every listed window at once; an attribute read again, and every
  // read after a change this program asked for, goes to the server.
  Client logo({"xlogo", "-geometry", "200x150+400+200"});
  ASSERT_EQ(windowsOf(logo.pid()).size(), 1u);
  auto clientOrigin = [&](xcb_window_t w) {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        display->c(), xcb_translate_coordinates(display->c(), w, display->root(), 0, 0), nullptr);
    const std::pair<int, int> origin = t != nullptr ? std::pair<int, int>{t->dst_x, t->dst_y} : std::pair{-1, -1};
    std::free(t);
    return origin;
  };
  auto list = [&] { return ax().copyAttributeValue(Element::application(logo.pid()), ax::kWindows).elements(); };

  // Moved by another client after the first read: the second read shows it.
  std::optional<std::vector<Element>> listed = list();
  ASSERT_TRUE(listed && listed->size() == 1u);
  const Element w = listed->front();
  const xcb_window_t number = static_cast<xcb_window_t>(w.id);
  const std::optional<Point> first = ax().copyAttributeValue(w, ax::kPosition).point();
  ASSERT_TRUE(first);
  const std::pair<int, int> before = clientOrigin(number);
  constexpr std::uint32_t kMoveFlags = (1u << 8) | (1u << 9) | (2u << 12);  // x and y, from a pager
  display->clientMessage(number, "_NET_MOVERESIZE_WINDOW", kMoveFlags, static_cast<std::uint32_t>(first->x + 120),
                         static_cast<std::uint32_t>(first->y + 80));
  ASSERT_TRUE(waitUntil([&] { return clientOrigin(number) != before; }));
  const std::optional<Point> second = ax().copyAttributeValue(w, ax::kPosition).point();
  ASSERT_TRUE(second);
  EXPECT_NEAR(second->x, first->x + 120, 1);
  EXPECT_NEAR(second->y, first->y + 80, 1);

  // Moved by this program after a read of another attribute: the position read afterwards is the new one.
  listed = list();
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_EQ(ax().copyAttributeValue(w, ax::kTitle).string(), "xlogo");
  ASSERT_EQ(writeAndWait(w, ax::kPosition, Point{300, 250}), AXError::success);
  const std::optional<Point> third = ax().copyAttributeValue(w, ax::kPosition).point();
  ASSERT_TRUE(third);
  EXPECT_NEAR(third->x, 300, 1);
  EXPECT_NEAR(third->y, 250, 1);
}

TEST_F(X11WindowsTest, WindowsThatAreGoneAnswerWithErrors) {
  Client logo({"xlogo"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  const Pid pid = logo.pid();
  logo.terminate();
  ASSERT_TRUE(waitUntil([&] {
    auto list = display->clientList();
    return std::find(list.begin(), list.end(), w.id) == list.end();
  }));
  EXPECT_EQ(ax().copyAttributeValue(w, ax::kTitle).error, AXError::invalidElement);
  EXPECT_EQ(ax().copyAttributeValue(w, ax::kPosition).error, AXError::invalidElement);
  EXPECT_EQ(writeAndWait(w, ax::kPosition, Point{1, 1}), AXError::invalidElement);
  EXPECT_EQ(writeAndWait(w, ax::kMinimized, true), AXError::invalidElement);
  // The process is gone: the application does not answer.
  EXPECT_EQ(ax().copyAttributeValue(Element::application(pid), ax::kWindows).error, AXError::cannotComplete);
  EXPECT_EQ(ax().createObserver(pid, [](const Element&, const std::string&) {}).error, AXError::illegalArgument);
  auto single = session->windowServer().copyWindowInfo(WindowListOption::singleWindow, static_cast<WindowNumber>(w.id));
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->empty());
}

TEST_F(X11WindowsTest, WrongValueTypesAndUnknownAttributesAreRefused) {
  Client logo({"xlogo"});
  const std::vector<Element> windows = windowsOf(logo.pid());
  ASSERT_EQ(windows.size(), 1u);
  const Element w = windows.front();
  EXPECT_EQ(writeAndWait(w, ax::kPosition, Size{1, 1}), AXError::illegalArgument);
  EXPECT_EQ(writeAndWait(w, ax::kSize, Point{1, 1}), AXError::illegalArgument);
  EXPECT_EQ(writeAndWait(w, ax::kMinimized, std::string("yes")), AXError::illegalArgument);
  EXPECT_EQ(writeAndWait(w, ax::kTitle, std::string("x")), AXError::attributeUnsupported);
  EXPECT_EQ(writeAndWait(Element::application(logo.pid()), ax::kPosition, Point{1, 1}), AXError::attributeUnsupported);
  EXPECT_EQ(ax().copyAttributeValue(w, "AXParent").error, AXError::attributeUnsupported);
}

}  // namespace
}  // namespace tarnhold::os::test
