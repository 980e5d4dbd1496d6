#pragma once
// The parts of the X11 session: the shared state (connection, caches, processes, notifications) and the os
// interfaces built on it.

#include "desktop_entries.h"
#include "tarnhold/os/desktop_server.h"
#include "tarnhold/os/x11/x11_session.h"
#include "x11_connection.h"

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarnhold::os {

// Requests that no application answers (the window list, Desktops, displays) wait at most this long for the
// server.
inline constexpr double kServerTimeoutSeconds = 2.0;

// Processes are watched through exit descriptors (pidfd) up to this many at once; the ones beyond are looked at
// once a second, so no number of windows can use up this program's descriptors.
inline constexpr std::size_t kMaxExitDescriptors = 64;

// The client list is what another client says, and any client may write it: a pass over it looks at this many of
// its windows not seen before at most, and leaves the rest to later passes.
inline constexpr std::size_t kListedWindowsPerPass = 4096;

enum class WindowKind {
  normal,    // an ordinary application window
  dialog,    // a dialog (typed so, or transient for another window)
  floating,  // utility windows, tool bars, splash screens
  dock,      // panels and docks
  desktop,   // the desktop background
  menu,      // menus, tool tips, notifications, drag icons
};

// What does not change over a client window's life: its owner and identity.
struct ClientRecord {
  // The process whose connection made the window, as the server reports it (X-Resource); none where the server
  // cannot say (a client over the network, a server without the extension).
  std::optional<Pid> pid;
  // Whether what the window says of itself (_NET_WM_PID, WM_CLIENT_MACHINE) agrees with the server. Where it does
  // not, the window lies or its connection comes through another program (a proxy, a sandbox's own process
  // numbers): the process is only a name for its windows, never one to learn a command from or to hold.
  bool ownerConfirmed = false;
  std::string instance;     // WM_CLASS instance
  std::string windowClass;  // WM_CLASS class
  // The toolkit's application id (_GTK_APPLICATION_ID).
  std::string applicationID;
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  WindowKind kind = WindowKind::normal;
  // The sequence number of the first request that read it: a window made under the id before the server handled
  // that request is the one described.
  std::uint32_t readAt = 0;
};

struct X11ObserverState {
  Pid pid = 0;
  ObserverCallback callback;
  std::set<std::pair<std::uint64_t, std::string>> registrations;  // (window, or 0 for the application), name
  bool onMainLoop = false;
  bool alive = true;
  // Windows whose title changed since the observer last heard of it: told once each on the next turn of the
  // loop, however many changes came meanwhile.
  std::set<xcb_window_t> titlesChanged;
};

class X11Observer : public AccessibilityObserver {
 public:
  X11Observer(X11Session::Impl& impl, std::shared_ptr<X11ObserverState> state)
      : impl_(impl), state_(std::move(state)) {}
  ~X11Observer() override;
  AXError addNotification(const Element& element, std::string_view notification) override;
  AXError removeNotification(const Element& element, std::string_view notification) override;
  void addToMainLoop() override { state_->onMainLoop = true; }
  void removeFromMainLoop() override { state_->onMainLoop = false; }

 private:
  X11Session::Impl& impl_;
  std::shared_ptr<X11ObserverState> state_;
};

class X11Accessibility : public Accessibility {
 public:
  explicit X11Accessibility(X11Session::Impl& impl) : impl_(impl) {}
  AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute, const AttributeValue& value) override;
  std::shared_ptr<WorkItem> setAttributeValueAsync(const Element& element, std::string_view attribute,
                                                   const AttributeValue& value, WriteAnswer answer) override;
  ObserverResult createObserver(Pid pid, ObserverCallback callback) override;
  bool isProcessTrusted() override { return true; }
  bool isProcessTrustedWithPrompt() override { return true; }
  bool canBeUntrusted() override { return false; }
  PrivateElementCalls lookUpPrivateElementCalls() override;

 private:
  // What reads of one window gave: each value with how its read ended, for the reads `needs` asked for.
  struct WindowReads {
    unsigned needs = 0;
    X11Status kindStatus;
    std::optional<WindowKind> kind;
    X11Status titleStatus;
    std::optional<std::string> title;
    X11Status statesStatus;
    std::optional<std::vector<xcb_atom_t>> states;
    X11Status geometryStatus;
    std::optional<WindowGeometry> geometry;
    X11Status hintsStatus;
    std::optional<std::optional<ClientSizeHints>> hints;
  };
  // Reads what `needs` names of each window, every request sent before any answer is awaited.
  std::vector<WindowReads> read(const std::vector<xcb_window_t>& windows, unsigned needs, Deadline deadline);
  AttributeResult answer(std::string_view attribute, const WindowReads& reads);
  // A write of "AXPosition" or "AXSize": the one it sets; nullopt when the value is of another type.
  struct FrameWrite {
    std::optional<Point> position;
    std::optional<Size> size;
  };
  static std::optional<FrameWrite> frameWrite(std::string_view attribute, const AttributeValue& value);
  // A write that no one has to carry out: "AXMinimized" (sent to the window manager, which acts in its own time and
  // needs no waiting for), anything else unsupported.
  AXError writeMinimized(xcb_window_t window, std::string_view attribute, const AttributeValue& value,
                         Deadline deadline);
  // The attribute from the batch read of the windows last listed, when it may answer this read.
  std::optional<AttributeResult> fromBatch(xcb_window_t window, std::string_view attribute, Deadline deadline);

  struct Listing {
    std::vector<xcb_window_t> windows;
    std::chrono::steady_clock::time_point at;
    std::uint64_t writes = 0;  // the connection's messages sent when it was listed
  };
  struct Batched {
    WindowReads reads;
    std::set<std::string, std::less<>> served;
    std::chrono::steady_clock::time_point at;
    std::uint64_t writes = 0;
  };

  X11Session::Impl& impl_;
  std::optional<Listing> listing_;
  std::map<xcb_window_t, Batched> batch_;
};

