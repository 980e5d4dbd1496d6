#pragma once
// The Desktop services: what the public Accessibility calls do not give. The window-server number of a
// window element, the Desktop number of each window, a process's windows on every Desktop (its ordinary
// window list holds only those on the current Desktops), and moving a window to another Desktop.
//
// Every piece comes from a private platform call that may be missing. Each is looked up once, on first
// use, and kept; a missing one switches off only what needs it, with one log line. The Desktop server alone
// may come later (a window manager started after the program, or restarting): after a failed lookup it is
// looked up again on use, at most once a second, and kept once found. One object lives for the process:
// moves switched off after repeated unconfirmed moves stay off until the program restarts.
// Main thread only; the wait for a move to show is a timer on the main queue, never a pause of the thread.

#include "tarnhold/desktop_move_result.h"
#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/desktop_server.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/window_server.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnhold::app {

class Spaces {
 public:
  // The mask passed with every request for a window's Desktops.
  static constexpr int kSpacesMask = 7;
  // The scan for windows on other Desktops: element numbers 0 to 999, for at most 0.5 s.
  static constexpr std::uint64_t kScanElementLimit = 1000;
  static constexpr double kScanTimeLimitSeconds = 0.5;
  // A move counts as done only once the window server reports the window on the target Desktop.
  static constexpr double kMoveConfirmSeconds = 1.0;
  static constexpr double kMovePollSeconds = 0.01;
  // Unconfirmed moves in a row (no confirmed move between them) after which moving stays off.
  static constexpr int kMoveTimeoutLimit = 2;
  // A missing Desktop server is looked up again at most this often.
  static constexpr double kServerLookupIntervalSeconds = 1.0;

  Spaces(os::Accessibility& accessibility, os::WindowServer& windowServer, os::Clock& clock, os::MainQueue& mainQueue);
  ~Spaces();
  Spaces(const Spaces&) = delete;
  Spaces& operator=(const Spaces&) = delete;

  // The window-server number of a window element; nullopt when the private call is missing, fails or
  // gives 0.
  std::optional<os::WindowNumber> windowNumber(const os::Element& element);

  // Window number to Desktop number (from 1, per display) for the windows whose Desktop is known for
  // certain: on exactly one ordinary Desktop.
  std::map<os::WindowNumber, std::int64_t> spaceIndices(const std::vector<os::WindowNumber>& windows);

  // The standard windows of the process on every Desktop, found by element number. Stops early once every
  // number in `wanted` was seen (an empty set: after the first standard window with a number), when the
  // application does not answer, or after the time limit. Elements not wanted are returned too; `timeout`
  // is the messaging timeout set on each element made.
  std::vector<os::Element> windowElementsOnAllDesktops(os::Pid pid, std::optional<std::set<os::WindowNumber>> wanted,
                                                       float timeout);
  // Whether windowElementsOnAllDesktops can scan: the Desktop calls and both private element calls are there.
  bool canScanOtherDesktops();

  // Moves the window to Desktop `desktop` (from 1) of the display `displayUUID` and answers once the window
  // server shows it there (moved), or failed when it does not within kMoveConfirmSeconds. `completion` runs inside
  // this call when the answer is known at once (the result is then null), else from the main queue; cancelling the
  // result stops the wait, and the completion is then never called.
  using MoveCompletion = std::function<void(DesktopMoveResult result)>;
  std::shared_ptr<os::WorkItem> moveWindow(os::WindowNumber window, std::int64_t desktop,
                                           const std::string& displayUUID, MoveCompletion completion);

  bool movesDisabled() const { return movesDisabled_; }
  int consecutiveMoveTimeouts() const { return consecutiveMoveTimeouts_; }

 private:
  struct Symbols {
    os::DesktopServer* server = nullptr;  // the window server's Desktop calls, present only as a whole
    os::PrivateElementCalls elementCalls;
  };

  const Symbols& symbols();
  void lookUpServer();
  os::DesktopMover* mover(os::DesktopServer& server);
  std::vector<os::SpaceID> spaceIDs(os::WindowNumber window, os::DesktopServer& server, os::ConnectionID connection);
  bool isOnSpace(os::WindowNumber window, os::SpaceID space, os::DesktopServer& server, os::ConnectionID connection);
  // The moves sent and not yet confirmed or given up.
  class PendingMove;
  void checkMove(const std::shared_ptr<PendingMove>& move);
  void moveEnded(const PendingMove& move, bool confirmed);

  os::Accessibility& accessibility_;
  os::WindowServer& windowServer_;
  os::Clock& clock_;
  os::MainQueue& mainQueue_;
  std::optional<Symbols> symbols_;
  std::vector<std::weak_ptr<PendingMove>> pendingMoves_;
  os::MonotonicTime serverLookedUpAt_{};
  bool serverMissingLogged_ = false;
  bool scanUnavailableLogged_ = false;
  bool moverResolved_ = false;
  os::DesktopMover* mover_ = nullptr;
  bool movesDisabled_ = false;
  int consecutiveMoveTimeouts_ = 0;
};

}  // namespace tarnhold::app
