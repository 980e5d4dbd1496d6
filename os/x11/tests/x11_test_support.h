#pragma once
// What the x11 tests share: the private X server started by scripts/with-x11 (never the display of the session
// the tests run in), temporary home and XDG folders, the Qt event loop, real X clients started as child
// processes, and a connection of the test's own for looking at the server and acting as a user or client would.

#include "tarnhold/os/qt/qt_main_queue.h"
#include "tarnhold/os/x11/x11_session.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::os::test {

// Sets DISPLAY to the test server and HOME and XDG_* to fresh temporary folders (once per process); false, with
// the reason in `why`, when no test server was started.
bool prepareTestEnvironment(std::string* why);
// The temporary home folder and the data and configuration folders in it.
std::string testHome();
std::string testDataHome();
std::string testConfigHome();

// The path of the small client whose window only takes certain sizes (clients/hints_client.cpp), which CTest
// gives the tests in TARNHOLD_HINTS_CLIENT; empty, with a test failure, when it is not set.
std::string hintsClientPath();

// Turns the Qt event loop until `done` answers true; the guard only keeps a broken test from hanging.
bool waitUntil(const std::function<bool()>& done, double guardSeconds = 10);

// A real X client started as a child process (its output discarded); ended and reaped when dropped.
class Client {
 public:
  explicit Client(std::vector<std::string> argv);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  int pid() const { return pid_; }
  // Ends it now (SIGTERM) and waits for it.
  void terminate();
  // Waits until it ends by itself; its exit status, or -1.
  int wait();

 private:
  int pid_ = -1;
};

// Runs a program to its end; its exit status, or -1.
int runProgram(std::vector<std::string> argv);

// Whether two frames are the same up to `tolerance` pixels on each side (window managers round), and a frame as
// a test's message shows it.
bool within(const Rect& a, const Rect& b, double tolerance = 1.0);
std::string describe(const std::optional<Rect>& r);

// The test's own connection to the server: independent reads and the requests a user or a client would make.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  xcb_connection_t* c() const { return c_; }
  xcb_window_t root() const { return root_; }
  xcb_atom_t atom(const char* name);

  std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property);
  std::vector<xcb_window_t> clientList();
  // Mapped, with every ancestor mapped: the window manager shows it.
  bool viewable(xcb_window_t window);
  // The window manager's frame extents of the window: left, right, top, bottom.
  std::vector<std::uint32_t> frameExtents(xcb_window_t window);
  void setText(xcb_window_t window, const char* property, const char* type, const std::string& text);
  void setCardinal(xcb_window_t window, const char* property, std::uint32_t value);
  void clientMessage(xcb_window_t window, const char* type, std::uint32_t d0, std::uint32_t d1 = 0,
                     std::uint32_t d2 = 0, std::uint32_t d3 = 0);
  // A top-level window of this process (with _NET_WM_PID and WM_CLASS set), not yet mapped.
  xcb_window_t createWindow(int width, int height, const std::string& title);
  void map(xcb_window_t window);
  void destroy(xcb_window_t window);
  void flush();

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

// A test on the private X server with an open session on Qt's main queue.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The windows the session lists for the process (its "AXWindows"), waiting until there are `count` and the
  // window manager shows each: some window managers list a window a moment before they have placed, decorated
  // and mapped it.
  std::vector<Element> windowsOf(int pid, std::size_t count = 1);
  // The windows the session lists for the process now, shown or not.
  std::vector<Element> listedWindowsOf(int pid);
  std::optional<Rect> frameOf(const Element& window);
  // A write as the window controller makes it: sent, and answered from the loop once the window manager carried
  // it out (or the wait for it gave up); the Qt loop turns meanwhile.
  AXError writeAndWait(const Element& element, std::string_view attribute, const AttributeValue& value);
  // The current Desktop goes back to the first one, as each test expects.
  void showFirstDesktop();

  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<X11Session> session;
  std::unique_ptr<TestDisplay> display;
};

}  // namespace tarnhold::os::test
