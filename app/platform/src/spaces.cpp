/*
 * Gives Desktop information and Desktop moves through the window server and private Accessibility
 * calls, looked up lazily through symbols(). Ordinary Desktops are numbered from one on each
 * display. Windows on other Desktops are found by walking remote element tokens. A move is
 * performed, then confirmed by polling the window's spaces from the main queue until a deadline,
 * and repeated timeouts turn moves off for the session.
 */
#include "tarnhold/app/spaces.h"

#include "tarnhold/os/log.h"
#include "tarnhold/text.h"

#include <algorithm>

namespace tarnhold::app {

namespace {

// The ordinary Desktops (type 0) of a display entry, in the system's order; anything that is not a list
// of entries counts as none.
template <class F>
void forEachOrdinaryDesktop(const os::ManagedDisplaySpaces& display, F&& f) {
  // A display entry without a space list yields no Desktops rather than an error.
  if (!display.spaces) return;
  for (const os::ManagedSpace& space : *display.spaces) {
    // Type 0 is the ordinary Desktop; other types are skipped and advance no caller's count.
    if (space.type == 0) f(space);
  }
}

}  // namespace

// Serves as both the handle moveWindow returns and the state its polls read; cancel marks it, so a
// poll already queued returns without calling the completion, and it stops the queued poll.
class Spaces::PendingMove : public os::WorkItem {
 public:
  void cancel() override {
    cancelled = true;
    if (timer) timer->cancel();
  }
  bool isCancelled() const override { return cancelled; }

