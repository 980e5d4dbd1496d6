#pragma once
// The restore engine: owns the layouts file in memory and the copy last saved, and runs every restore,
// remembering, forgetting, import and group restore. Main thread only.

#include "tarnhold/app/app_watcher.h"
#include "tarnhold/app/ax_window_controller.h"
#include "tarnhold/app/running_app_index.h"
#include "tarnhold/app_layout.h"
#include "tarnhold/configuration_match.h"
#include "tarnhold/display_info.h"
#include "tarnhold/file_system.h"
#include "tarnhold/group_restore_summary.h"
#include "tarnhold/layout_file.h"
#include "tarnhold/layout_group.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/learned_launches.h"
#include "tarnhold/os/services.h"
#include "tarnhold/restore_session.h"
#include "tarnhold/scheduling.h"
#include "tarnhold/text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnhold::app {

class RestoreCoordinator {
 public:
  // The application's layout in the setup that matches the current displays, with that match's display
  // map (empty for an exact match).
  struct LayoutAndMap {
    AppLayout layout;
    DisplayMap displayMap;
  };

  // A group launch counts as such for this long (seconds).
  static constexpr double pendingLaunchTimeout = 60.0;
  // Automatic restores raise at most one Desktop notice per application in this time (seconds).
  static constexpr double desktopNoticeInterval = 60.0;
  // The launch readiness poll: a check at once, then up to this many more, this far apart.
  static constexpr int readinessAttempts = 40;
  static constexpr double readinessInterval = 0.25;
  // Handed to every restore session.
  static constexpr double sessionSettleSeconds = 0.3;

  // Loads the layouts file (never fails) and sets the watcher's window-event and termination callbacks.
  // `files` serves the checks on the files a group opens.
  RestoreCoordinator(std::shared_ptr<LayoutStore> store, std::shared_ptr<AXWindowController> controller,
                     std::shared_ptr<AppWatcher> watcher, std::shared_ptr<Scheduling> scheduler, std::string machineID,
                     const os::Services& services, FileSystem& files = realFileSystem());
  ~RestoreCoordinator();
  RestoreCoordinator(const RestoreCoordinator&) = delete;
  RestoreCoordinator& operator=(const RestoreCoordinator&) = delete;

  // --- State shared with the application state and the sync coordinator

  // The layouts file in memory.
  LayoutFile file;
  // The current displays, in the order the display monitor reports them.
  std::vector<DisplayInfo> displays;
  // The text for the user when the layouts file was damaged at start.
  std::optional<std::string> loadNotice;
  // Applications that never answered Accessibility during a launch readiness poll.
  std::set<std::string, text::Less> incompatibleBundleIDs;
  // The identifier persists stamp with; changed only by sync (changeMachineID), when it settles which one this
  // home goes by.
  std::string machineID;
  // Called after every successful save by persist().
  std::function<void()> onPersist;
  // Called with each Desktop notice, and with the files a group restore would not open.
  std::function<void(const std::string&)> onNotice;
  // Asked once, before anything starts, when a group restore would launch more than kOpensWithoutAsking
  // applications or open more than that many files and web addresses, with both numbers; false launches and
  // opens none of them. Absent: they are launched and opened.
  std::function<bool(const LayoutGroup& group, std::int64_t applications, std::int64_t filesAndAddresses)>
      confirmOpening;
  static constexpr std::int64_t kOpensWithoutAsking = 20;
  const std::shared_ptr<LayoutStore> store;
  const std::shared_ptr<AXWindowController> controller;
  const std::shared_ptr<AppWatcher> watcher;
  const std::shared_ptr<Scheduling> scheduler;
  // The layouts file as last saved (or as loaded): the base persist reconciles against.
  LayoutFile lastPersisted;
  // Saves of persist() that failed so far: a command compares it before and after its work, so a failed
  // save is not reported as success.
  std::uint64_t saveFailures = 0;

  // --- Persisting and lookups

  // Stamps ownership (and, with `recordDeletions`, tombstones) against lastPersisted, saves, and on success
  // moves lastPersisted forward and calls onPersist. A failed save is logged only. Never throws.
  void persist(bool recordDeletions);

  // A file merged from other machines, saved already by the caller: it becomes both `file` and
  // `lastPersisted`, so nothing it brought in is stamped or tombstoned by the next persist. Nothing is
  // announced.
  void installMerged(LayoutFile merged);

  std::optional<LayoutAndMap> layoutAndMap(const std::string& bundleID) const;
  // The running, not terminated application of each member, in the group's order.
  std::vector<os::RunningApplication> runningApps(const LayoutGroup& group) const;
  // The running applications as the workspace lists them now, to ask about many groups with one read.
  RunningAppIndex runningAppIndex() const;
  std::optional<LayoutGroup> groupWithID(const Uuid& id) const;

  // --- Restores

  // Called once every restore session a call started has finished, with the Desktop notices those sessions
  // raised, in the order the sessions were started (they do not go to onNotice then); always on a later turn of the
  // main loop, also when every session finished inside the call.
  using RestoresDone = std::function<void(std::vector<std::string> notices)>;

