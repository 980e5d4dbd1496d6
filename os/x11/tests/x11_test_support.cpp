#include "x11_test_support.h"

#include "tarnhold/x11_clients/atom.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace tarnhold::os::test {

namespace {

struct TemporaryHome {
  std::filesystem::path root;
  ~TemporaryHome() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
};

TemporaryHome& temporaryHome() {
  static TemporaryHome home;
  return home;
}

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "tarnhold_os_x11_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

std::optional<std::string> testServerDisplay() {
  if (const char* d = std::getenv("TARNHOLD_X11_TEST_DISPLAY"); d != nullptr && d[0] != '\0') return std::string(d);
  if (const char* state = std::getenv("TARNHOLD_X11_TEST_STATE"); state != nullptr && state[0] != '\0') {
    std::ifstream in(std::string(state) + "/display");
    std::string display;
    if (in >> display && !display.empty()) return display;
  }
  return std::nullopt;
}

}  // namespace

bool prepareTestEnvironment(std::string* why) {
  static std::optional<bool> ready;
  static std::string reason;
  if (!ready) {
    const std::optional<std::string> display = testServerDisplay();
    if (!display) {
      reason =
          "no test X server: run the x11 tests through ctest (its fixture starts one) or scripts/with-x11; they never "
          "use the display of the current session";
      ready = false;
    } else {
      setenv("DISPLAY", display->c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      char pattern[] = "/tmp/tarnhold-x11-test-XXXXXX";
      const char* made = mkdtemp(pattern);
      temporaryHome().root = made != nullptr ? made : "/tmp/tarnhold-x11-test";
      const std::filesystem::path& root = temporaryHome().root;
      for (const char* sub : {".config", ".local/share/applications", ".cache", "system-data"}) {
        std::filesystem::create_directories(root / sub);
      }
      setenv("HOME", root.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
      setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
      setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
      // No system entries: what the tests install is all there is.
      setenv("XDG_DATA_DIRS", (root / "system-data").c_str(), 1);
      setenv("XDG_CONFIG_DIRS", (root / "system-data").c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      setenv("GIO_USE_VFS", "local", 1);
      application();
      ready = true;
    }
  }
  if (why != nullptr) *why = reason;
  return *ready;
}

std::string hintsClientPath() {
  const char* path = std::getenv("TARNHOLD_HINTS_CLIENT");
  if (path == nullptr || path[0] == '\0') {
    ADD_FAILURE() << "TARNHOLD_HINTS_CLIENT is not set: run the x11 tests through ctest, which sets it";
    return {};
  }
  return path;
}

std::string testHome() {
  return temporaryHome().root.string();
}
std::string testDataHome() {
  return (temporaryHome().root / ".local/share").string();
}
std::string testConfigHome() {
  return (temporaryHome().root / ".config").string();
}

bool waitUntil(const std::function<bool()>& done, double guardSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(guardSeconds));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// --- Client

Client::Client(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

Client::~Client() {
  terminate();
}

int Client::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Client::terminate() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

int runProgram(std::vector<std::string> argv) {
  Client program(std::move(argv));
  return program.wait();
}

// --- TestDisplay

TestDisplay::TestDisplay() {
  c_ = xcb_connect(nullptr, nullptr);
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

TestDisplay::~TestDisplay() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

xcb_atom_t TestDisplay::atom(const char* name) {
  return clients::atom(c_, name);
}

std::vector<std::uint32_t> TestDisplay::cardinals(xcb_window_t window, const char* property) {
  std::vector<std::uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (r != nullptr && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

std::vector<xcb_window_t> TestDisplay::clientList() {
  return cardinals(root_, "_NET_CLIENT_LIST");
}

bool TestDisplay::viewable(xcb_window_t window) {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
  const bool shown = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return shown;
}

std::vector<std::uint32_t> TestDisplay::frameExtents(xcb_window_t window) {
  return cardinals(window, "_NET_FRAME_EXTENTS");
}

void TestDisplay::setText(xcb_window_t window, const char* property, const char* type, const std::string& text) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
  flush();
}

void TestDisplay::setCardinal(xcb_window_t window, const char* property, std::uint32_t value) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
  flush();
}

void TestDisplay::clientMessage(xcb_window_t window, const char* type, std::uint32_t d0, std::uint32_t d1,
                                std::uint32_t d2, std::uint32_t d3) {
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = atom(type);
  e.data.data32[0] = d0;
  e.data.data32[1] = d1;
  e.data.data32[2] = d2;
  e.data.data32[3] = d3;
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  flush();
}

xcb_window_t TestDisplay::createWindow(int width, int height, const std::string& title) {
  const xcb_window_t w = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                    nullptr);
  setCardinal(w, "_NET_WM_PID", static_cast<std::uint32_t>(getpid()));
  static const char wmClass[] = "tarnhold-test\0TarnholdTest";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
  setText(w, "_NET_WM_NAME", "UTF8_STRING", title);
  return w;
}

void TestDisplay::map(xcb_window_t window) {
  xcb_map_window(c_, window);
  flush();
}

void TestDisplay::destroy(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  flush();
}

void TestDisplay::flush() {
  xcb_flush(c_);
  // A round trip, so the request has reached the server before the test goes on.
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

// --- X11Test

AXError X11Test::writeAndWait(const Element& element, std::string_view attribute, const AttributeValue& value) {
  std::optional<AXError> answer;
  const auto pending = session->accessibility().setAttributeValueAsync(element, attribute, value,
                                                                       [&answer](AXError error) { answer = error; });
  EXPECT_TRUE(waitUntil([&answer] { return answer.has_value(); }, 30)) << "no answer to the write of " << attribute;
  return answer.value_or(AXError::cannotComplete);
}

void X11Test::SetUp() {
  std::string why;
  if (!prepareTestEnvironment(&why)) GTEST_FAIL() << why;
  queue = std::make_unique<QtMainQueue>();
  X11Session::Opened opened = X11Session::open(*queue);
  ASSERT_TRUE(opened.session) << opened.error;
  session = std::move(opened.session);
  display = std::make_unique<TestDisplay>();
  showFirstDesktop();
}

void X11Test::TearDown() {
  if (display) showFirstDesktop();
  session.reset();
  display.reset();
  queue.reset();
}

std::vector<Element> X11Test::windowsOf(int pid, std::size_t count) {
  std::vector<Element> windows;
  waitUntil([&] {
    windows = listedWindowsOf(pid);
    return windows.size() >= count && std::all_of(windows.begin(), windows.end(), [&](const Element& w) {
             return display->viewable(static_cast<xcb_window_t>(w.id));
           });
  });
  return windows;
}

std::vector<Element> X11Test::listedWindowsOf(int pid) {
  auto r = session->accessibility().copyAttributeValue(Element::application(pid), ax::kWindows).elements();
  return r.value_or(std::vector<Element>{});
}

std::optional<Rect> X11Test::frameOf(const Element& window) {
  auto p = session->accessibility().copyAttributeValue(window, ax::kPosition).point();
  auto s = session->accessibility().copyAttributeValue(window, ax::kSize).size();
  if (!p || !s) return std::nullopt;
  return Rect{p->x, p->y, s->width, s->height};
}

void X11Test::showFirstDesktop() {
  display->clientMessage(display->root(), "_NET_CURRENT_DESKTOP", 0, XCB_CURRENT_TIME);
  waitUntil([&] {
    auto v = display->cardinals(display->root(), "_NET_CURRENT_DESKTOP");
    return !v.empty() && v[0] == 0;
  });
}

bool within(const Rect& a, const Rect& b, double tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
         std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

std::string describe(const std::optional<Rect>& r) {
  if (!r) return "none";
  return "(" + std::to_string(r->x) + "," + std::to_string(r->y) + ") " + std::to_string(r->width) + "x" +
         std::to_string(r->height);
}

}  // namespace tarnhold::os::test