  os::WindowNumber window = 0;
  os::SpaceID target = 0;
  os::DesktopServer* server = nullptr;
  os::ConnectionID connection = 0;
  os::MonotonicTime deadline{};
  std::int64_t performed = 0;
  MoveCompletion completion;
  std::shared_ptr<os::WorkItem> timer;
  bool cancelled = false;
};

Spaces::Spaces(os::Accessibility& accessibility, os::WindowServer& windowServer, os::Clock& clock,
               os::MainQueue& mainQueue)
    : accessibility_(accessibility), windowServer_(windowServer), clock_(clock), mainQueue_(mainQueue) {}

Spaces::~Spaces() {
  // A move still waiting would look at us from its timer.
  for (const auto& weak : pendingMoves_) {
    // Entries already expired are skipped; cancelling the others keeps their queued poll from
    // reaching this object.
    if (const auto move = weak.lock()) move->cancel();
  }
}

// The first call builds Symbols and looks up both the server and the element calls. Later calls
// only look up a missing server again, at most once per kServerLookupIntervalSeconds; the element
// calls are never looked up again.
const Spaces::Symbols& Spaces::symbols() {
  if (symbols_) {
    if (symbols_->server == nullptr &&
        os::toSeconds(clock_.now() - serverLookedUpAt_) >= kServerLookupIntervalSeconds) {
      lookUpServer();
    }
    return *symbols_;
  }
  symbols_ = Symbols();
  lookUpServer();
  symbols_->elementCalls = accessibility_.lookUpPrivateElementCalls();
  return *symbols_;
}

void Spaces::lookUpServer() {
  serverLookedUpAt_ = clock_.now();
  symbols_->server = windowServer_.lookUpDesktopServer();
  // The missing server is logged once, and the found message only follows that; a found server is
  // never looked up again.
  if (symbols_->server == nullptr && !serverMissingLogged_) {
    serverMissingLogged_ = true;
    os::Log::capture().info("Desktop calls unavailable; Desktop info disabled");
  } else if (symbols_->server != nullptr && serverMissingLogged_) {
    os::Log::capture().info("Desktop calls found; Desktop info enabled");
  }
}

os::DesktopMover* Spaces::mover(os::DesktopServer& server) {
  // Resolved once per object: a failed lookup is kept as nullptr, so every later move answers
  // unsupported without asking again.
  if (moverResolved_) return mover_;
  moverResolved_ = true;
  const os::MoverLookup lookup = server.lookUpMover();
  if (lookup.mover != nullptr && !lookup.unavailable) {
    mover_ = lookup.mover;
    return mover_;
  }
  switch (lookup.unavailable.value_or(os::MoverUnavailable::performFunctionMissing)) {
    case os::MoverUnavailable::performFunctionMissing:
      os::Log::restore().info("Desktop move call not found; moving between Desktops disabled");
      break;
    case os::MoverUnavailable::moveClassMissing:
      os::Log::restore().info("Desktop mover unavailable; moving between Desktops disabled");
      break;
    case os::MoverUnavailable::initializerSignatureChanged:
      os::Log::restore().info("Desktop mover changed its interface; moving between Desktops disabled");
      break;
  }
  return nullptr;
}

std::optional<os::WindowNumber> Spaces::windowNumber(const os::Element& element) {
  const auto& getWindow = symbols().elementCalls.getWindow;
  if (!getWindow) return std::nullopt;
  os::WindowNumber number = 0;
  // A window number of 0 counts as no window.
  if (getWindow(element, number) != os::AXError::success || number == 0) return std::nullopt;
  return number;
}

std::vector<os::SpaceID> Spaces::spaceIDs(os::WindowNumber window, os::DesktopServer& server,
                                          os::ConnectionID connection) {
  // A failed copy reads as no spaces, so isOnSpace answers false for it.
  return server.copySpacesForWindows(connection, kSpacesMask, {window}).value_or(std::vector<os::SpaceID>{});
}

bool Spaces::isOnSpace(os::WindowNumber window, os::SpaceID space, os::DesktopServer& server,
                       os::ConnectionID connection) {
  const std::vector<os::SpaceID> ids = spaceIDs(window, server, connection);
  return std::find(ids.begin(), ids.end(), space) != ids.end();
}

std::map<os::WindowNumber, std::int64_t> Spaces::spaceIndices(const std::vector<os::WindowNumber>& windows) {
  std::map<os::WindowNumber, std::int64_t> out;
  os::DesktopServer* server = symbols().server;
  if (server == nullptr || windows.empty()) return out;
  const os::ConnectionID connection = server->mainConnectionID();
  const auto displays = server->copyManagedDisplaySpaces(connection);
  if (!displays) return out;

  std::map<os::SpaceID, std::int64_t> numbers;
  for (const os::ManagedDisplaySpaces& display : *displays) {
    // Numbering starts again at 1 on each display: Desktop, a space of another type, Desktop gives
    // the two Desktops 1 and 2.
    std::int64_t counter = 0;
    forEachOrdinaryDesktop(display, [&](const os::ManagedSpace& space) {
      // An ordinary Desktop without an id still takes its number.
      ++counter;
      if (space.managedSpaceID) numbers[*space.managedSpaceID] = counter;
    });
  }

  for (os::WindowNumber window : windows) {
    const auto ids = server->copySpacesForWindows(connection, kSpacesMask, {window});
    // On no Desktop, on several, or on a space that is no ordinary Desktop: not known for certain.
    if (!ids || ids->size() != 1) continue;
    if (auto it = numbers.find(ids->front()); it != numbers.end()) out[window] = it->second;
  }
  return out;
}

bool Spaces::canScanOtherDesktops() {
  const Symbols& s = symbols();
  // All three are needed: the server, the call giving an element's window number, and the call
  // making an element from a remote token.
  return s.server != nullptr && s.elementCalls.getWindow && s.elementCalls.createWithRemoteToken;
}

// Walks element ids from 0 below kScanElementLimit and keeps elements whose subrole is the
// standard window subrole. wanted is a copy, so crossing off found window numbers leaves the
// caller's set alone. The scan ends early once wanted is empty, at the time limit, or when the app
// stops answering.
std::vector<os::Element> Spaces::windowElementsOnAllDesktops(os::Pid pid,
                                                             std::optional<std::set<os::WindowNumber>> wanted,
                                                             float timeout) {
  std::vector<os::Element> found;
  const Symbols& s = symbols();
  if (s.server == nullptr) return found;
  // Said when a scan is wanted, not when the calls are looked up: a back end whose Accessibility window list
  // already holds every Desktop's windows (X11) never needs the scan, and misses nothing without these calls.
  if (!canScanOtherDesktops()) {
    if (!scanUnavailableLogged_) {
      scanUnavailableLogged_ = true;
      os::Log::capture().info("private Accessibility window calls unavailable; other Desktops not scanned");
    }
    return found;
  }

  const os::MonotonicTime start = clock_.now();
  for (std::uint64_t id = 0; id < kScanElementLimit; ++id) {
    if (os::toSeconds(clock_.now() - start) >= kScanTimeLimitSeconds) {
      os::Log::capture().info("remote window scan for pid %d stopped: time limit of %fs reached at element %llu", pid,
                              kScanTimeLimitSeconds, id);
      break;
    }
    const os::RemoteToken token = os::makeRemoteToken(pid, id);
    std::optional<os::Element> element = s.elementCalls.createWithRemoteToken(token);
    // Ids with no element are gaps, not an end: the walk goes on.
    if (!element) continue;
    os::setMessagingTimeout(*element, timeout);
    const os::AttributeResult subrole = accessibility_.copyAttributeValue(*element, os::ax::kSubrole);
    if (subrole.error == os::AXError::cannotComplete) {
      os::Log::capture().info("remote window scan for pid %d stopped: app did not answer at element %llu", pid, id);
      break;
    }
    if (subrole.string() != os::ax::kStandardWindowSubrole) continue;
    found.push_back(*element);
    if (wanted) {
      // An element whose window number cannot be read is kept but crosses nothing off.
      if (auto number = windowNumber(*element)) wanted->erase(*number);
      if (wanted->empty()) break;
    }
  }
  return found;
}

// Every outcome known at once goes to completion, and nullptr is returned; only a move still
// awaiting confirmation returns its handle. The checks run in order: moves off, server, mover,
// Desktop list, display, Desktop number, window already there, operation.
std::shared_ptr<os::WorkItem> Spaces::moveWindow(os::WindowNumber window, std::int64_t desktop,
                                                 const std::string& displayUUID, MoveCompletion completion) {
  // Captures completion by reference, so it may only be used before completion is moved into the
  // pending move.
  auto answer = [&completion](DesktopMoveResult result) -> std::shared_ptr<os::WorkItem> {
    completion(result);
    return nullptr;
  };
  if (movesDisabled_) return answer(DesktopMoveResult::unsupported());
  os::DesktopServer* server = symbols().server;
  if (server == nullptr) return answer(DesktopMoveResult::unsupported());
  os::DesktopMover* theMover = mover(*server);
  if (theMover == nullptr) return answer(DesktopMoveResult::unsupported());

  const os::ConnectionID connection = server->mainConnectionID();
  const auto displays = server->copyManagedDisplaySpaces(connection);
  if (!displays) return answer(DesktopMoveResult::failed());
  if (displays->empty()) {
    os::Log::restore().info("no Desktop list for display %{public}s", displayUUID);
    return answer(DesktopMoveResult::failed());
  }
  const os::ManagedDisplaySpaces* display = nullptr;
  for (const os::ManagedDisplaySpaces& entry : *displays) {
    if (entry.displayIdentifier && text::equal(*entry.displayIdentifier, displayUUID)) {
      display = &entry;
      break;
    }
  }
  // A single display is the one meant, whatever it is called now.
  if (display == nullptr && displays->size() == 1) display = &displays->front();
  if (display == nullptr) {
    os::Log::restore().info("no Desktop list for display %{public}s", displayUUID);
    return answer(DesktopMoveResult::failed());
  }

  std::vector<os::SpaceID> ids;
  forEachOrdinaryDesktop(*display, [&](const os::ManagedSpace& space) {
    if (space.managedSpaceID) ids.push_back(*space.managedSpaceID);
  });
  // desktop counts from 1: with three ordinary Desktops, 2 picks ids[1] and 4 answers
  // desktopMissing(3).
  if (desktop <= 0) return answer(DesktopMoveResult::failed());
  if (static_cast<std::uint64_t>(desktop) > ids.size()) {
    return answer(DesktopMoveResult::desktopMissing(static_cast<std::int64_t>(ids.size())));
  }
  const os::SpaceID target = ids[static_cast<std::size_t>(desktop - 1)];

  // Checked before perform, so a window already on the target is not moved.
  if (isOnSpace(window, target, *server, connection)) return answer(DesktopMoveResult::alreadyThere());

  std::unique_ptr<os::MoveOperation> operation = theMover->createMoveOperation({window}, target);
  if (!operation) {
    os::Log::restore().info("could not create Desktop move operation for window %u", window);
    return answer(DesktopMoveResult::failed());
  }
  auto move = std::make_shared<PendingMove>();
  move->window = window;
  move->target = target;
  move->server = server;
  move->connection = connection;
  move->performed = theMover->perform(*operation);
  // The move completes on its own time; it counts only once the window server shows the window there, looked at
  // every kMovePollSeconds from the loop.
  move->deadline = clock_.now() + os::seconds(kMoveConfirmSeconds);
  move->completion = std::move(completion);
  // Dropping expired entries keeps the list from growing with every finished move.
  std::erase_if(pendingMoves_, [](const auto& weak) { return weak.expired(); });
  pendingMoves_.push_back(move);
  // A move the window server already shows finishes at once; no handle is returned, so the pending
  // move is freed when this call returns.
  if (isOnSpace(window, target, *server, connection)) {
    moveEnded(*move, true);
    return nullptr;
  }
  checkMove(move);
  return move;
}

// The poll holds the move only weakly: the caller must keep the returned handle, or the next poll
// finds it gone and the completion is never called.
void Spaces::checkMove(const std::shared_ptr<PendingMove>& move) {
  std::weak_ptr<PendingMove> weak = move;
  move->timer = mainQueue_.postAfter(kMovePollSeconds, [this, weak] {
    const auto m = weak.lock();
    if (!m || m->cancelled) return;
    if (isOnSpace(m->window, m->target, *m->server, m->connection)) return moveEnded(*m, true);
    if (clock_.now() < m->deadline) return checkMove(m);
    moveEnded(*m, false);
  });
}

// completion is copied first because calling it may free the move. A confirmed move resets the run
// of timeouts; each timeout adds one, and reaching kMoveTimeoutLimit makes every later moveWindow
// answer unsupported.
void Spaces::moveEnded(const PendingMove& move, bool confirmed) {
  const MoveCompletion completion = move.completion;
  if (confirmed) {
    consecutiveMoveTimeouts_ = 0;
    completion(DesktopMoveResult::moved());
    return;
  }
  os::Log::restore().info("window %u not on Desktop id %llu after %fs (perform returned %lld)", move.window,
                          move.target, kMoveConfirmSeconds, move.performed);
  ++consecutiveMoveTimeouts_;
  if (consecutiveMoveTimeouts_ >= kMoveTimeoutLimit) {
    movesDisabled_ = true;
    os::Log::restore().info(
        "desktop moves stopped for this session after 2 timeouts; showing the Desktops notice instead");
  }
  completion(DesktopMoveResult::failed());
}

}  // namespace tarnhold::app