class X11DesktopMover : public DesktopMover {
 public:
  explicit X11DesktopMover(X11Session::Impl& impl) : impl_(impl) {}
  std::unique_ptr<MoveOperation> createMoveOperation(const std::vector<WindowNumber>& windows, SpaceID space) override;
  std::int64_t perform(MoveOperation& operation) override;

 private:
  X11Session::Impl& impl_;
};

class X11DesktopServer : public DesktopServer {
 public:
  explicit X11DesktopServer(X11Session::Impl& impl) : impl_(impl), mover_(impl) {}
  ConnectionID mainConnectionID() override { return 1; }
  std::optional<std::vector<ManagedDisplaySpaces>> copyManagedDisplaySpaces(ConnectionID connection) override;
  std::optional<std::vector<SpaceID>> copySpacesForWindows(ConnectionID connection, int mask,
                                                           const std::vector<WindowNumber>& windows) override;
  MoverLookup lookUpMover() override { return MoverLookup{&mover_, std::nullopt}; }

 private:
  X11Session::Impl& impl_;
  X11DesktopMover mover_;
};

class X11WindowServer : public WindowServer {
 public:
  explicit X11WindowServer(X11Session::Impl& impl) : impl_(impl), desktops_(impl) {}
  std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOption option, WindowNumber relativeTo) override;
  DesktopServer* lookUpDesktopServer() override;

 private:
  X11Session::Impl& impl_;
  X11DesktopServer desktops_;
};

class X11Workspace : public Workspace {
 public:
  explicit X11Workspace(X11Session::Impl& impl) : impl_(impl) {}
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(Pid pid) override;
  Subscription observeLaunches(std::function<void(const RunningApplication&)> onLaunch) override;
  Subscription observeTerminations(std::function<void(const RunningApplication&)> onTerminate) override;
  std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) override;
  std::optional<std::string> applicationName(const std::string& bundleIdentifier) override;
  void openApplication(const std::string& location, LaunchCompletion completion) override;
  bool programInstalled(const std::string& bundleIdentifier) override;
  std::optional<LaunchCommand> processCommand(Pid pid) override;
  void launchCommand(const std::string& bundleIdentifier, const LaunchCommand& command,
                     LaunchCompletion completion) override;
  OpenResult openURL(const std::string& address) override;
  OpenResult openFile(const std::string& path, const std::string& contentType) override;

 private:
  X11Session::Impl& impl_;
};

// One display as RandR reports it.
struct MonitorInfo {
  std::uint32_t number = 0;  // the first output's id, else the monitor's name atom
  std::string name;
  bool primary = false;
  bool builtIn = false;
  Rect frame;  // root coordinates: top left origin, y downward
  std::optional<std::string> uuid;
};

