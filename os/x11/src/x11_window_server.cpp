/*
 * Lists client windows and answers EWMH desktop queries and moves for X11, through the session
 * implementation held in impl_. Window listing reads the client list, fills per-window records,
 * drops ids known to be gone, fetches geometries and can keep only windows shown now. The desktop
 * queries send every property request first and then collect the replies against one shared
 * deadline. They turn EWMH's zero-based desktop indices into space ids counted from 1. A move
 * operation stores that zero-based index, and perform asks the window manager to move each window
 * with a root client message.
 */
#include "x11_parts.h"

#include <algorithm>

namespace tarnhold::os {

namespace {

// The EWMH desktop value for a window shown on all desktops; createMoveOperation also uses it as
// the largest space id it accepts.
constexpr std::uint32_t kEveryDesktop = 0xFFFFFFFF;

// perform casts operations back to this type, so it expects the ones createMoveOperation builds.
class X11MoveOperation : public MoveOperation {
 public:
  X11MoveOperation(std::vector<WindowNumber> w, std::uint32_t d) : windows(std::move(w)), desktop(d) {}
  std::vector<WindowNumber> windows;
  std::uint32_t desktop;  // the Desktop's index, counted from 0
};

// Window layers as the window list reports them: application windows (dialogs and tool windows too) on 0.
std::int64_t layerOf(WindowKind kind) {
  // Any value outside the listed kinds reaches the final return 0.
  switch (kind) {
    case WindowKind::normal:
    case WindowKind::dialog:
    case WindowKind::floating:
      return 0;
    case WindowKind::desktop:
      return -1;
    case WindowKind::dock:
      return 20;
    case WindowKind::menu:
      return 101;
  }
  return 0;
}

}  // namespace

// Returns nullopt only when the client list cannot be read; windows whose geometry fails are left
// out instead.
std::optional<std::vector<WindowInfo>> X11WindowServer::copyWindowInfo(WindowListOption option,
                                                                       WindowNumber relativeTo) {
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  std::vector<xcb_window_t> windows;
  if (option == WindowListOption::singleWindow) {
    // A relativeTo of 0 gives an empty list, not nullopt.
    if (relativeTo != 0) windows.push_back(relativeTo);
  } else {
    auto list = impl_.clientList(true, deadline);
    if (!list) return std::nullopt;
    windows = std::move(*list);
  }
  // Records are filled in before knownGone is asked and before the loop reads impl_.record.
  impl_.ensureRecords(windows, deadline);
  // Ids the list names without a window are not asked about again.
  if (option != WindowListOption::singleWindow) {
    std::erase_if(windows, [&](xcb_window_t w) { return impl_.knownGone(w); });
  }
  // frames is index-aligned with windows, so windows must not be changed after this call.
  const std::vector<std::optional<WindowGeometry>> frames = impl_.geometries(windows, deadline);

  std::optional<std::uint32_t> current;
  xcb_ewmh_connection_t& e = impl_.x().ewmh();
  // If the current desktop cannot be read, current stays empty and the desktop test below keeps
  // every window.
  if (option == WindowListOption::onScreenOnly) current = impl_.rootCardinal(e._NET_CURRENT_DESKTOP, deadline);

  std::vector<WindowInfo> out;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (!frames[i]) continue;  // gone meanwhile
    const xcb_window_t w = windows[i];
    const ClientRecord* r = impl_.record(w);
    if (option == WindowListOption::onScreenOnly) {
      // Shown now: mapped with all its ancestors, not minimized, on the current Desktop (or on every one).
      if (!frames[i]->viewable) continue;
      const auto st = impl_.states(w, deadline, nullptr);
      if (st && std::find(st->begin(), st->end(), e._NET_WM_STATE_HIDDEN) != st->end()) continue;
      const std::optional<std::uint32_t> desktop = impl_.desktopOf(w, deadline);
      // With current 0, a window on desktop 2 is skipped, while one on kEveryDesktop or with no
      // readable desktop is kept.
      if (desktop && current && *desktop != kEveryDesktop && *desktop != *current) continue;
    }
    WindowInfo info;
    info.number = w;
    info.bounds = frames[i]->frame;
    if (r != nullptr) {
      info.ownerPid = r->pid;
      info.layer = layerOf(r->kind);
      info.ownerName = r->name;
    } else {
      // Without a record, ownerPid and ownerName keep their WindowInfo defaults.
      info.layer = 0;
    }
    out.push_back(std::move(info));
  }
  return out;
}

