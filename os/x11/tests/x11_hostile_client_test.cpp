// Clients that put hostile values on their windows: window classes of every length, absurd frame extents, a
// huge title that is not UTF-8, geometry at the edges of X's range, and claims to processes that are not theirs;
// and a client that floods the root window's client list with windows that do not exist. Each client is a
// process of its own with its own connection. The listing, the identities and a restore must survive them and
// stay bounded; no claim chooses a command to learn, and no number of them uses up descriptors.

#include "tarnhold/x11_clients/atom.h"
#include "tarnhold/x11_clients/list_flood.h"
#include "x11_parts.h"
#include "x11_test_support.h"

#include <gmock/gmock.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace tarnhold::os::test {
namespace {

using clients::atom;

void setProperty(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type, std::uint8_t format,
                 const void* data, std::uint32_t items) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, name), type, format, items, data);
}

void setCardinals(xcb_connection_t* c, xcb_window_t w, const char* name, const std::array<std::uint32_t, 4>& v) {
  setProperty(c, w, name, XCB_ATOM_CARDINAL, 32, v.data(), 4);
}

// A top-level window of the calling process, not yet mapped.
xcb_window_t makeWindow(xcb_connection_t* c, std::int16_t x, std::int16_t y, std::uint16_t width,
                        std::uint16_t height) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, x, y, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  setProperty(c, w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
  return w;
}

// Waits until the window manager has put its frame extents on the window.
bool waitForFrameExtents(xcb_connection_t* c, xcb_window_t w) {
  for (int i = 0; i < 500; ++i) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool set = r != nullptr && xcb_get_property_value_length(r) == 16;
    std::free(r);
    if (set) return true;
    usleep(10000);
  }
  return false;
}

// Starts a process of its own with a pipe to the test: in the child it answers 0 with the pipe's writing end
// left open, in the test the child's id with the reading end left open; -1 when it could not start.
pid_t forkClient(int pipeEnds[2]) {
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with the test, also when the test itself dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    close(pipeEnds[0]);
    return 0;
  }
  close(pipeEnds[1]);
  if (pid < 0) close(pipeEnds[0]);
  return pid;
}

// A client in a process of its own: `act` runs there on a fresh connection and answers its one window (made,
// set up and mapped); the client then stays until it is dropped.
class HostileClient {
 public:
  explicit HostileClient(const std::function<xcb_window_t(xcb_connection_t*)>& act) {
    int ready[2];
    pid_ = forkClient(ready);
    if (pid_ < 0) return;
    if (pid_ == 0) {
      xcb_connection_t* c = xcb_connect(nullptr, nullptr);
      std::uint32_t window = 0;
      if (xcb_connection_has_error(c) == 0) window = act(c);
      xcb_flush(c);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      if (write(ready[1], &window, sizeof window) != sizeof window) _exit(1);
      for (;;) pause();
    }
    if (read(ready[0], &window_, sizeof window_) != sizeof window_) window_ = 0;
    close(ready[0]);
  }
  ~HostileClient() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HostileClient(const HostileClient&) = delete;
  HostileClient& operator=(const HostileClient&) = delete;

  int pid() const { return pid_; }
  xcb_window_t window() const { return window_; }

 private:
  int pid_ = -1;
  xcb_window_t window_ = 0;
};

// Processes that show no window and sleep until dropped, run as `uid` when it is set (the test runs as root).
class Sleepers {
 public:
  Sleepers(std::size_t count, std::optional<uid_t> uid) {
    for (std::size_t i = 0; i < count; ++i) {
      int ready[2];
      if (pipe(ready) != 0) return;
      const pid_t pid = fork();
      if (pid == 0) {
        close(ready[0]);
        char ok = 1;
        if (uid && setresuid(*uid, *uid, *uid) != 0) ok = 0;
        // Set after the change of user, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
      }
      close(ready[1]);
      char ok = 0;
      if (pid > 0) {
        pids_.push_back(pid);
        if (read(ready[0], &ok, 1) != 1) ok = 0;
      }
      close(ready[0]);
      if (ok == 0) return;
    }
    complete_ = true;
  }
  ~Sleepers() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Sleepers(const Sleepers&) = delete;
  Sleepers& operator=(const Sleepers&) = delete;

  bool complete() const { return complete_; }
  const std::vector<pid_t>& pids() const { return pids_; }

 private:
  std::vector<pid_t> pids_;
  bool complete_ = false;
};

// The descriptors this process holds now.
std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Why a process cannot be put in namespaces of its own here (a container may forbid it), or nothing.
std::optional<std::string> whyNoNamespaces() {
  const pid_t pid = fork();
  if (pid == 0) _exit(unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : errno);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::string("fork failed");
  if (WEXITSTATUS(status) == 0) return std::nullopt;
  return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(WEXITSTATUS(status));
}

using list_flood::absent;
using list_flood::kAbsentRange;
using list_flood::rootOf;
using list_flood::rootWindows;
using list_flood::setRootWindows;

