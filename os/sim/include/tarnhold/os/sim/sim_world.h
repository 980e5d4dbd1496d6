#pragma once
// A scriptable desktop in memory: displays with their Desktops, installed and running applications, their
// windows, and the Accessibility, window-server, workspace and screen interfaces over them, all on virtual
// time. Tests build the world, script the hard cases (writes that settle late, refuse or snap back, an
// application that does not answer, windows that appear after a launch and get their titles later, Desktop
// moves confirmed late or never), run the code under test against `services()`, and read back the world
// and the log of every call made into it.
//
// Coordinates are global with the origin at the top left of the first display and y growing downward,
// except for Screens, which speaks bottom-left screen coordinates; the world converts.

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/desktop_server.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/services.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/os/window_server.h"
#include "tarnhold/os/workspace.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnhold::os {

class SimAccessibility;
class SimObserver;
class SimWorkspace;
class SimScreens;
class SimWindowServer;
class SimDesktopServer;
class SimHost;

struct SimDisplay {
  std::optional<std::uint32_t> number;  // absent: the platform gives the screen no display number
  std::optional<std::string> uuid;      // absent: the platform has no UUID for the display
  std::string name;
  bool builtIn = false;
  Rect frame;        // global, top-left origin, y downward
  int desktops = 1;  // ordinary Desktops, made when `spaces` is empty
  // Explicit Desktop entries in the system's order (types other than 0 are not ordinary Desktops). Entries
  // without an id get one from the world.
  std::vector<ManagedSpace> spaces;
  // The Desktop shown now; the first ordinary one when absent.
  std::optional<SpaceID> current;
};

struct SimProcess {
  Pid pid = 0;  // 0: the world assigns one
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  ActivationPolicy policy = ActivationPolicy::regular;
  bool terminated = false;
  // A terminated process that the workspace still lists (flagged terminated), as it may for a moment.
  bool listedAfterTermination = false;

  // Accessibility: the first `unansweredRequests` attribute requests are not answered (cannotComplete);
  // with `hangs` each of them first blocks the caller until the element's messaging timeout.
  int unansweredRequests = 0;
  bool hangs = false;
  double requestSeconds = 0;                 // every answered request takes this long (a slow application)
  std::optional<AXError> windowsError;       // reading the application's "AXWindows" fails with this
  std::optional<AXError> observerError;      // creating an observer for the process fails with this
  std::optional<AXError> registrationError;  // adding a notification for the process fails with this

  // How it was started, as the workspace reads it back (processCommand); absent: it cannot be read.
  std::optional<LaunchCommand> command;
  bool otherUser = false;  // a process of another user: its command is not read

  std::uint64_t nextElement = 1;
};

struct SimWindow {
  Pid pid = 0;
  std::uint64_t element = 0;           // assigned by the world; also the element number that remote tokens name
  std::optional<WindowNumber> number;  // absent: the world assigns one; 0: the window has none
  std::string title;
  std::string role = "AXWindow";
  std::string subrole = "AXStandardWindow";
  Rect frame;  // where the window is (or, while it moves, where it is heading)
  bool minimized = false;
  bool fullScreen = false;
  // Maximized (either way): a move or resize makes it leave that state first, as the X11 back end does.
  bool maximized = false;
  std::int64_t layer = 0;
  // Desktop ids the window is on; empty when added: the current Desktop of the display under its centre.
  std::vector<SpaceID> spaces;
  std::optional<bool> inWindowsList;  // overrides whether the application's "AXWindows" lists it

  // Behaviour on writes.
  double settleSeconds = 0;                                   // moves take this long, changing steadily
  std::map<std::string, AXError, std::less<>> refusedWrites;  // attribute -> error answered
  std::optional<Rect> snapsBackTo;                            // the application puts it back after each write
  double snapBackSeconds = 0;                                 // ... this long after the write (0: at once)
  std::function<Rect(const Rect& current, const Rect& requested)> constrain;  // what a write really gives
  // The sizes the window declares it can take ("AXSizeHints"); a write of another size gives the allowed one,
  // after `constrain`, as a window manager that honours them would.
  std::optional<SizeHints> sizeHints;
  // What "AXSizeHints" answers while it is maximized or full screen, when that differs: an X11 window manager
  // draws such a window with other decorations, and its hints are counted with them.
  std::optional<SizeHints> sizeHintsWhileMaximized;
  // Behaviour on reads.
  std::map<std::string, AXError, std::less<>> readErrors;
  std::map<std::string, AttributeValue, std::less<>> readOverrides;

  // Motion state, kept by the world.
  Rect motionFrom;
  MonotonicTime motionEnd{};
  MonotonicTime motionStart{};
};