class X11Screens : public Screens {
 public:
  explicit X11Screens(X11Session::Impl& impl) : impl_(impl) {}
  std::optional<std::vector<Screen>> screens() override;
  std::optional<std::string> displayUUID(std::uint32_t displayNumber) override;
  bool isBuiltIn(std::uint32_t displayNumber) override;
  Subscription observeScreenParameters(std::function<void()> onChange) override;

 private:
  const MonitorInfo* find(std::uint32_t displayNumber);
  X11Session::Impl& impl_;
};

class X11Session::Impl : public std::enable_shared_from_this<X11Session::Impl> {
 public:
  Impl(std::unique_ptr<X11Connection> connection, MainQueue& mainQueue);
  ~Impl();
  void start();

  X11Connection& x() { return *connection_; }
  // Handles every event the server has sent so far, so that a registration made now does not hear of what
  // happened before it.
  void catchUp();
  MainQueue& queue() { return queue_; }
  DesktopEntries& entries() { return entries_; }
  X11Session::Traffic traffic() { return {x().bytesSent(), clientListReads_, titleChangesRead_}; }

  // --- Client windows
  // The window manager's client list, front to back (stacking order) or in mapping order; nullopt when the
  // server did not answer, an empty list without a window manager.
  std::optional<std::vector<xcb_window_t>> clientList(bool frontToBack, Deadline deadline);
  // Reads the records of the windows that have none yet (windows that are gone get none).
  void ensureRecords(const std::vector<xcb_window_t>& windows, Deadline deadline);
  const ClientRecord* record(xcb_window_t window) const;
  const ClientRecord* readRecord(xcb_window_t window, Deadline deadline);
  // Whether the id was found to name no window, and no window has been made under it since.
  bool knownGone(xcb_window_t window) const;
  // The record's application id and name, from its window's hints, its process and the desktop entries.
  void identify(ClientRecord& record);

  // Reads come in two halves where a caller sends several requests before it waits for any answer: askX sends
  // the requests, takeX waits for their answers (every ask is taken, so no answer is left in the connection).
  struct GeometryAsk {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t extents, gtk;
  };
  GeometryAsk askGeometry(xcb_window_t window);
  // The status is the window's: whether it is gone, or the server did not answer.
  std::optional<WindowGeometry> takeGeometry(const GeometryAsk& ask, Deadline deadline, X11Status* status);
  std::optional<WindowGeometry> geometry(xcb_window_t window, Deadline deadline, X11Status* status);
  std::vector<std::optional<WindowGeometry>> geometries(const std::vector<xcb_window_t>& windows, Deadline deadline);
  // The window's title (_NET_WM_NAME, else WM_NAME); nullopt when it has neither or could not be read.
  struct TitleAsk {
    xcb_get_property_cookie_t utf8, legacy;
  };
  TitleAsk askTitle(xcb_window_t window);
  std::optional<std::string> takeTitle(const TitleAsk& ask, Deadline deadline, X11Status* status);
  xcb_get_property_cookie_t askStates(xcb_window_t window);
  std::optional<std::vector<xcb_atom_t>> takeStates(xcb_get_property_cookie_t ask, Deadline deadline,
                                                    X11Status* status);
  std::optional<std::vector<xcb_atom_t>> states(xcb_window_t window, Deadline deadline, X11Status* status);
  // WM_NORMAL_HINTS as read: nullopt when the server did not answer (see status); a value without hints when the
  // window has none.
  xcb_get_property_cookie_t askNormalHints(xcb_window_t window);
  std::optional<std::optional<ClientSizeHints>> takeNormalHints(xcb_get_property_cookie_t ask, Deadline deadline,
                                                                X11Status* status);
  // The window's Desktop index (0xFFFFFFFF: every Desktop).
  std::optional<std::uint32_t> desktopOf(xcb_window_t window, Deadline deadline);
  std::optional<std::uint32_t> rootCardinal(xcb_atom_t property, Deadline deadline);
  xcb_get_property_cookie_t askDesktopOf(xcb_window_t window);
  xcb_get_property_cookie_t askRootCardinal(xcb_atom_t property);
  std::optional<std::uint32_t> takeCardinal(xcb_get_property_cookie_t ask, Deadline deadline);
  bool windowManagerSupports(std::initializer_list<xcb_atom_t> atoms, Deadline deadline);
  bool windowExists(xcb_window_t window, Deadline deadline, X11Status* status);