// Another client rewriting the root window's client list every `intervalMs`: the windows the window manager
// stacks (so real windows stay listed), then `count` ids of windows that do not exist, the same ones each time or
// new ones each time (from the `first`th absent id on); `rewrites` times, or until stopped (0). A process of its own; a
// byte through a pipe after each rewrite tells how far it is. Once dropped, the absent ids are taken off the list
// again.
class ListFlooder {
 public:
  ListFlooder(int intervalMs, std::uint32_t count, bool fresh, int rewrites = 0, std::uint32_t first = 0)
      : rewrites_(rewrites) {
    int progress[2];
    pid_ = forkClient(progress);
    if (pid_ < 0) return;
    if (pid_ == 0) {
      xcb_connection_t* c = xcb_connect(nullptr, nullptr);
      if (xcb_connection_has_error(c) != 0) _exit(1);
      const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
      const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
      for (std::uint32_t k = 0; rewrites == 0 || k < static_cast<std::uint32_t>(rewrites); ++k) {
        list_flood::rewrite(c, list, stacking, count, first + (fresh ? k * count : 0));
        if (write(progress[1], "x", 1) != 1) _exit(1);
        if (intervalMs > 0) usleep(static_cast<useconds_t>(intervalMs) * 1000);
      }
      for (;;) pause();
    }
    progress_ = progress[0];
    fcntl(progress_, F_SETFL, O_NONBLOCK);
  }
  ~ListFlooder() {
    stop();
    if (progress_ >= 0) close(progress_);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) == 0) {
      list_flood::takeAbsentOff(c, atom(c, "_NET_CLIENT_LIST"));
    }
    xcb_disconnect(c);
  }
  ListFlooder(const ListFlooder&) = delete;
  ListFlooder& operator=(const ListFlooder&) = delete;

  // The rewrites done so far; with `wait`, blocks until one more is done (or the flooder is gone).
  int done(bool wait = false) {
    char bytes[256];
    for (;;) {
      const ssize_t n = read(progress_, bytes, sizeof bytes);
      if (n > 0) {
        done_ += static_cast<int>(n);
        wait = false;
        continue;
      }
      if (!wait || n == 0) return done_;
      pollfd p{progress_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return done_;
    }
  }
  // Waits without turning the main loop until every rewrite is done.
  void finish() {
    while (done() < rewrites_) {
      const int before = done_;
      if (done(true) == before) return;
    }
  }
  // Ends it right after a rewrite: what that rewrite wrote stays on the list.
  void stop() {
    if (pid_ <= 0) return;
    if (rewrites_ == 0) done(true);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int rewrites_;
  int pid_ = -1;
  int progress_ = -1;
  int done_ = 0;
};

// The most bytes the session sent to the server in one turn of the main loop while it watches: a block that
// posts itself again each time it runs looks at the session's requests between two turns.
class TurnWatch {
 public:
  TurnWatch(X11Session& session, MainQueue& queue) : state_(std::make_shared<State>(session, queue)) {
    State::tick(state_);
  }
  ~TurnWatch() { state_->running = false; }
  TurnWatch(const TurnWatch&) = delete;
  TurnWatch& operator=(const TurnWatch&) = delete;
  std::uint64_t most() const { return state_->most; }
  // Lets the loop turn `turns` more times.
  void turns(int turns) {
    const std::uint64_t until = state_->turns + static_cast<std::uint64_t>(turns);
    waitUntil([&] { return state_->turns >= until; });
  }

 private:
  struct State {
    State(X11Session& s, MainQueue& q) : session(s), queue(q), last(s.traffic().bytesSent) {}
    static void tick(const std::shared_ptr<State>& state) {
      const std::uint64_t now = state->session.traffic().bytesSent;
      state->most = std::max(state->most, now - state->last);
      state->last = now;
      ++state->turns;
      state->queue.post([state] {
        if (state->running) tick(state);
      });
    }
    X11Session& session;
    MainQueue& queue;
    std::uint64_t last;
    std::uint64_t most = 0;
    std::uint64_t turns = 0;
    bool running = true;
  };
  std::shared_ptr<State> state_;
};

// What X can hold: 16-bit positions and sizes, with decorations around them.
bool bounded(const Rect& r) {
  constexpr double kLimit = 1 << 18;
  return std::isfinite(r.x) && std::isfinite(r.y) && std::abs(r.x) <= kLimit && std::abs(r.y) <= kLimit &&
         r.width >= 0 && r.width <= kLimit && r.height >= 0 && r.height <= kLimit;
}

struct X11HostileClientTest : X11Test {
  Accessibility& ax() { return session->accessibility(); }

  Element windowOf(const HostileClient& client) {
    const std::vector<Element> windows = windowsOf(client.pid());
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? Element{} : windows.front();
  }

  // The client window's own place as the server has it: inside corner on the root and inside size.
  std::optional<Rect> clientArea(xcb_window_t window) {
    xcb_connection_t* c = display->c();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, display->root(), 0, 0), nullptr);
    std::optional<Rect> out;
    if (g != nullptr && t != nullptr)
      out = Rect{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
    std::free(g);
    std::free(t);
    return out;
  }

  // The frame as the window manager draws it: the client area with the extents it set.
  std::optional<Rect> managedFrame(xcb_window_t window, const std::array<std::uint32_t, 4>& e) {
    const std::optional<Rect> a = clientArea(window);
    if (!a) return std::nullopt;
    return Rect{a->x - e[0], a->y - e[2], a->width + e[0] + e[1], a->height + e[2] + e[3]};
  }

  // What the window controller does: the position, then the size; where the window manager kept the window on
  // screen meanwhile, the size, the position and the size once more. The frame is read back until it lands.
  std::optional<Rect> place(const Element& window, const Rect& target) {
    std::optional<Rect> landed;
    for (const std::vector<bool>& steps : {std::vector<bool>{true, false}, std::vector<bool>{false, true, false}}) {
      for (bool position : steps) {
        EXPECT_EQ(position ? writeAndWait(window, ax::kPosition, Point{target.x, target.y})
                           : writeAndWait(window, ax::kSize, Size{target.width, target.height}),
                  AXError::success);
        display->flush();
      }
      waitUntil(
          [&] {
            landed = frameOf(window);
            return landed && within(*landed, target);
          },
          2);
      if (landed && within(*landed, target)) break;
    }
    return landed;
  }

  // Every frame the window list holds, in every form, is within X's range.
  void expectListingBounded() {
    for (WindowListOption option : {WindowListOption::allWindows, WindowListOption::onScreenOnly}) {
      const auto list = session->windowServer().copyWindowInfo(option, 0);
      ASSERT_TRUE(list);
      for (const WindowInfo& info : *list) {
        EXPECT_TRUE(info.bounds && bounded(*info.bounds)) << info.number.value_or(0) << ": " << describe(info.bounds);
      }
    }
  }
};

