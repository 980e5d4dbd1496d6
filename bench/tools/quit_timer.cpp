// Times a quit from a connection of its own to the X server: presses Return through XTEST (the key that chooses
// the selected item of the menu that has the keyboard) and reports, in milliseconds from the press, when the
// given window (the program's tray icon) is unmapped or destroyed and when the process ends. The process's end is
// seen on its pidfd, so it is timed to the exit itself and need not be this tool's child.
//
//   quit_timer PID WINDOW      prints "ICON_MS EXIT_MS" (ICON_MS is -1 when the window outlived the process)

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quit_timer PID WINDOW\n");
    return 2;
  }
  const auto pid = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) {
    std::fprintf(stderr, "quit_timer: no process %d: %s\n", static_cast<int>(pid), std::strerror(errno));
    return 1;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "quit_timer: cannot connect to the X server\n");
    return 1;
  }
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xff0d /* Return */);
  if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
    std::fprintf(stderr, "quit_timer: no key for Return\n");
    return 1;
  }
  const xcb_keycode_t key = codes[0];
  std::free(codes);
  // Everything set up is in place before the clock starts.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  const Clock::time_point start = Clock::now();
  xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c);

  double icon = -1;
  double exit = -1;
  while (exit < 0) {
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {process, POLLIN, 0}};
    if (::poll(fds, 2, 30000) <= 0) {
      std::fprintf(stderr, "quit_timer: the process did not end within 30 s\n");
      return 1;
    }
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const std::uint8_t type = e->response_type & 0x7F;
      if (icon < 0 && (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY)) icon = millisecondsSince(start);
      std::free(e);
    }
    if ((fds[1].revents & POLLIN) != 0) exit = millisecondsSince(start);
  }
  std::printf("%.1f %.1f\n", icon, exit);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(c);
  return 0;
}