// Constrains writes so the window stays inside `area` at its current size (a window manager that keeps
// windows on screen): a position that would push it out is pulled back.
std::function<Rect(const Rect&, const Rect&)> keepInside(Rect area);

struct SimLaunchWindow {
  SimWindow window;
  double appearAfter = 0;                 // seconds after the process starts
  std::optional<std::string> laterTitle;  // a title set later ...
  double titleAfter = 0;                  // ... this many seconds after the window appeared
};

struct SimApp {
  std::string bundleID;
  std::string name;
  std::string location;                  // default: "/usr/share/applications/" + bundleID + ".desktop"
  bool hasDesktopEntry = true;           // false: no location (urlForApplication answers none)
  std::optional<LaunchCommand> command;  // the command its launched processes were started with
  bool programOnPath = false;            // a program named as its identifier is on the search path
  ActivationPolicy policy = ActivationPolicy::regular;
  double launchSeconds = 0.2;  // from the launch request to the running process
  std::vector<SimLaunchWindow> windows;
  int unansweredRequests = 0;
  bool hangs = false;
  std::optional<std::string> launchError;  // a launch request fails with this description
};

struct SimCall {
  double at = 0;    // virtual seconds since the world was made
  std::string api;  // "copyAttributeValue", "setAttributeValue", "openURL", "perform", ...
  Pid pid = 0;
  std::uint64_t element = 0;
  bool application = false;
  std::string name;    // attribute, notification, address or path
  std::string detail;  // the written value, or other detail
};

class SimWorld {
 public:
  SimWorld();
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  VirtualClock& clock() { return clock_; }
  ManualLoop& loop() { return loop_; }
  Services services();
  Accessibility& accessibility();
  WindowServer& windowServer();
  Workspace& workspace();
  Screens& screens();
  Host& host();
  CloudFiles& cloudFiles();
  MemorySettingsStore& settings() { return settings_; }

  // --- Displays and Desktops
  void setDisplays(std::vector<SimDisplay> displays);     // silently (the setup before a test)
  void changeDisplays(std::vector<SimDisplay> displays);  // and announce one screen-parameters change
  void postScreenParametersChanged();
  int failingScreenReads = 0;  // the next this many reads of the screens fail
  const std::vector<SimDisplay>& displays() const { return displays_; }
  // The ordinary Desktops of a display, in order (Desktop number n is element n-1).
  std::vector<SpaceID> desktopIDs(std::size_t displayIndex) const;
  void switchToDesktop(std::size_t displayIndex, int number);

  // --- Applications
  void installApp(SimApp app);
  const SimApp* installedApp(std::string_view bundleID) const;
  // Starts the installed application now: its process, the launch notification, its windows on schedule.
  // Each call starts another process, also while one runs. The process was started with `command`, else with
  // the application's.
  Pid launch(std::string_view bundleID, std::optional<LaunchCommand> command = std::nullopt);
  // A process running from the start (no notification).
  Pid addProcess(SimProcess process);
  // Ends the process: its windows go away and the termination notification is posted.
  void terminate(Pid pid, bool staysListed = false);
  SimProcess* process(Pid pid);
  // Drops terminated processes the workspace no longer lists: a long run's bookkeeping, so that the world
  // itself does not grow with every launch.
  void forgetTerminated();
  // The first running process with the identifier, if any.
  std::optional<Pid> pidOf(std::string_view bundleID) const;

  // --- Windows
  SimWindow& addWindow(Pid pid, SimWindow window);  // announces AXWindowCreated
  SimWindow* window(Pid pid, std::uint64_t element);
  SimWindow* windowByNumber(WindowNumber number);
  SimWindow* windowTitled(std::string_view title);
  std::vector<SimWindow*> windowsOf(Pid pid);
  void setTitle(SimWindow& window, std::string title);  // announces AXTitleChanged
  void closeWindow(SimWindow& window);
  void setFrame(SimWindow& window, Rect frame);  // at once, as the user would drag it
  Rect currentFrame(const SimWindow& window) const;
  bool isOnScreen(const SimWindow& window) const;
  Element elementOf(const SimWindow& window) const { return Element{window.pid, false, window.element, 0}; }

  // --- Scripting on the timeline (background events)
  void after(double seconds, std::function<void()> event) { clock_.after(seconds, std::move(event)); }

  // --- Accessibility
  bool trusted = true;
  // Whether the permission can be missing at all (false: the X11 case, always granted).
  bool trustCanBeMissing = true;
  bool getWindowAvailable = true;
  bool remoteTokenAvailable = true;
  int trustPromptsShown() const { return trustPromptsShown_; }
  // How long the window manager takes to carry out a write sent with setAttributeValueAsync (a busy or slow
  // one); its answer comes on the loop's next turn after that. A plain setAttributeValue takes effect at once.
  double windowManagerSeconds = 0;