TEST_F(X11HostileClientTest, WindowClassesOfAnyLengthGiveCleanIdentities) {
  struct Case {
    std::string wmClass;
    std::optional<std::string> bundleID;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {std::string("\0\0\0\0", 4), std::nullopt},
      {"abcd", "abcd"},                              // no separator, no end: the instance alone
      {std::string("Inst\0Cls", 8), "cls"},          // the class without its closing NUL
      {std::string("xlogo\0XLogo\0", 12), "xlogo"},  // well formed, a whole number of words
      {std::string("a\0B\0junk\0more", 13), "b"},
      {std::string(3000, 'W'), std::string(1024, 'w')},  // longer than what is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.wmClass.substr(0, 16)));
    HostileClient client([&](xcb_connection_t* x) {
      const xcb_window_t w = makeWindow(x, 100, 100, 200, 150);
      setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, c.wmClass.data(), static_cast<std::uint32_t>(c.wmClass.size()));
      xcb_map_window(x, w);
      return w;
    });
    ASSERT_GT(client.window(), 0u);
    const Element w = windowOf(client);
    EXPECT_EQ(ax().copyAttributeValue(w, ax::kSubrole).string(), "AXStandardWindow");
    const auto app = session->workspace().runningApplicationWithProcessIdentifier(client.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, c.bundleID);
    expectListingBounded();
  }
}

TEST_F(X11HostileClientTest, AbsurdFrameExtentsAreNotBelieved) {
  // Shadows far larger than the window, and negative ones once read as signed.
  HostileClient shadows([](xcb_connection_t* x) {
    const xcb_window_t w = makeWindow(x, 300, 200, 320, 240);
    setCardinals(x, w, "_GTK_FRAME_EXTENTS", {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 5});
    xcb_map_window(x, w);
    return w;
  });
  // Decorations of the window manager replaced by the client once it is managed.
  HostileClient decorations([](xcb_connection_t* x) {
    const xcb_window_t w = makeWindow(x, 700, 300, 300, 200);
    xcb_map_window(x, w);
    xcb_flush(x);
    if (!waitForFrameExtents(x, w)) return xcb_window_t{0};
    setCardinals(x, w, "_NET_FRAME_EXTENTS", {0xFFFFFFF0, 0x7FFFFFFF, 3, 0x80000001});
    return w;
  });
  ASSERT_GT(shadows.window(), 0u);
  ASSERT_GT(decorations.window(), 0u);

  const Element shadowed = windowOf(shadows);
  const std::vector<std::uint32_t> e = display->frameExtents(shadows.window());
  ASSERT_EQ(e.size(), 4u);
  const std::optional<Rect> expected = managedFrame(shadows.window(), {e[0], e[1], e[2], e[3]});
  ASSERT_TRUE(expected);
  EXPECT_EQ(frameOf(shadowed), expected) << describe(frameOf(shadowed));
  // Extents that cannot be real count as none: the frame is the client window itself.
  const Element decorated = windowOf(decorations);
  EXPECT_EQ(frameOf(decorated), clientArea(decorations.window())) << describe(frameOf(decorated));
  expectListingBounded();

  // Restores stay within X's range. The window with believable shadows lands where asked; the one whose
  // decorations are unknown is taken at its word: its client window lands at the frame's corner, which the
  // window manager then decorates as usual (unless it puts its own extents back meanwhile: then it lands
  // where asked).
  const Rect targets[] = {{200, 150, 500, 400}, {2100, 300, 400, 300}};
  for (const Rect& target : targets) {
    const std::optional<Rect> landed = place(shadowed, target);
    EXPECT_TRUE(landed && within(*landed, target)) << describe(landed) << " for " << describe(target);

    ASSERT_EQ(writeAndWait(decorated, ax::kPosition, Point{target.x, target.y}), AXError::success);
    ASSERT_EQ(writeAndWait(decorated, ax::kSize, Size{target.width, target.height}), AXError::success);
    const Rect offset{target.x + e[0], target.y + e[2], target.width, target.height};
    std::optional<Rect> moved;
    EXPECT_TRUE(waitUntil([&] {
      moved = frameOf(decorated);
      return moved && (within(*moved, offset) || within(*moved, target));
    })) << describe(moved)
        << " for " << describe(offset);
    expectListingBounded();
  }
}

