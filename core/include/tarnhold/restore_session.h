#pragma once
// One restore run for one application: places its live windows where the saved slots say and, after a
// launch, keeps doing so while the application's windows appear.
//
// A pass places one window at a time, in the matcher's order: it asks the controller to place a window (and then
// to move it to its Desktop) and goes on with the next one when the controller answers, which it may do on a later
// turn of the thread's loop. The loop is free meanwhile; a pass asked for while one is under way runs after it.
//
// Lifetime: sessions live in shared_ptr (make()). The owner may drop its last reference from inside any
// event, the finished event included, so every entry point holds the session for its own duration, and
// scheduled blocks and the controller's completions hold it only weakly; a session dropped while one is pending
// is simply gone. Finishing, or dropping the session, cancels the controller's work under way.

#include "tarnhold/configuration_match.h"
#include "tarnhold/display_info.h"
#include "tarnhold/live_window.h"
#include "tarnhold/scheduling.h"
#include "tarnhold/window_controlling.h"
#include "tarnhold/window_match.h"
#include "tarnhold/window_slot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnhold {

class RestoreSession : public std::enable_shared_from_this<RestoreSession> {
 public:
  struct Placed {
    std::string windowID;
    std::int64_t slotIndex = 0;
    friend bool operator==(const Placed& a, const Placed& b);
  };
  // The window already stood at its target and was not touched.
  struct AlreadyInPlace {
    std::string windowID;
    std::int64_t slotIndex = 0;
    friend bool operator==(const AlreadyInPlace& a, const AlreadyInPlace& b);
  };
  struct Failed {
    std::string windowID;
    std::int64_t slotIndex = 0;
    friend bool operator==(const Failed& a, const Failed& b);
  };
  // On another Desktop of the slot's display than the saved one, and not moved there.
  struct OtherSpace {
    std::string windowID;
    std::int64_t slotIndex = 0;
    std::int64_t savedSpace = 0;
    std::int64_t currentSpace = 0;
    friend bool operator==(const OtherSpace& a, const OtherSpace& b);
  };
  struct MovedToDesktop {
    std::string windowID;
    std::int64_t slotIndex = 0;
    std::int64_t desktop = 0;
    friend bool operator==(const MovedToDesktop& a, const MovedToDesktop& b);
  };
  // The saved Desktop number exceeds the Desktops the display has.
  struct DesktopMissing {
    std::string windowID;
    std::int64_t slotIndex = 0;
    std::int64_t desktop = 0;
    std::string displayUUID;
    std::int64_t available = 0;
    friend bool operator==(const DesktopMissing& a, const DesktopMissing& b);
  };
  // Always the last event, raised exactly once.
  struct Finished {
    std::string reason;
    friend bool operator==(const Finished& a, const Finished& b);
  };
  using Event = std::variant<Placed, AlreadyInPlace, Failed, OtherSpace, MovedToDesktop, DesktopMissing, Finished>;
  using EventHandler = std::function<void(const Event&)>;

  // Finish reasons.
  static constexpr std::string_view singlePass = "single pass";
  static constexpr std::string_view watchExpired = "watch expired";
  static constexpr std::string_view allSlotsFilled = "all slots filled";
  static constexpr std::string_view cancelled = "cancelled";

  // `placed(windowID: "812-w3", slotIndex: 0)`, `finished(reason: "single pass")`.
  static std::string describe(const Event& event);

  // Monotonic time in seconds, for the time a pass spends placing windows.
  using SecondsNow = std::function<double()>;
  // A pass of a watching session places windows for at most this long in one go (at least one window, however
  // long it takes); then it goes on in a block of its own, so the thread's other work is not held up by a
  // pass with many windows to place. A single pass is never divided.
  static constexpr double placingSecondsPerTurn = 0.2;

  // `watchSeconds` 0 or less: one pass, untitled windows included. `onEvent` is called synchronously
  // inside start(), the passes (also where they go on from the controller's answers) and cancel(). Nothing runs
  // until start(). `takenSlots` start as filled: the
  // slots of windows this session leaves alone (those of the application's other processes, when the
  // controller lists only some of them). Without `now`, passes are never divided.
  static std::shared_ptr<RestoreSession> make(std::string bundleID, std::vector<WindowSlot> slots,
                                              std::vector<DisplayInfo> displays, DisplayMap displayMap,
                                              std::shared_ptr<WindowControlling> controller,
                                              std::shared_ptr<Scheduling> scheduler, double watchSeconds,
                                              double settleSeconds, EventHandler onEvent, SlotIndexSet takenSlots = {},
                                              SecondsNow now = {});