  // --- Waiting for the window manager
  // A wait for the window manager to act on a window, run from the loop, never blocking it: `look` reads the
  // window and answers nullopt once the wait is over, else the seconds until it should look again; an event on the
  // window (its frame or one of its properties changed) brings the next look forward. The window manager gets the
  // time WindowManagerPatience gives it, judged by the events on the window and by its own process. `done` runs
  // once, with whether the wait gave up, unless the wait is cancelled first.
  class WindowWait;
  std::shared_ptr<WindowWait> awaitWindow(xcb_window_t window, std::function<std::optional<double>()> look,
                                          std::function<void(bool gaveUp)> done);

  // The window leaves the full-screen state and, with `maximized`, the maximized one too (one write for a window in
  // both). `then` gets the frame once the window manager has restored it (the states gone, and two readings of the
  // frame alike) or once the wait gave up, and whether a state stayed; a frame that could not be read comes as
  // nullopt, with the status saying why. `then` runs inside this call when the window holds neither state or cannot
  // be read, else from the loop; the answer (null then) cancels the wait.
  struct LeftStates {
    std::optional<WindowGeometry> geometry;
    bool stayed = false;
  };
  using LeftStatesThen = std::function<void(const LeftStates& left, const X11Status& status)>;
  std::shared_ptr<WorkItem> leaveStates(xcb_window_t window, bool maximized, Deadline deadline, LeftStatesThen then);
  // Sends a move and resize that puts the frame's corner at `position` and gives it `size` (either may be absent),
  // converted into the client geometry the request takes, and answers once the window manager acted on it or the
  // wait gave up (a window manager that keeps the window where it is says nothing). A maximized or full-screen
  // window leaves that state first. `then` runs as leaveStates' does.
  std::shared_ptr<WorkItem> moveResize(xcb_window_t window, std::optional<Point> position, std::optional<Size> size,
                                       Deadline deadline, std::function<void(AXError)> then);
  // The same request sent without waiting for anything: the frame as it stands now, the states left alone.
  AXError sendMoveResize(xcb_window_t window, std::optional<Point> position, std::optional<Size> size,
                         Deadline deadline);
  // Sends the removal of the states the window holds, without waiting; nullopt when the window could not be read.
  std::optional<bool> sendLeaveStates(xcb_window_t window, bool maximized, Deadline deadline, X11Status* status);
  void activate(xcb_window_t window);

  // --- Processes
  std::vector<RunningApplication> runningApplications(Deadline deadline);
  // Whether the process runs (see processAlive); a process already known is asked through its exit descriptor.
  bool alive(Pid pid) const;
  // The process as the events have kept it, when it is known and runs.
  std::optional<RunningApplication> runningProcess(Pid pid) const;
  // A process started from the desktop entry `id` runs from its launch on, under the entry's id, also before it
  // shows a window: a second launch request finds it instead of starting another copy.
  RunningApplication noteLaunchedEntry(Pid pid, const std::string& id);
  // A child this program started itself, reaped once it ends.
  void noteChild(Pid pid) { children_.insert(pid); }
  // Whether the process runs and was found through the server as the owner of windows that say the same of
  // themselves: a process only claimed by a window, or seen through a proxy, is not one to read a command of.
  bool confirmedProcess(Pid pid) const;

  // --- Displays
  // The displays now; nullopt when the server did not answer one of the requests (the last displays read stay).
  std::optional<std::vector<MonitorInfo>> readMonitors(Deadline deadline);
  const std::vector<MonitorInfo>& lastMonitors() const { return lastMonitors_; }
  static std::string displayIdentifier(const MonitorInfo& monitor);

  // --- Notifications
  template <class F>
  struct Registry {
    std::map<std::uint64_t, F> callbacks;
    std::uint64_t next = 1;
  };
  using AppCallback = std::function<void(const RunningApplication&)>;
  template <class F>
  static Subscription subscribe(const std::shared_ptr<Registry<F>>& registry, F callback);
  template <class... A>
  void notify(const std::shared_ptr<Registry<std::function<void(A...)>>>& registry, std::type_identity_t<A>... args);