TEST_F(X11HostileClientTest, AHugeMalformedTitleAndWildGeometryStayBounded) {
  // 100 MB of bytes that are no UTF-8, as the window's UTF-8 title; the window far off the screen and as large
  // as X allows.
  HostileClient client([](xcb_connection_t* x) {
    const xcb_window_t w = makeWindow(x, -30000, -30000, 65535, 65535);
    const xcb_atom_t name = atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(x, "UTF8_STRING");
    const std::string chunk(4 << 20, '\xff');
    for (int i = 0; i < 25; ++i) {
      xcb_change_property(x, i == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, w, name, utf8, 8,
                          static_cast<std::uint32_t>(chunk.size()), chunk.data());
    }
    xcb_map_window(x, w);
    return w;
  });
  ASSERT_GT(client.window(), 0u);
  const Element w = windowOf(client);

  const std::optional<std::string> title = ax().copyAttributeValue(w, ax::kTitle).string();
  ASSERT_TRUE(title);
  EXPECT_FALSE(title->empty());
  EXPECT_LE(title->size(), 3u * 65536u);
  EXPECT_EQ(title->find_first_not_of("\xef\xbf\xbd"), std::string::npos);
  const std::optional<Rect> frame = frameOf(w);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(bounded(*frame)) << describe(frame);
  expectListingBounded();

  // The client moves itself to the corners of X's range.
  const xcb_window_t window = client.window();
  const std::uint32_t corner[] = {static_cast<std::uint32_t>(-32768), static_cast<std::uint32_t>(32767)};
  xcb_configure_window(display->c(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
  display->flush();
  expectListingBounded();

  // A restore brings it back; targets beyond X's range are clamped, and values that are no number refused.
  const Rect target{100, 100, 640, 480};
  const std::optional<Rect> landed = place(w, target);
  EXPECT_TRUE(landed && within(*landed, target)) << describe(landed);
  EXPECT_EQ(writeAndWait(w, ax::kPosition, Point{1e12, -1e12}), AXError::success);
  EXPECT_EQ(writeAndWait(w, ax::kSize, Size{1e12, 1e12}), AXError::success);
  EXPECT_EQ(writeAndWait(w, ax::kPosition, Point{NAN, 0}), AXError::illegalArgument);
  EXPECT_EQ(writeAndWait(w, ax::kSize, Size{0, INFINITY}), AXError::illegalArgument);
  display->flush();
  const std::optional<Rect> area = clientArea(window);
  ASSERT_TRUE(area);
  EXPECT_LE(area->width, 32767);
  EXPECT_LE(area->height, 32767);
  expectListingBounded();
  const std::optional<Rect> back = place(w, target);
  EXPECT_TRUE(back && within(*back, target)) << describe(back);
}

TEST_F(X11HostileClientTest, AWindowsClaimToAProcessChoosesNothing) {
  // One of the user's processes that shows no window, and a truthful client whose command can be read.
  Client script({"/bin/sleep", "600"});
  HostileClient honest([](xcb_connection_t* x) {
    const xcb_window_t w = makeWindow(x, 100, 100, 200, 150);
    setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, "honest\0Honest\0", 14);
    xcb_map_window(x, w);
    return w;
  });
  ASSERT_GT(honest.window(), 0u);
  ASSERT_EQ(windowsOf(honest.pid()).size(), 1u);
  ASSERT_TRUE(session->workspace().processCommand(honest.pid())) << "a client that tells the truth is learned";

  struct Case {
    const char* what;
    std::optional<std::uint32_t> claimedPid;  // absent: the client's own
    std::optional<std::string> machine;
  };
  const Case cases[] = {
      {"a process of the user's that shows no window", static_cast<std::uint32_t>(script.pid()), std::nullopt},
      {"a process that does not exist", 0x3FFFFFF0, std::nullopt},
      {"no process at all", 0, std::nullopt},
      {"its own process, from another computer", std::nullopt, "elsewhere.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileClient liar([&](xcb_connection_t* x) {
      const xcb_window_t w = makeWindow(x, 300, 200, 200, 150);
      setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, "notetool\0NoteTool\0", 18);
      if (c.claimedPid) setProperty(x, w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &*c.claimedPid, 1);
      if (c.machine) {
        setProperty(x, w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8, c.machine->data(),
                    static_cast<std::uint32_t>(c.machine->size()));
      }
      xcb_map_window(x, w);
      return w;
    });
    ASSERT_GT(liar.window(), 0u);
    // The window is the process's whose connection made it, named from its class.
    ASSERT_EQ(windowsOf(liar.pid()).size(), 1u);
    const std::optional<RunningApplication> app =
        session->workspace().runningApplicationWithProcessIdentifier(liar.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "notetool");
    // Neither the process it claimed nor its own is one to learn a command of.
    EXPECT_FALSE(session->workspace().runningApplicationWithProcessIdentifier(script.pid()));
    EXPECT_FALSE(session->workspace().processCommand(script.pid()));
    EXPECT_FALSE(session->workspace().processCommand(liar.pid()));
  }
  EXPECT_TRUE(session->workspace().processCommand(honest.pid()));
}