DesktopServer* X11WindowServer::lookUpDesktopServer() {
  xcb_ewmh_connection_t& e = impl_.x().ewmh();
  const bool supported =
      impl_.windowManagerSupports({e._NET_NUMBER_OF_DESKTOPS, e._NET_WM_DESKTOP}, deadlineIn(kServerTimeoutSeconds));
  // Both atoms must be supported; otherwise the caller gets no desktop server.
  return supported ? &desktops_ : nullptr;
}

std::optional<std::vector<ManagedDisplaySpaces>> X11DesktopServer::copyManagedDisplaySpaces(ConnectionID) {
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  // Sent before the displays are read, so it travels with their requests.
  const xcb_get_property_cookie_t countAsk = impl_.askRootCardinal(impl_.x().ewmh()._NET_NUMBER_OF_DESKTOPS);
  const std::optional<std::vector<MonitorInfo>> monitors = impl_.readMonitors(deadline);
  // A missing desktop count fails the call even when the monitors were read.
  const std::optional<std::uint32_t> count = impl_.takeCardinal(countAsk, deadline);
  if (!count) return std::nullopt;
  // EWMH Desktops span every display: each display lists all of them, numbered from 1.
  std::vector<ManagedSpace> spaces;
  // The count is capped at 1024; a count of 3 gives spaces 1, 2 and 3.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(*count, 1024); ++i) {
    spaces.push_back(ManagedSpace{0, static_cast<SpaceID>(i) + 1});
  }
  if (!monitors) return std::nullopt;
  std::vector<ManagedDisplaySpaces> out;
  for (const MonitorInfo& m : *monitors) {
    out.push_back(ManagedDisplaySpaces{X11Session::Impl::displayIdentifier(m), spaces});
  }
  return out;
}

std::optional<std::vector<SpaceID>> X11DesktopServer::copySpacesForWindows(ConnectionID, int,
                                                                           const std::vector<WindowNumber>& windows) {
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  // Every request first, then the answers.
  const xcb_get_property_cookie_t countAsk = impl_.askRootCardinal(impl_.x().ewmh()._NET_NUMBER_OF_DESKTOPS);
  std::vector<xcb_get_property_cookie_t> desktopAsks;
  desktopAsks.reserve(windows.size());
  for (WindowNumber n : windows) desktopAsks.push_back(impl_.askDesktopOf(static_cast<xcb_window_t>(n)));
  const std::optional<std::uint32_t> count = impl_.takeCardinal(countAsk, deadline);
  std::vector<std::optional<std::uint32_t>> desktops;
  desktops.reserve(windows.size());
  // Answers are taken in the order the asks were sent, so desktops lines up with windows.
  for (const xcb_get_property_cookie_t& ask : desktopAsks) desktops.push_back(impl_.takeCardinal(ask, deadline));
  std::vector<SpaceID> out;
  // Drops duplicates and keeps first-seen order: windows on desktops 1, 1 and 0 give ids 2 and 1.
  auto add = [&out](SpaceID id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const std::optional<std::uint32_t>& desktop : desktops) {
    if (!desktop) continue;
    // If the desktop count could not be read, a sticky window adds no ids.
    if (*desktop == kEveryDesktop) {
      // A sticky window is on every Desktop.
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count.value_or(0), 1024); ++i) add(SpaceID{i} + 1);
    } else {
      add(SpaceID{*desktop} + 1);
    }
  }
  return out;
}

std::unique_ptr<MoveOperation> X11DesktopMover::createMoveOperation(const std::vector<WindowNumber>& windows,
                                                                    SpaceID space) {
  // Space ids count from 1, so space 3 becomes desktop index 2.
  if (windows.empty() || space == 0 || space > kEveryDesktop) return nullptr;
  return std::make_unique<X11MoveOperation>(windows, static_cast<std::uint32_t>(space - 1));
}

std::int64_t X11DesktopMover::perform(MoveOperation& operation) {
  auto& op = static_cast<X11MoveOperation&>(operation);
  // The window manager moves the window; the caller confirms the move by reading _NET_WM_DESKTOP back.
  for (WindowNumber w : op.windows) {
    // Each window gets its own message carrying the same desktop index.
    impl_.x().sendRootMessage(w, impl_.x().ewmh()._NET_WM_DESKTOP, op.desktop, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  // Returns without waiting for the window manager to act.
  return 0;
}

}  // namespace tarnhold::os