  // Starts a restore session for the application; false when the matched setup has no layout for it. A
  // session that does not watch finishes, with its notice, once its pass has placed every window it could:
  // the windows are placed one at a time, each when the window manager has answered for the one before, while
  // the main loop serves everything else.
  bool restore(const std::string& bundleID, bool watch, bool automatic);
  // A launched application: restored once it answers Accessibility, when the settings or a group launch
  // ask for it. The first readiness check runs inside this call. Another process of an application that runs
  // already only has its own windows placed, into the slots the other processes' windows leave free.
  void handleLaunch(const os::RunningApplication& app);
  void handleDisplayChange(std::vector<DisplayInfo> newDisplays);
  void restoreAllRunning(bool automatic, RestoresDone done = {});

  // --- Remembering, forgetting, auto-restore, import

  // Captures the application's windows under the current displays; answers how many were stored (0:
  // nothing stored, nothing saved).
  std::int64_t remember(const os::RunningApplication& app);
  bool hasExactLayout(const std::string& bundleID) const;
  // The windows of the application that its latest listing left out because they are full screen: they are
  // neither remembered nor placed.
  std::int64_t fullScreenWindows(const std::string& bundleID) const;
  // "1 window is full screen", "2 other windows are full screen".
  static std::string fullScreenText(std::int64_t count, bool others);
  // A running member remembered by a group: its name, the number of windows stored for it, and how many of
  // its windows were left out as full screen.
  struct RememberedMember {
    std::string name;
    std::int64_t windows = 0;
    std::int64_t fullScreen = 0;
    friend bool operator==(const RememberedMember&, const RememberedMember&) = default;
  };
  std::vector<RememberedMember> remember(const LayoutGroup& group);
  bool hasAnyExactLayout(const LayoutGroup& group) const;
  // Whether remembering now would replace a layout saved for exactly the current displays: one is saved, and
  // there are windows to store in its place (with none, remember keeps it).
  bool wouldReplaceLayout(const os::RunningApplication& app) const;
  bool wouldReplaceAnyLayout(const LayoutGroup& group) const;
  void forget(const std::string& bundleID);
  void setAutoRestore(bool autoRestore, const std::string& bundleID);
  // Replaces the whole layouts file with the document `bytes` (no deletions recorded); answers the backup
  // of the previous layouts: the file, or the layouts in memory when they differ from it after a failed
  // save. The store's errors are thrown unchanged and leave everything as it was.
  std::optional<std::string> importReplacing(const std::string& bytes);

  // --- Starting applications

  // How a missing application is started: its desktop entry, else the command learned when it last ran here.
  struct LaunchTarget {
    std::optional<std::string> location;   // the desktop entry
    std::optional<LaunchCommand> command;  // set when there is no entry
  };
  // Why a missing application is not started.
  struct NotStartable {
    enum class Reason {
      notInstalled,  // no entry, nothing learned that still runs, and no program of its name installed
      notLearned,    // a program of its name is installed, but how to start it is learned only from its process
      refused,       // the learned command could run what someone else put there (LearnedLaunches::whyUntrusted)
    };
    Reason reason = Reason::notInstalled;
    LearnedLaunches::Untrusted refusal;  // refused: the item and what is wrong with it
  };
  // How the application is started, or why it is not. The reason of one that is not started is logged once per
  // application and reason.
  std::variant<LaunchTarget, NotStartable> launchTarget(const std::string& bundleID);
  // Learns how to start a running regular application that has no desktop entry, from its process (on this
  // computer, of this user), into the learned launch file beside the layouts file.
  void learnLaunch(const os::RunningApplication& app);

  // --- Group restore

  // Restores the running members, launches the missing ones when the group asks for it, then opens the
  // group's files and web addresses. A file refused because opening it could run a program counts as neither
  // opened nor missing: a notice names it. Returns without waiting for launched applications, or for the
  // placements of the running members: `done` hears of those.
  GroupRestoreSummary restore(const LayoutGroup& group, RestoresDone done = {});
  // Why the group restore would not open this file or file address, which is there: what makes it a program.
  // None for what it opens, what is missing and a web address.
  std::optional<std::string> whyNotOpened(const GroupResource& resource);
  // This home goes by `id` from now on: later saves stamp with it, and what was learned of how to start
  // applications here stays learned.
  void changeMachineID(std::string id);

  // --- For inspection
  bool hasSession(const std::string& bundleID) const { return sessions_.count(bundleID) > 0; }
  bool restoring() const { return !sessions_.empty(); }
  bool hasPendingGroupLaunch(const std::string& bundleID) const { return pendingGroupLaunches_.count(bundleID) > 0; }