TEST_F(X11HostileClientTest, AProcessThatSeesOtherFilesIsNamedButNotLearned) {
  if (const std::optional<std::string> why = whyNoNamespaces()) GTEST_SKIP() << "no namespaces here: " << *why;
  const std::string emptyRoot = testHome() + "/empty-root";
  std::filesystem::create_directories(emptyRoot);
  struct Case {
    const char* what;
    int namespaces;
    bool chroot;
  };
  // A sandbox's own mount namespace (as bubblewrap and container runtimes make), and a root folder of its own.
  const Case cases[] = {
      {"own mount namespace", CLONE_NEWUSER | CLONE_NEWNS, false},
      {"own root folder", CLONE_NEWUSER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The connection is made before: a sandbox shares the server's socket with the program inside.
    HostileClient boxed([&](xcb_connection_t* x) {
      if (unshare(c.namespaces) != 0) return xcb_window_t{0};
      if (c.chroot && (chroot(emptyRoot.c_str()) != 0 || chdir("/") != 0)) return xcb_window_t{0};
      const xcb_window_t w = makeWindow(x, 300, 200, 200, 150);
      setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, "boxed\0Boxed\0", 12);
      xcb_map_window(x, w);
      return w;
    });
    ASSERT_GT(boxed.window(), 0u);
    ASSERT_EQ(windowsOf(boxed.pid()).size(), 1u);
    const std::optional<RunningApplication> app =
        session->workspace().runningApplicationWithProcessIdentifier(boxed.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "boxed");
    EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
    EXPECT_FALSE(session->workspace().processCommand(boxed.pid()));
  }
}

// One kind of namespace, as /proc/<pid>/ns names it, with the flag that makes one and the options of unshare(1)
// that start a program in one of its own.
struct NamespaceKind {
  const char* name;
  int flag;
  std::vector<std::string> options;
};

constexpr const char* kNamespaceNames[] = {"user", "mnt", "net", "pid", "ipc", "uts", "cgroup", "time"};

// The kinds of namespace in which the process runs apart from this one.
std::vector<std::string> namespacesApart(pid_t pid) {
  std::vector<std::string> out;
  for (const char* name : kNamespaceNames) {
    struct stat theirs {
    }, ours{};
    const bool theirsRead = stat(("/proc/" + std::to_string(pid) + "/ns/" + name).c_str(), &theirs) == 0;
    const bool oursRead = stat((std::string("/proc/self/ns/") + name).c_str(), &ours) == 0;
    if (theirsRead != oursRead || theirs.st_dev != ours.st_dev || theirs.st_ino != ours.st_ino) out.push_back(name);
  }
  return out;
}

// Why a program cannot be run here in a namespace of this kind alone, or nothing.
std::optional<std::string> whyNotAlone(const NamespaceKind& kind) {
  if (kind.flag == CLONE_NEWTIME && access("/proc/self/ns/time", F_OK) != 0) {
    return std::string("this kernel has no time namespaces (no /proc/self/ns/time)");
  }
  if (kind.flag != CLONE_NEWUSER && geteuid() != 0) {
    return std::string("only root may make a namespace of the kind \"") + kind.name +
           "\" without a user namespace around it, and with one this case would test the user namespace again (CI "
           "runs as root)";
  }
  const pid_t pid = fork();
  if (pid == 0) _exit(unshare(kind.flag) == 0 ? 0 : errno);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::string("fork failed");
  if (WEXITSTATUS(status) == 0) return std::nullopt;
  return std::string("no namespace of the kind \"") + kind.name +
         "\" here (a container may forbid it): " + std::strerror(WEXITSTATUS(status));
}

// Test names say the kind.
void PrintTo(const NamespaceKind& kind, std::ostream* out) {
  *out << kind.name;
}

struct X11NamespaceTest : X11HostileClientTest, ::testing::WithParamInterface<NamespaceKind> {};

// A program deliberately run apart (without the network, say) runs elsewhere when started again as it was
// learned; so does one in any namespace of its own. Each kind alone, so that every one must be compared.
TEST_P(X11NamespaceTest, AProgramInANamespaceOfItsOwnIsNamedButNotLearned) {
  const NamespaceKind& kind = GetParam();
  if (const std::optional<std::string> why = whyNotAlone(kind)) GTEST_SKIP() << *why;
  std::vector<std::string> argv{"unshare"};
  argv.insert(argv.end(), kind.options.begin(), kind.options.end());
  argv.insert(argv.end(), {"xlogo", "-geometry", "200x200+300+300"});
  Client apart(argv);
  ASSERT_GT(apart.pid(), 0);
  // With "--fork" the program is unshare's child (for a PID namespace its first process: only SIGKILL ends it,
  // and unshare waits for it). Ended first, whatever happens below.
  const std::string children =
      "/proc/" + std::to_string(apart.pid()) + "/task/" + std::to_string(apart.pid()) + "/children";
  struct Ender {
    const std::string& children;
    ~Ender() {
      std::ifstream in(children);
      for (pid_t child = 0; in >> child;) kill(child, SIGKILL);
    }
  } ender{children};
  pid_t program = apart.pid();
  if (std::find(kind.options.begin(), kind.options.end(), "--fork") != kind.options.end()) {
    ASSERT_TRUE(waitUntil([&] { return (std::ifstream(children) >> program) && program != apart.pid(); }));
  }
  ASSERT_EQ(windowsOf(program).size(), 1u);
  ASSERT_EQ(namespacesApart(program), std::vector<std::string>{kind.name}) << "apart in this namespace alone";
  const std::optional<RunningApplication> app = session->workspace().runningApplicationWithProcessIdentifier(program);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier, "xlogo");
  EXPECT_FALSE(session->workspace().processCommand(program));

  Client plain({"xlogo", "-geometry", "200x200+300+300"});
  ASSERT_EQ(windowsOf(plain.pid()).size(), 1u);
  EXPECT_TRUE(session->workspace().processCommand(plain.pid())) << "run plainly, it is learned";
}