  // --- Window server and Desktops
  bool windowListAvailable = true;
  std::function<void(std::vector<WindowInfo>&)> windowListHook;  // edits every answer of the window list
  bool desktopServerAvailable = true;
  int desktopServerLookups() const { return desktopServerLookups_; }
  std::optional<MoverUnavailable> moverUnavailable;
  // How long after `perform` a Desktop move takes effect; absent: never. 0: before `perform` returns.
  std::optional<double> moveTakesSeconds = 0.05;
  bool moveOperationFails = false;
  std::int64_t performAnswer = 0;

  // --- Workspace, host, files
  // Reads of the list of running applications so far (on X11 each is a round trip and a scan of /proc).
  int runningApplicationReads() const { return runningApplicationReads_; }
  std::function<bool(const std::string& addressOrPath)> openAnswer;  // default: every open succeeds
  // Why the opener refused what `openAnswer` refuses.
  std::string openRefusal = "No application is set to open it.";
  std::optional<std::string> hostName = std::string("Sim Host");
  std::string home = "/home/tester";
  std::optional<std::string> machineID;  // the machine identifier file's first line; none by default
  std::uint32_t userID = 1000;
  std::map<std::string, std::optional<DownloadStatus>> downloadStatuses;  // default: current

  // --- Observers alive now, per kind (a long run checks that they do not pile up)
  struct ObserverCounts {
    std::size_t accessibility = 0;  // Accessibility observers not yet released
    std::size_t registrations = 0;  // their notification registrations
    std::size_t launch = 0;
    std::size_t termination = 0;
    std::size_t screen = 0;
  };
  ObserverCounts observerCounts() const;

  // --- The call log
  const std::vector<SimCall>& calls() const { return calls_; }
  std::vector<SimCall> callsTo(std::string_view api) const;
  std::size_t countCalls(std::string_view api) const;
  // Every attribute write, accepted or refused.
  std::vector<SimCall> writes() const { return callsTo("setAttributeValue"); }
  void clearCalls() { calls_.clear(); }
  void record(SimCall call);

 private:
  friend class SimAccessibility;
  friend class SimObserver;
  friend class SimWorkspace;
  friend class SimScreens;
  friend class SimWindowServer;
  friend class SimDesktopServer;
  friend class SimHost;

  template <class F>
  struct Registry {
    std::map<std::uint64_t, F> callbacks;
    std::uint64_t next = 1;
  };
  template <class F>
  static Subscription subscribe(const std::shared_ptr<Registry<F>>& registry, F callback);
  template <class... A>
  void notify(const std::shared_ptr<Registry<std::function<void(A...)>>>& registry, std::type_identity_t<A>... args);

  struct ObserverState;
  AXError gate(const Element& element);
  bool isListed(const SimWindow& window) const;
  std::vector<SpaceID> currentSpaces() const;
  void assignSpaces(SimDisplay& display);
  void emitAX(Pid pid, const Element& registeredOn, std::string_view notification, const Element& subject);
  void applyFrame(SimWindow& window, const Rect& requested);
  RunningApplication snapshot(const SimProcess& process) const;

  VirtualClock clock_;
  ManualLoop loop_;
  MemorySettingsStore settings_;
  std::vector<SimDisplay> displays_;
  std::list<SimProcess> processes_;  // stable addresses, launch order
  std::list<SimWindow> windows_;     // stable addresses, creation order
  std::vector<SimApp> apps_;
  std::vector<SimCall> calls_;
  Pid nextPid_ = 1000;
  WindowNumber nextNumber_ = 100;
  SpaceID nextSpace_ = 1;
  int trustPromptsShown_ = 0;
  int desktopServerLookups_ = 0;
  int runningApplicationReads_ = 0;

  std::shared_ptr<Registry<std::function<void(const RunningApplication&)>>> launchObservers_;
  std::shared_ptr<Registry<std::function<void(const RunningApplication&)>>> terminationObservers_;
  std::shared_ptr<Registry<std::function<void()>>> screenObservers_;
  std::vector<std::weak_ptr<ObserverState>> axObservers_;

  std::unique_ptr<SimAccessibility> accessibility_;
  std::unique_ptr<SimWindowServer> windowServer_;
  std::unique_ptr<SimWorkspace> workspace_;
  std::unique_ptr<SimScreens> screens_;
  std::unique_ptr<SimHost> host_;
};

}  // namespace tarnhold::os