 private:
  // The windows of the application that remember(app:) would store now.
  std::vector<WindowSlot> windowsToRemember(const std::string& bundleID) const;
  struct Life {
    RestoreCoordinator* coordinator;
  };
  struct SpacePair {
    std::int64_t saved = 0;
    std::int64_t current = 0;
  };
  struct MissingDesktop {
    std::int64_t slotIndex = 0;
    std::int64_t desktop = 0;
    std::string displayUUID;
    std::int64_t available = 0;
  };
  template <class V>
  using ByBundleID = std::map<std::string, V, text::Less>;
  // The sessions of one call that wants to hear when they are all done.
  struct Batch {
    int running = 0;
    int started = 0;
    bool callOver = false;               // the call that starts them returned: no more join
    std::map<int, std::string> notices;  // by the order their sessions were started
    RestoresDone done;
  };
  // Starts the sessions of `batch`, counting them, through `start`; then calls its `done` once they finish.
  void runBatch(RestoresDone done, const std::function<void(const std::shared_ptr<Batch>&)>& start);
  void sessionOfBatchEnded(const std::shared_ptr<Batch>& batch);
  bool restore(const std::string& bundleID, bool watch, bool automatic, std::shared_ptr<Batch> batch);
  void restoreMembers(const LayoutGroup& group, const std::shared_ptr<Batch>& batch, GroupRestoreSummary& summary);
  // One running restore of an application.
  struct SessionEntry {
    std::shared_ptr<RestoreSession> session;
    bool watching = false;
    // The processes whose windows it places: every process of the application when null; otherwise these
    // alone (processes launched while others of the application ran, whose windows it leaves where they are).
    std::shared_ptr<std::set<os::Pid>> scope;
    // The processes watched for its window events.
    std::set<os::Pid> observed;
    // The call it belongs to, when that call wants to hear when it is done, and its place among the call's.
    std::shared_ptr<Batch> batch;
    int batchIndex = 0;
  };

  bool savePersisting(bool recordDeletions);
  std::optional<os::Pid> pidFor(const std::string& bundleID) const;
  void startSession(const std::string& bundleID, const LayoutAndMap& found, bool watch, bool automatic,
                    std::shared_ptr<std::set<os::Pid>> scope, SlotIndexSet takenSlots,
                    std::shared_ptr<Batch> batch = nullptr);
  void restoreLaunched(const std::string& bundleID, os::Pid pid);
  void handleEvent(const std::string& bundleID, const std::string& savedAppName, bool automatic,
                   const RestoreSession::Event& event);
  void noticeDesktopIssuesIfNeeded(const std::string& bundleID, const std::string& savedAppName, bool automatic,
                                   std::int64_t fullScreen, Batch* batch, int batchIndex);
  std::string appDisplayName(const std::string& bundleID, const std::string& savedName) const;
  // Tells the user why a group did not start an application that is there.
  void noticeNotStarted(const std::string& bundleID, const NotStartable& notStartable);
  void waitUntilResponsive(os::Pid pid, int attemptsLeft, std::function<void(bool)> completion);
  void handleWindowsChanged(os::Pid pid);
  void handleWindowEvents();
  void handleTerminate(const std::string& bundleID, os::Pid pid);
  // What opening one of a group's files or web addresses would do, after every check.
  struct ResourcePlan {
    enum class Kind { openFile, openURL, program, notOpenable };
    Kind kind = Kind::notOpenable;
    std::string target;       // the resolved path or the address to open
    std::string contentType;  // for a file: the type it was checked as, which chooses its application
    std::string why;          // for a program: what makes it one
  };
  ResourcePlan planResource(const GroupResource& resource);
  std::vector<ResourcePlan> planResources(const LayoutGroup& group);
  // For each member of the group, whether the restore would launch it now.
  std::vector<bool> plannedLaunches(const LayoutGroup& group);
  // Asks before launching or opening more than kOpensWithoutAsking; false when the user declined.
  bool confirmLaunchesAndOpens(const LayoutGroup& group, const std::vector<bool>& launching,
                               const std::vector<ResourcePlan>& plans);
  // Opens what `plans` counted as openable (none when `declined`), each checked again first.
  void openResources(const LayoutGroup& group, std::vector<ResourcePlan>& plans, bool declined,
                     GroupRestoreSummary& summary);

  os::Workspace& workspace_;
  os::Clock& clock_;
  os::MainQueue& mainQueue_;
  FileSystem& files_;
  const std::shared_ptr<Life> life_;

  ByBundleID<SessionEntry> sessions_;
  ByBundleID<std::map<std::string, SpacePair>> otherSpaceEvents_;
  ByBundleID<std::map<std::string, MissingDesktop>> desktopMissingEvents_;
  ByBundleID<os::MonotonicTime> lastOtherSpaceNotice_;
  ByBundleID<os::MonotonicTime> pendingGroupLaunches_;
  // Processes that sent window events this turn of the main loop, handled together once it is over.
  std::set<os::Pid> windowEventPids_;
  bool windowEventsPosted_ = false;
  LearnedLaunches learnedLaunches_;
  // Why learned commands were not started, each told once: the editor asks at every refresh.
  std::set<std::string> notStartableTold_;
};

}  // namespace tarnhold::app