INSTANTIATE_TEST_SUITE_P(
    EachKindAlone, X11NamespaceTest,
    ::testing::Values(NamespaceKind{"user", CLONE_NEWUSER, {"--user", "--map-root-user"}},
                      NamespaceKind{"mnt", CLONE_NEWNS, {"--mount"}}, NamespaceKind{"net", CLONE_NEWNET, {"--net"}},
                      NamespaceKind{"pid", CLONE_NEWPID, {"--pid", "--fork"}},
                      NamespaceKind{"ipc", CLONE_NEWIPC, {"--ipc"}}, NamespaceKind{"uts", CLONE_NEWUTS, {"--uts"}},
                      NamespaceKind{"cgroup", CLONE_NEWCGROUP, {"--cgroup"}},
                      NamespaceKind{"time", CLONE_NEWTIME, {"--time", "--fork"}}),
    [](const ::testing::TestParamInfo<NamespaceKind>& kind) { return std::string(kind.param.name); });

// A script read from a descriptor (a pipe, a memory file) is nowhere to be found when started again.
TEST_F(X11HostileClientTest, AScriptReadFromADescriptorIsNotLearned) {
  const std::string script = testHome() + "/from-descriptor.py";
  std::ofstream(script) << "import tkinter\nroot = tkinter.Tk()\nroot.geometry('300x200+250+250')\nroot.mainloop()\n";
  for (const std::string named : {"/proc/self/fd/3", "/dev/fd/3"}) {
    SCOPED_TRACE(named);
    Client python({"/bin/sh", "-c", "exec /usr/bin/python3 " + named + " 3<\"$0\"", script});
    ASSERT_EQ(windowsOf(python.pid()).size(), 1u);
    EXPECT_FALSE(session->workspace().processCommand(python.pid()));
  }
  Client python({"/usr/bin/python3", script});
  ASSERT_EQ(windowsOf(python.pid()).size(), 1u);
  EXPECT_TRUE(session->workspace().processCommand(python.pid())) << "read from its file, it is learned";
}

TEST_F(X11HostileClientTest, ClaimedAndManyProcessesDoNotUseUpDescriptors) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run processes as another user";
  constexpr uid_t kOtherUser = 65534;
  const std::size_t before = openDescriptors();
  {
    // Another user's client with a window for each of that user's sleeping processes, claiming it.
    constexpr std::size_t kClaims = 150;
    Sleepers theirs(kClaims, kOtherUser);
    ASSERT_TRUE(theirs.complete());
    HostileClient other([&](xcb_connection_t* x) {
      if (setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) return xcb_window_t{0};
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      xcb_window_t first = 0;
      for (std::size_t i = 0; i < kClaims; ++i) {
        const xcb_window_t w = makeWindow(x, static_cast<std::int16_t>(50 + i), 100, 120, 90);
        const auto pid = static_cast<std::uint32_t>(theirs.pids()[i]);
        setProperty(x, w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
        setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, "notetool\0NoteTool\0", 18);
        xcb_map_window(x, w);
        if (first == 0) first = w;
      }
      return first;
    });
    ASSERT_GT(other.window(), 0u);
    // Counted by their client: other tests' windows come and go on the same server meanwhile.
    ASSERT_TRUE(waitUntil([&] { return listedWindowsOf(other.pid()).size() >= kClaims; }, 60))
        << listedWindowsOf(other.pid()).size() << " of " << kClaims << " windows listed";
    session->workspace().runningApplications();
    EXPECT_EQ(listedWindowsOf(other.pid()).size(), kClaims) << "the windows are their client's";
    EXPECT_LE(openDescriptors(), before + 8) << "no process handle for another user's processes";
  }

  // More of this user's clients than descriptors are held for: each is still seen to end.
  constexpr std::size_t kClients = kMaxExitDescriptors + 16;
  std::vector<std::unique_ptr<HostileClient>> clients;
  for (std::size_t i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<HostileClient>([i](xcb_connection_t* x) {
      const xcb_window_t w = makeWindow(x, static_cast<std::int16_t>(50 + 5 * i), 300, 120, 90);
      xcb_map_window(x, w);
      return w;
    }));
    ASSERT_GT(clients.back()->window(), 0u);
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::all_of(clients.begin(), clients.end(),
                           [&](const auto& c) { return !listedWindowsOf(c->pid()).empty(); });
      },
      60));
  EXPECT_LE(openDescriptors(), before + kMaxExitDescriptors + 8);
  std::set<Pid> ended;
  Subscription t =
      session->workspace().observeTerminations([&](const RunningApplication& a) { ended.insert(a.processIdentifier); });
  clients.clear();
  EXPECT_TRUE(waitUntil([&] { return ended.size() == kClients; }, 20)) << ended.size() << " of " << kClients;
  EXPECT_LE(openDescriptors(), before + 8);
}