  // The first pass; when watching, the end of the watch period is scheduled once it is over. A session that does not
  // watch finishes when its pass is over: inside this call when the controller answered every placement at
  // once, else once its last answer came.
  void start();
  // The application's windows changed: a pass `settleSeconds` from now, replacing a pending one. A pass due
  // while another one is still placing runs after it; so does the watch end's.
  void windowsChanged();
  // Finishes with "cancelled"; ignored once finished.
  void cancel();

  const std::string& bundleID() const { return bundleID_; }
  bool isFinished() const { return isFinished_; }
  const WindowIDSet& placedWindowIDs() const { return placedWindowIDs_; }
  const SlotIndexSet& usedSlotIndices() const { return usedSlotIndices_; }

 private:
  struct Token {};

 public:
  // Use make(): entry points need the session to be owned by a shared_ptr.
  RestoreSession(Token, std::string bundleID, std::vector<WindowSlot> slots, std::vector<DisplayInfo> displays,
                 DisplayMap displayMap, std::shared_ptr<WindowControlling> controller,
                 std::shared_ptr<Scheduling> scheduler, double watchSeconds, double settleSeconds, EventHandler onEvent,
                 SlotIndexSet takenSlots, SecondsNow now);
  ~RestoreSession();
  RestoreSession(const RestoreSession&) = delete;
  RestoreSession& operator=(const RestoreSession&) = delete;

 private:
  // What a pass is asked to do.
  struct PassKind {
    bool includeUntitled = false;
    bool endsWatch = false;  // the last pass (the watch end's, or a single pass): the session finishes after it
  };
  // A pass under way: the windows listed at its start, its matches and the next one to take.
  struct Pass {
    PassKind kind;
    std::vector<LiveWindow> windows;
    std::vector<WindowMatch> matches;
    std::size_t next = 0;
  };

  bool watches() const { return watchSeconds_ > 0; }
  std::vector<WindowMatch> matchWindows(const std::vector<LiveWindow>& windows, bool includeUntitled) const;
  // Runs the pass now, or once the pass under way is done.
  void requestPass(PassKind kind);
  void beginPass(PassKind kind);
  // Places the pass's next matches; goes on in a later block when its time is up, and from the controller's
  // completion when it waits for an answer.
  void continuePass();
  // Each step of a match answers whether the match is done (false: it waits for the controller).
  bool place(const WindowMatch& match, const std::vector<LiveWindow>& windows);
  bool applied(const WindowMatch& match, const LiveWindow& window, bool placed);
  void endPass();
  bool moveToSavedDesktop(const WindowMatch& match, const LiveWindow& window);
  void movedToDesktop(const WindowMatch& match, const LiveWindow& window, DesktopMoveResult result);
  // Starts a controller operation whose answer goes to `then` (a step as above): at once when the answer comes
  // inside the call, else from the completion, after which the pass goes on when the match is done.
  template <class Answer, class Start, class Then>
  bool await(Start start, Then then);
  void reportOtherSpaceIfNeeded(const WindowMatch& match, const LiveWindow& window);
  void finish(std::string_view reason);
  void raise(const Event& event);

  const std::string bundleID_;
  bool isFinished_ = false;
  WindowIDSet placedWindowIDs_;
  SlotIndexSet usedSlotIndices_;
  const std::vector<WindowSlot> slots_;
  const std::vector<DisplayInfo> displays_;
  const DisplayMap displayMap_;
  const std::shared_ptr<WindowControlling> controller_;
  const std::shared_ptr<Scheduling> scheduler_;
  const double watchSeconds_;
  const double settleSeconds_;
  const EventHandler onEvent_;
  const SecondsNow now_;
  std::shared_ptr<ScheduledTask> watchTimer_;
  std::shared_ptr<ScheduledTask> settleTimer_;
  std::optional<Pass> pass_;
  // The pass asked for while another was under way (requests merge into one).
  std::optional<PassKind> queuedPass_;
  std::shared_ptr<ScheduledTask> continuation_;
  // The controller's operation under way, and its number: an answer of an earlier one is not taken.
  std::shared_ptr<ScheduledTask> inFlight_;
  std::uint64_t operations_ = 0;
};

}  // namespace tarnhold