  std::shared_ptr<Registry<AppCallback>> launchObservers = std::make_shared<Registry<AppCallback>>();
  std::shared_ptr<Registry<AppCallback>> terminationObservers = std::make_shared<Registry<AppCallback>>();
  std::shared_ptr<Registry<std::function<void()>>> screenObservers =
      std::make_shared<Registry<std::function<void()>>>();

  std::shared_ptr<X11ObserverState> addObserver(Pid pid, ObserverCallback callback);
  // Asks for property changes of the window, so its title changes are seen.
  void watchProperties(xcb_window_t window);
  // An observer ended: windows whose title changes no observer wants any more are no longer watched, so that a
  // window retitled without pause costs nothing once its observers are gone.
  void observerEnded();

  X11Accessibility accessibility{*this};
  X11WindowServer windowServer{*this};
  X11Workspace workspace{*this};
  X11Screens screens{*this};

 private:
  struct Process {
    Pid pid = 0;
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    bool regular = false;
    bool announced = false;
    // Seen through the server as the owner of a window whose own claims agree, and never as the owner of one
    // whose claims do not: only then is its command ours to read.
    bool confirmed = false;
    bool disputed = false;
    int exitDescriptor = -1;
    std::unique_ptr<FdWatch> exitWatch;
  };

  void scheduleDrain();
  void drain();
  // The client list's changes: read once a pass (when it was rewritten), and a bounded part of the windows it
  // newly lists looked at, the rest on later passes.
  void scheduleListWork();
  std::chrono::steady_clock::time_point nextListPass() const;
  void listWork();
  void readClientList();
  // Looks at the windows listed first of those not looked at yet, `most` of them that have no record yet at most.
  void examineListed(std::size_t most, Deadline deadline);
  void keepRecordsOf(const std::vector<xcb_window_t>& sorted);
  // Takes the ids windows were made under since the last call out of the listed, unexamined and gone ids.
  void forgetMadeAgain();
  // The windows without a record that exist, of `windows`; those found gone are remembered.
  std::vector<xcb_window_t> present(const std::vector<xcb_window_t>& windows, Deadline deadline);
  void titlesChanged(const std::set<xcb_window_t>& windows);
  Process& noteProcess(Pid pid, const ClientRecord& record);
  // `holdable`: the process may get an exit descriptor (one of this user's, known for sure), while fewer than
  // kMaxExitDescriptors are held; the others are looked at once a second.
  Process& addProcess(Pid pid, bool holdable);
  void dropExitDescriptor(Process& process);
  void pollEndedProcesses();
  void processEnded(Pid pid);
  void checkEndedProcesses();
  RunningApplication snapshot(const Process& process, bool terminated) const;
  void deliver(const std::shared_ptr<X11ObserverState>& state, xcb_window_t window, const std::string& notification);
  void deliverTitles(const std::shared_ptr<X11ObserverState>& state);

  std::unique_ptr<X11Connection> connection_;
  MainQueue& queue_;
  DesktopEntries entries_;
  std::string hostName_;

  std::map<xcb_window_t, ClientRecord> records_;
  std::vector<xcb_window_t> lastList_;      // the client list as last read
  std::vector<xcb_window_t> knownClients_;  // the same, sorted, each once
  std::deque<xcb_window_t> unexamined_;     // listed, not looked at yet; in the order they were first listed
  std::vector<xcb_window_t> goneWindows_;   // sorted: ids found to name no window
  // Ids of knownClients_ or goneWindows_ that a window was made under since: they count as neither listed nor
  // gone. Taken out of those vectors in one pass when the list is next read (or gone ids are added), so that a
  // client making window after window under such ids costs no pass over the vectors per window.
  std::unordered_set<xcb_window_t> madeAgain_;
  bool listStale_ = false;  // the list was rewritten since it was last read
  bool listWorkPosted_ = false;
  std::chrono::steady_clock::time_point lastListPass_;  // when the last pass over the list ended
  std::chrono::steady_clock::duration lastListPassTook_{};
  std::set<xcb_window_t> watchedWindows_;
  std::list<Process> processes_;  // in the order they were first seen; stable addresses
  std::map<Pid, std::string> launchedEntries_;
  std::set<Pid> children_;
  // This program's own process: a tray utility, never a regular application, whatever windows it shows.
  const Pid ownPid_;
  std::vector<MonitorInfo> lastMonitors_;
  std::vector<std::weak_ptr<X11ObserverState>> observers_;