TEST_F(X11HostileClientTest, AClientListFloodedWithAbsentWindowsCostsLittleAndHidesNoRealWindow) {
  // 65,536 ids of windows that do not exist, rewritten every 20 ms: the same ids each time, and new ids each time.
  constexpr std::uint32_t kAbsent = 65536;
  constexpr int kRewrites = 40;
  // A probe of a window is 8 bytes, a read of one property 24: each absent id may cost one look, not a record.
  constexpr std::uint64_t kPerAbsentId = 16;
  constexpr std::uint64_t kSlack = 64 * 1024;
  // A turn of the main loop looks at a part of such a list, not all of it.
  constexpr std::uint64_t kMostPerTurn = 256 * 1024;
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "new ids each time" : "the same ids each time");
    auto normalWindow = [](xcb_connection_t* x) {
      const xcb_window_t w = makeWindow(x, 100, 100, 200, 150);
      static const char wmClass[] = "flooded\0Flooded";
      setProperty(x, w, "WM_CLASS", XCB_ATOM_STRING, 8, wmClass, sizeof wmClass);
      xcb_map_window(x, w);
      return w;
    };
    HostileClient before(normalWindow);
    ASSERT_GT(before.window(), 0u);
    ASSERT_EQ(windowsOf(before.pid()).size(), 1u);
    std::vector<Pid> launched;
    Subscription launches = session->workspace().observeLaunches(
        [&](const RunningApplication& a) { launched.push_back(a.processIdentifier); });

    const X11Session::Traffic start = session->traffic();
    auto watch = std::make_unique<TurnWatch>(*session, *queue);
    ListFlooder flood(20, kAbsent, fresh);
    ASSERT_TRUE(waitUntil([&] { return flood.done() >= kRewrites / 4; }, 60));
    // A real window that appears during the flood is announced.
    HostileClient during(normalWindow);
    ASSERT_GT(during.window(), 0u);
    EXPECT_TRUE(
        waitUntil([&] { return std::find(launched.begin(), launched.end(), during.pid()) != launched.end(); }, 60));
    // The window manager has listed it, and the flood goes on over that list.
    const xcb_atom_t stacking = display->atom("_NET_CLIENT_LIST_STACKING");
    EXPECT_TRUE(waitUntil([&] {
      const std::vector<xcb_window_t> stacked = rootWindows(display->c(), stacking);
      return std::find(stacked.begin(), stacked.end(), during.window()) != stacked.end();
    }));
    const int rewritten = flood.done();
    EXPECT_TRUE(waitUntil([&] { return flood.done() >= std::max(rewritten + 3, kRewrites); }, 60));
    flood.stop();
    const std::uint64_t mostPerTurn = watch->most();
    watch.reset();
    const X11Session::Traffic flooded = session->traffic();
    const std::uint64_t listed = fresh ? kAbsent * static_cast<std::uint64_t>(flood.done()) : kAbsent;
    EXPECT_LE(mostPerTurn, kMostPerTurn);
    EXPECT_LE(flooded.bytesSent - start.bytesSent,
              24 * (flooded.clientListReads - start.clientListReads) + kPerAbsentId * listed + kSlack);

    // The last flood is still on the list. The first look at it asks about each absent id at most once, and
    // later ones not again.
    const std::vector<xcb_window_t> last = rootWindows(display->c(), display->atom("_NET_CLIENT_LIST"));
    ASSERT_EQ(static_cast<std::uint32_t>(std::count_if(last.begin(), last.end(), absent)), kAbsent);
    EXPECT_EQ(listedWindowsOf(before.pid()).size(), 1u);
    const X11Session::Traffic looked = session->traffic();
    EXPECT_LE(looked.bytesSent - flooded.bytesSent, kPerAbsentId * kAbsent + kSlack);
    EXPECT_EQ(listedWindowsOf(during.pid()).size(), 1u);
    const auto all = session->windowServer().copyWindowInfo(WindowListOption::allWindows, 0);
    ASSERT_TRUE(all);
    for (xcb_window_t w : {before.window(), during.window()}) {
      EXPECT_TRUE(std::any_of(all->begin(), all->end(), [&](const WindowInfo& i) { return i.number == w; })) << w;
    }
    EXPECT_FALSE(std::any_of(all->begin(), all->end(), [](const WindowInfo& i) {
      return i.number && absent(static_cast<xcb_window_t>(*i.number));
    }));
    EXPECT_LE(session->traffic().bytesSent - looked.bytesSent, kSlack);

    // A burst of rewrites while the main loop is busy is read once.
    ListFlooder burst(0, kAbsent, fresh, kRewrites);
    burst.finish();
    const std::uint64_t readsBefore = session->traffic().clientListReads;
    TurnWatch settle(*session, *queue);
    settle.turns(50);
    EXPECT_LE(session->traffic().clientListReads - readsBefore, 2u);
    EXPECT_EQ(listedWindowsOf(before.pid()).size(), 1u);
  }
}

TEST_F(X11HostileClientTest, ARegistrationWhileAFloodedListIsWorkedOnHearsOfNoWindowListedBeforeIt) {
  auto normalWindow = [](xcb_connection_t* x) {
    const xcb_window_t w = makeWindow(x, 100, 100, 200, 150);
    xcb_map_window(x, w);
    return w;
  };
  std::vector<Pid> heard;
  Subscription first =
      session->workspace().observeLaunches([&](const RunningApplication& a) { heard.push_back(a.processIdentifier); });
  // Ids of absent windows no other test lists: all of them new to the session.
  constexpr std::uint32_t kUnseen = kAbsentRange / 2;
  {
    ListFlooder flood(0, 65536, false, 1, kUnseen);
    flood.finish();
  }
  // The list's first pass, which leaves most of the absent ids for later passes.
  const std::uint64_t reads = session->traffic().clientListReads;
  ASSERT_TRUE(waitUntil([&] { return session->traffic().clientListReads > reads; }));
  // Without a turn of the main loop: a real window, listed after the absent ones, then the absent ones again.
  HostileClient late(normalWindow);
  ASSERT_GT(late.window(), 0u);
  const xcb_atom_t stacking = display->atom("_NET_CLIENT_LIST_STACKING");
  for (int i = 0; i < 1000; ++i) {
    const std::vector<xcb_window_t> stacked = rootWindows(display->c(), stacking);
    if (std::find(stacked.begin(), stacked.end(), late.window()) != stacked.end()) break;
    usleep(10000);
  }
  ListFlooder again(0, 65536, false, 1, kUnseen);
  again.finish();

  std::vector<Pid> second;
  Subscription registration =
      session->workspace().observeLaunches([&](const RunningApplication& a) { second.push_back(a.processIdentifier); });
  EXPECT_TRUE(waitUntil([&] { return std::find(heard.begin(), heard.end(), late.pid()) != heard.end(); }));
  TurnWatch(*session, *queue).turns(20);
  EXPECT_THAT(second, ::testing::Not(::testing::Contains(late.pid())));
}

TEST_F(X11HostileClientTest, WindowsMadeUnderIdsListedOrFoundGoneBeforeAreEachANewWindow) {
  // A client lists ids it will give its own windows later, more of them than a pass of the list looks at, and
  // makes a window under each after the first pass: the session hears of every one before its next pass (a
  // registration catches up), or while its passes go on. Other ids it takes off the list again once the session
  // has found them gone, makes windows under them and lists them again.
  constexpr std::uint32_t kListed = 2 * kListedWindowsPerPass;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST");
  const std::vector<xcb_window_t> managed = rootWindows(c, atom(c, "_NET_CLIENT_LIST_STACKING"));
  std::vector<xcb_window_t> goneOnly(2048);
  std::vector<xcb_window_t> caughtUp(kListed);
  std::vector<xcb_window_t> racing(kListed);
  for (auto* ids : {&goneOnly, &caughtUp, &racing}) {
    for (xcb_window_t& w : *ids) w = xcb_generate_id(c);
  }
  auto listing = [&](std::initializer_list<const std::vector<xcb_window_t>*> parts) {
    std::vector<xcb_window_t> ids = managed;
    for (const auto* part : parts) ids.insert(ids.end(), part->begin(), part->end());
    return ids;
  };
  auto readsAfter = [&](const std::vector<xcb_window_t>& ids) {
    const std::uint64_t reads = session->traffic().clientListReads;
    setRootWindows(c, list, ids);
    return waitUntil([&] { return session->traffic().clientListReads > reads; });
  };
  auto make = [&](const std::vector<xcb_window_t>& ids) {
    const auto pid = static_cast<std::uint32_t>(getpid());
    for (xcb_window_t w : ids) {
      xcb_create_window(c, XCB_COPY_FROM_PARENT, w, rootOf(c), 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
      setProperty(c, w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  };

  // Found gone while listed, then no longer listed.
  setRootWindows(c, list, listing({&goneOnly}));
  EXPECT_TRUE(listedWindowsOf(getpid()).empty());
  ASSERT_TRUE(readsAfter(managed));

  std::map<std::uint64_t, int> created;
  ObserverResult observer =
      session->accessibility().createObserver(getpid(), [&](const Element& e, const std::string& name) {
        if (name == ax::kWindowCreatedNotification) ++created[e.id];
      });
  ASSERT_EQ(observer.error, AXError::success);
  ASSERT_EQ(observer.observer->addNotification(Element::application(getpid()), ax::kWindowCreatedNotification),
            AXError::success);
  observer.observer->addToMainLoop();
  // Each window made so far is announced once, and listed.
  std::vector<xcb_window_t> made;
  auto expectEachAnnouncedOnce = [&](const std::vector<xcb_window_t>& ids) {
    made.insert(made.end(), ids.begin(), ids.end());
    auto announced = [&](xcb_window_t w) { return created.count(w) != 0; };
    EXPECT_TRUE(waitUntil([&] { return std::all_of(made.begin(), made.end(), announced); }, 60)) << created.size();
    TurnWatch(*session, *queue).turns(20);
    EXPECT_EQ(created.size(), made.size());
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [&](xcb_window_t w) { return created[w] == 1; }),
              std::ssize(made));
    const std::vector<Element> windows = listedWindowsOf(getpid());
    EXPECT_TRUE(std::all_of(made.begin(), made.end(), [&](xcb_window_t w) {
      return std::any_of(windows.begin(), windows.end(), [&](const Element& e) { return e.id == w; });
    }));
  };

  // The first pass looks at a part of the listed ids and finds those gone; the rest wait for later passes, which do
  // not come before the windows are made (the main loop does not turn meanwhile). The list stays as it is.
  {
    SCOPED_TRACE("heard of before the next pass");
    ASSERT_TRUE(readsAfter(listing({&caughtUp})));
    make(caughtUp);
    Subscription catchUp = session->workspace().observeLaunches([](const RunningApplication&) {});
    expectEachAnnouncedOnce(caughtUp);
  }
  {
    SCOPED_TRACE("heard of while the passes go on, with the ids found gone before");
    ASSERT_TRUE(readsAfter(listing({&caughtUp, &racing})));
    make(racing);
    make(goneOnly);
    setRootWindows(c, list, listing({&caughtUp, &racing, &goneOnly}));
    std::vector<xcb_window_t> both = racing;
    both.insert(both.end(), goneOnly.begin(), goneOnly.end());
    expectEachAnnouncedOnce(both);
  }

  setRootWindows(c, list, managed);
  xcb_disconnect(c);
}

}  // namespace
}  // namespace tarnhold::os::test