  std::unique_ptr<FdWatch> connectionWatch_;
  std::unique_ptr<RepeatingTimer> exitPoll_;
  bool drainPosted_ = false;
  bool reportedBroken_ = false;
  std::uint64_t clientListReads_ = 0;
  std::uint64_t titleChangesRead_ = 0;

  // The window manager's process, when it runs on this computer: the X-Resource owner of the window named by
  // _NET_SUPPORTING_WM_CHECK, looked up again when that window changes (the window manager restarted).
  std::optional<Pid> windowManagerPid(Deadline deadline);
  // Whether the window manager worked since the wait last looked: its process used the processor or waits for it.
  bool windowManagerWorked(WindowWait& wait, Deadline deadline);
  void lookAgain(const std::shared_ptr<WindowWait>& wait);
  void endWait(WindowWait& wait);
  // Events on windows that waits are watching: each wakes the waits on its window.
  void windowEvents(const std::set<xcb_window_t>& windows);
  // Our event mask on a client window: property changes while its title is watched or a wait watches it, and
  // structure changes (its frame moved or resized) while a wait watches it.
  void updateEventMask(xcb_window_t window);
  bool waitedOn(xcb_window_t window) const;

  // The states of `now` that leaving full screen (and, with `maximized`, maximized) takes away, in the order their
  // removal is sent.
  std::vector<std::vector<xcb_atom_t>> statesToLeave(const std::vector<xcb_atom_t>& now, bool maximized);
  static bool holdsAny(const std::vector<xcb_atom_t>& now, const std::vector<xcb_atom_t>& state);
  void sendLeaveState(xcb_window_t window, const std::vector<xcb_atom_t>& state);
  void sendMoveResizeRequest(xcb_window_t window, const MoveResizeRequest& request);

  std::multimap<xcb_window_t, std::weak_ptr<WindowWait>> waits_;
  // The window manager worked through a whole wait without acting on it (WindowManagerPatience).
  bool windowManagerBehind_ = false;
  xcb_window_t windowManagerCheck_ = 0;
  std::optional<Pid> windowManagerPid_;

  // Readings of whether the window manager acted on a move or resize of a window whose frame was `before`: its
  // corner (when moving) or its size (when resizing) differs from before.
  enum class WriteAnswer { nothingAsked, acted, unanswered };
  std::shared_ptr<WorkItem> awaitWindowManager(xcb_window_t window, const Rect& before, std::optional<Point> position,
                                               std::optional<Size> size, std::function<void(WriteAnswer)> then);

  // The last move or resize the window manager did not act on within its wait, and until when asking the same
  // again does not wait again.
  struct UnansweredWrite {
    xcb_window_t window = 0;
    Rect before;
    MoveResizeRequest request;
    Deadline until{};
    bool same(const UnansweredWrite& o) const {
      return window == o.window && before == o.before && request.move == o.request.move &&
             request.resize == o.request.resize && request.x == o.request.x && request.y == o.request.y &&
             request.width == o.request.width && request.height == o.request.height;
    }
  };
  std::optional<UnansweredWrite> unanswered_;
};

// A registration removes its entry when it ends; a delivery already queued looks its callback up when it runs,
// so an ended registration receives nothing.
template <class F>
Subscription X11Session::Impl::subscribe(const std::shared_ptr<Registry<F>>& registry, F callback) {
  const std::uint64_t id = registry->next++;
  registry->callbacks.emplace(id, std::move(callback));
  std::weak_ptr<Registry<F>> weak = registry;
  return Subscription([weak, id] {
    if (auto r = weak.lock()) r->callbacks.erase(id);
  });
}

template <class... A>
void X11Session::Impl::notify(const std::shared_ptr<Registry<std::function<void(A...)>>>& registry,
                              std::type_identity_t<A>... args) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, f] : registry->callbacks) ids.push_back(id);
  if (ids.empty()) return;
  std::weak_ptr<Registry<std::function<void(A...)>>> weak = registry;
  queue_.post([weak, ids, args...] {
    for (std::uint64_t id : ids) {
      auto r = weak.lock();
      if (!r) return;
      auto it = r->callbacks.find(id);
      if (it == r->callbacks.end()) continue;
      auto f = it->second;  // a copy: the callback may end its own registration
      f(args...);
    }
  });
}

}  // namespace tarnhold::os
