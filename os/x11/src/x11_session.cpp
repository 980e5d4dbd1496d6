#include "tarnhold/os/x11/x11_session.h"

#include "process_info.h"
#include "restore_wait.h"
#include "tarnhold/os/log.h"
#include "window_manager_patience.h"
#include "x11_parts.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace tarnhold::os {

namespace {

bool appKind(WindowKind kind) {
  return kind == WindowKind::normal || kind == WindowKind::dialog || kind == WindowKind::floating;
}

// Host names compare equal when one is the other's first label (a short name against a full one).
bool sameHost(const std::string& a, const std::string& b) {
  if (a == b) return true;
  auto prefixOf = [](const std::string& s, const std::string& full) {
    return full.size() > s.size() && full.compare(0, s.size(), s) == 0 && full[s.size()] == '.';
  };
  return prefixOf(a, b) || prefixOf(b, a);
}

// The pauses between two readings while a move or resize waits for the window manager: the first, and the longest.
constexpr double kFirstWritePause = 0.00025;
constexpr double kLongestWritePause = 0.005;
// The processor time (clock ticks, usually 10 ms each) the window manager's process has to use within a quiet spell
// of a wait to count as working: a little more than an idle one uses for its timers.
constexpr std::uint64_t kWorkingTicks = 2;

xcb_get_property_cookie_t getProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                      std::uint32_t words) {
  return xcb_get_property(c, 0, w, property, type, 0, words);
}

// A list rewritten again and again, or longer than a pass (kListedWindowsPerPass), is worked on a pass at a time,
// with a pause after each of twice the time the pass took (within these bounds): the rest of the program and the
// other programs go first.
constexpr std::chrono::milliseconds kListPassPause{50};
constexpr std::chrono::milliseconds kListPassLongestPause{1000};
// Ids found to name no window are kept, so that a list that names them again costs nothing; beyond this many,
// those no longer listed are forgotten.
constexpr std::size_t kGoneWindowsKept = 1 << 18;

bool sortedHas(const std::vector<xcb_window_t>& sorted, xcb_window_t w) {
  return std::binary_search(sorted.begin(), sorted.end(), w);
}

}  // namespace

// --- Opening

X11Session::Opened X11Session::open(MainQueue& mainQueue, const char* displayName) {
  Opened out;
  X11Connection::Opened connection = X11Connection::open(displayName);
  if (!connection.connection) {
    out.error = connection.error;
    return out;
  }
  auto impl = std::make_shared<Impl>(std::move(connection.connection), mainQueue);
  impl->start();
  out.session.reset(new X11Session(std::move(impl)));
  return out;
}

std::string X11Session::check(const char* displayName) {
  X11Connection::Opened connection = X11Connection::open(displayName);
  return connection.connection ? std::string() : connection.error;
}

X11Session::X11Session(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Session::~X11Session() = default;

Accessibility& X11Session::accessibility() {
  return impl_->accessibility;
}
WindowServer& X11Session::windowServer() {
  return impl_->windowServer;
}
Workspace& X11Session::workspace() {
  return impl_->workspace;
}
Screens& X11Session::screens() {
  return impl_->screens;
}

X11Session::Traffic X11Session::traffic() const {
  return impl_->traffic();
}

X11Session::Impl::Impl(std::unique_ptr<X11Connection> connection, MainQueue& mainQueue)
    : connection_(std::move(connection)), queue_(mainQueue), ownPid_(static_cast<Pid>(::getpid())) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0) hostName_ = name;
}

X11Session::Impl::~Impl() {
  connectionWatch_.reset();
  exitPoll_.reset();
  for (Process& p : processes_) {
    p.exitWatch.reset();
    if (p.exitDescriptor >= 0) ::close(p.exitDescriptor);
  }
  for (auto& weak : observers_) {
    if (auto s = weak.lock()) s->alive = false;
  }
}

void X11Session::Impl::start() {
  xcb_connection_t* c = x().xcb();
  // Property changes: the client list. Structure changes: the root's size, and RandR monitors set by tools,
  // which the server announces only this way. Substructure changes: new top-level windows, whose ids may be those
  // of windows that are gone.
  const std::uint32_t rootMask =
      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, x().root(), XCB_CW_EVENT_MASK, &rootMask);
  if (x().randrFirstEvent()) {
    xcb_randr_select_input(
        c, x().root(),
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  xcb_flush(c);

  std::weak_ptr<Impl> weak = weak_from_this();
  x().onEventsQueued = [weak] {
    if (auto s = weak.lock()) s->scheduleDrain();
  };

  // What runs now was not launched while we watched: it is known without a launch notification.
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  if (auto list = clientList(false, deadline)) {
    knownClients_ = *list;
    std::sort(knownClients_.begin(), knownClients_.end());
    knownClients_.erase(std::unique(knownClients_.begin(), knownClients_.end()), knownClients_.end());
    lastList_ = *list;
    ensureRecords(*list, deadline);
    for (xcb_window_t w : *list) {
      const ClientRecord* r = record(w);
      if (r != nullptr && r->pid && alive(*r->pid)) noteProcess(*r->pid, *r).announced = true;
    }
  }
  readMonitors(deadline);

  connectionWatch_ = queue_.watchReadable(x().fileDescriptor(), [weak] {
    if (auto s = weak.lock()) s->drain();
  });
  if (!windowManagerSupports({x().ewmh()._NET_CLIENT_LIST}, deadline)) {
    Log::restore().info("no EWMH window manager is running yet; windows show up once one runs");
  }
  if (const char* type = std::getenv("XDG_SESSION_TYPE"); type != nullptr && std::strcmp(type, "wayland") == 0) {
    Log::restore().info("Wayland session: only X11 (Xwayland) windows can be remembered and restored");
  }
  // A window's process is the server's word for it alone: without it, no window has an application.
  if (!x().hasRes()) {
    Log::restore().info(
        "the X server has no X Resource extension (1.2 or later): no window's process is known, so no "
        "window can be remembered or restored");
  }
}

// --- Events

void X11Session::Impl::scheduleDrain() {
  if (drainPosted_) return;
  drainPosted_ = true;
  std::weak_ptr<Impl> weak = weak_from_this();
  queue_.post([weak] {
    if (auto s = weak.lock()) s->drain();
  });
}

void X11Session::Impl::catchUp() {
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  if (!x().sync(deadline)) return;
  drain();
  // Every window listed so far is looked at now, not on a later pass, however many there are.
  if (listStale_) readClientList();
  if (!unexamined_.empty()) examineListed(unexamined_.size(), deadline);
}

void X11Session::Impl::drain() {
  drainPosted_ = false;
  const std::optional<std::uint8_t> randr = x().randrFirstEvent();
  bool listRead = false;
  // Handling events reads from the server, which may queue further events: a few rounds take them too.
  for (int round = 0; round < 16; ++round) {
    bool any = false;
    bool clients = false;
    bool displays = false;
    std::set<xcb_window_t> titles;
    std::set<xcb_window_t> waited;  // windows with waits on them that the window manager changed
    // Each new window with the sequence number of the last request of ours the server had handled when it made it.
    std::map<xcb_window_t, std::uint32_t> created;
    while (xcb_generic_event_t* e = x().nextEvent()) {
      any = true;
      const std::uint8_t type = e->response_type & 0x7F;
      if (type == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == x().root()) {
          if (p->atom == x().ewmh()._NET_CLIENT_LIST) clients = true;
        } else if (p->atom == x().ewmh()._NET_WM_NAME || p->atom == XCB_ATOM_WM_NAME) {
          ++titleChangesRead_;
          titles.insert(p->window);
        } else if (waitedOn(p->window)) {
          waited.insert(p->window);
        }
      } else if (type == XCB_CREATE_NOTIFY) {
        created[reinterpret_cast<const xcb_create_notify_event_t*>(e)->window] = e->full_sequence;
      } else if (type == XCB_REPARENT_NOTIFY) {
        // A window made inside another one and moved onto the root is new there too.
        const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        if (r->parent == x().root() && knownGone(r->window)) created[r->window] = e->full_sequence;
      } else if (type == XCB_CONFIGURE_NOTIFY) {
        // Also the window manager's word that it moved a client (a synthetic event, when only its frame moved).
        const xcb_window_t configured = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window;
        displays = displays || configured == x().root();
        if (waitedOn(configured)) waited.insert(configured);
      } else if (randr && (type == *randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == *randr + XCB_RANDR_NOTIFY)) {
        displays = true;
      }
      std::free(e);
    }
    if (!any) break;
    // The server hands out the ids of destroyed windows again. A new window under the id of a client that a
    // window manager has not taken off its list yet would otherwise pass for that client: nothing known about
    // the id stays, and the list is read again so that the new window counts as added.
    for (const auto& [w, madeAfter] : created) {
      // A record read after the window was made (its event is handled late) already describes it.
      if (const ClientRecord* r = record(w); r != nullptr && static_cast<std::int32_t>(r->readAt - madeAfter) > 0) {
        continue;
      }
      const bool known = (sortedHas(knownClients_, w) || sortedHas(goneWindows_, w)) && madeAgain_.insert(w).second;
      if (known + records_.erase(w) + watchedWindows_.erase(w) > 0) clients = true;
    }
    // Rewrites of the list are read once a pass, however many came: at once after a quiet time, else once the
    // pause after the last pass is over.
    if (clients) listStale_ = true;
    if (listStale_ && !listRead && !listWorkPosted_ && nextListPass() <= std::chrono::steady_clock::now()) {
      listRead = true;
      listWork();
    }
    if (!titles.empty()) titlesChanged(titles);
    if (!waited.empty()) windowEvents(waited);
    if (displays) notify(screenObservers);
  }
  if (listStale_) scheduleListWork();
  if (x().broken() && !reportedBroken_) {
    reportedBroken_ = true;
    // A closed socket stays readable: stop watching it.
    connectionWatch_.reset();
    Log::restore().error("the connection to the X11 display was lost; windows can no longer be read or moved");
  }
}

void X11Session::Impl::scheduleListWork() {
  if (listWorkPosted_) return;
  listWorkPosted_ = true;
  std::weak_ptr<Impl> weak = weak_from_this();
  const std::chrono::duration<double> wait = nextListPass() - std::chrono::steady_clock::now();
  queue_.postAfter(std::max(0.0, wait.count()), [weak] {
    if (auto s = weak.lock()) {
      s->listWorkPosted_ = false;
      s->listWork();
    }
  });
}

std::chrono::steady_clock::time_point X11Session::Impl::nextListPass() const {
  return lastListPass_ +
         std::clamp<std::chrono::steady_clock::duration>(2 * lastListPassTook_, kListPassPause, kListPassLongestPause);
}

void X11Session::Impl::listWork() {
  const auto start = std::chrono::steady_clock::now();
  if (listStale_) readClientList();
  examineListed(kListedWindowsPerPass, deadlineIn(kServerTimeoutSeconds));
  lastListPass_ = std::chrono::steady_clock::now();
  lastListPassTook_ = lastListPass_ - start;
  if (listStale_ || !unexamined_.empty()) scheduleListWork();
}

void X11Session::Impl::readClientList() {
  listStale_ = false;
  forgetMadeAgain();
  const auto list = clientList(false, deadlineIn(kServerTimeoutSeconds));
  if (!list || *list == lastList_) return;
  lastList_ = *list;
  std::vector<xcb_window_t> now = *list;
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());

  std::vector<xcb_window_t> left;
  std::vector<xcb_window_t> added;
  std::set_difference(knownClients_.begin(), knownClients_.end(), now.begin(), now.end(), std::back_inserter(left));
  std::set_difference(now.begin(), now.end(), knownClients_.begin(), knownClients_.end(), std::back_inserter(added));
  std::set<Pid> losing;
  for (xcb_window_t w : left) {
    if (const ClientRecord* r = record(w); r != nullptr && r->pid) losing.insert(*r->pid);
  }
  // The windows not listed before wait to be looked at after those listed earlier.
  if (!left.empty()) std::erase_if(unexamined_, [&](xcb_window_t w) { return sortedHas(left, w); });
  unexamined_.insert(unexamined_.end(), added.begin(), added.end());
  knownClients_ = std::move(now);

  keepRecordsOf(knownClients_);
  std::erase_if(watchedWindows_, [&](xcb_window_t w) { return !sortedHas(knownClients_, w); });
  if (goneWindows_.size() > kGoneWindowsKept) {
    std::vector<xcb_window_t> listed;
    std::set_intersection(goneWindows_.begin(), goneWindows_.end(), knownClients_.begin(), knownClients_.end(),
                          std::back_inserter(listed));
    goneWindows_ = std::move(listed);
  }
  for (Pid pid : losing) {
    const bool hasWindows =
        std::any_of(records_.begin(), records_.end(), [&](const auto& entry) { return entry.second.pid == pid; });
    if (!hasWindows && !alive(pid)) processEnded(pid);
  }
}

void X11Session::Impl::examineListed(std::size_t most, Deadline deadline) {
  if (unexamined_.empty()) return;
  std::vector<xcb_window_t> windows;
  std::size_t unknown = 0;
  while (!unexamined_.empty() && unknown < most) {
    const xcb_window_t w = unexamined_.front();
    unexamined_.pop_front();
    if (record(w) == nullptr && !knownGone(w)) ++unknown;
    windows.push_back(w);
  }
  ensureRecords(windows, deadline);

  for (xcb_window_t w : windows) {
    const ClientRecord* r = record(w);
    if (r == nullptr || !r->pid || !alive(*r->pid)) continue;
    const Pid pid = *r->pid;
    Process& p = noteProcess(pid, *r);
    if (!p.announced) {
      p.announced = true;
      notify(launchObservers, snapshot(p, false));
    }
    for (auto it = observers_.begin(); it != observers_.end();) {
      auto state = it->lock();
      if (!state || !state->alive) {
        it = observers_.erase(it);
        continue;
      }
      ++it;
      if (state->pid != pid) continue;
      if (state->registrations.count({0, std::string(ax::kTitleChangedNotification)}) != 0) watchProperties(w);
      if (state->registrations.count({0, std::string(ax::kWindowCreatedNotification)}) != 0) {
        deliver(state, w, std::string(ax::kWindowCreatedNotification));
      }
    }
  }
}

void X11Session::Impl::titlesChanged(const std::set<xcb_window_t>& windows) {
  const std::string name(ax::kTitleChangedNotification);
  for (auto& weak : observers_) {
    auto state = weak.lock();
    if (!state || !state->alive) continue;
    const bool posted = !state->titlesChanged.empty();
    for (xcb_window_t w : windows) {
      const ClientRecord* r = record(w);
      if (state->registrations.count({w, name}) != 0 ||
          (r != nullptr && r->pid == state->pid && state->registrations.count({0, name}) != 0)) {
        state->titlesChanged.insert(w);
      }
    }
    if (!posted && !state->titlesChanged.empty()) deliverTitles(state);
  }
}

void X11Session::Impl::deliverTitles(const std::shared_ptr<X11ObserverState>& state) {
  std::weak_ptr<X11ObserverState> weak = state;
  queue_.post([weak] {
    auto s = weak.lock();
    if (!s) return;
    const std::set<xcb_window_t> windows = std::exchange(s->titlesChanged, {});
    const std::string name(ax::kTitleChangedNotification);
    for (xcb_window_t w : windows) {
      if (!s->alive || !s->onMainLoop) return;
      // Still registered, on the window itself or on its application.
      if (s->registrations.count({w, name}) == 0 && s->registrations.count({0, name}) == 0) continue;
      auto callback = s->callback;
      callback(Element{s->pid, false, w, 0}, name);
    }
  });
}

void X11Session::Impl::deliver(const std::shared_ptr<X11ObserverState>& state, xcb_window_t window,
                               const std::string& notification) {
  std::weak_ptr<X11ObserverState> weak = state;
  queue_.post([weak, window, notification] {
    auto s = weak.lock();
    if (!s || !s->alive || !s->onMainLoop) return;
    // Still registered, on the window itself or on its application.
    if (s->registrations.count({window, notification}) == 0 && s->registrations.count({0, notification}) == 0) return;
    auto callback = s->callback;
    callback(Element{s->pid, false, window, 0}, notification);
  });
}

std::shared_ptr<X11ObserverState> X11Session::Impl::addObserver(Pid pid, ObserverCallback callback) {
  auto state = std::make_shared<X11ObserverState>();
  state->pid = pid;
  state->callback = std::move(callback);
  observers_.push_back(state);
  return state;
}

void X11Session::Impl::watchProperties(xcb_window_t window) {
  if (!watchedWindows_.insert(window).second) return;
  // Our own event mask on the window; other clients' masks are their own.
  updateEventMask(window);
}

void X11Session::Impl::observerEnded() {
  const std::string name(ax::kTitleChangedNotification);
  std::erase_if(observers_, [](const std::weak_ptr<X11ObserverState>& weak) {
    const auto state = weak.lock();
    return !state || !state->alive;
  });
  std::vector<xcb_window_t> unwanted;
  for (xcb_window_t w : watchedWindows_) {
    const ClientRecord* r = record(w);
    const bool wanted = std::any_of(observers_.begin(), observers_.end(), [&](const auto& weak) {
      const auto state = weak.lock();
      return state->registrations.count({w, name}) != 0 ||
             (r != nullptr && r->pid == state->pid && state->registrations.count({0, name}) != 0);
    });
    if (!wanted) unwanted.push_back(w);
  }
  for (xcb_window_t w : unwanted) {
    watchedWindows_.erase(w);
    updateEventMask(w);
  }
}

// --- Client windows

std::optional<std::vector<xcb_window_t>> X11Session::Impl::clientList(bool frontToBack, Deadline deadline) {
  ++clientListReads_;
  xcb_connection_t* c = x().xcb();
  // The client list says which windows are managed (and, with its change events, when they appear); the stacking
  // list, which a window manager may update at another moment, only gives the order.
  const auto listCookie = getProperty(c, x().root(), x().ewmh()._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 65536);
  std::optional<xcb_get_property_cookie_t> stackingCookie;
  if (frontToBack) {
    stackingCookie = getProperty(c, x().root(), x().ewmh()._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 65536);
  }
  auto listReply = x().await<xcb_get_property_reply_t>(listCookie, deadline);
  XReply<xcb_get_property_reply_t> stackingReply;
  if (stackingCookie) stackingReply = x().await<xcb_get_property_reply_t>(*stackingCookie, deadline);
  if (!listReply) return std::nullopt;
  std::vector<xcb_window_t> list = propertyCardinals(listReply.get());
  if (!frontToBack) return list;
  const std::set<xcb_window_t> managed(list.begin(), list.end());
  std::vector<xcb_window_t> ordered;
  std::set<xcb_window_t> placed;
  // The stacking list runs bottom to top.
  const std::vector<xcb_window_t> stacking = propertyCardinals(stackingReply.get());
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    if (managed.count(*it) != 0 && placed.insert(*it).second) ordered.push_back(*it);
  }
  for (xcb_window_t w : list) {
    if (placed.insert(w).second) ordered.push_back(w);
  }
  return ordered;
}

const ClientRecord* X11Session::Impl::record(xcb_window_t window) const {
  auto it = records_.find(window);
  return it == records_.end() ? nullptr : &it->second;
}

const ClientRecord* X11Session::Impl::readRecord(xcb_window_t window, Deadline deadline) {
  if (const ClientRecord* r = record(window)) return r;
  ensureRecords({window}, deadline);
  return record(window);
}

void X11Session::Impl::keepRecordsOf(const std::vector<xcb_window_t>& sorted) {
  std::erase_if(records_, [&](const auto& entry) { return !sortedHas(sorted, entry.first); });
}

bool X11Session::Impl::knownGone(xcb_window_t window) const {
  return sortedHas(goneWindows_, window) && madeAgain_.count(window) == 0;
}

void X11Session::Impl::forgetMadeAgain() {
  if (madeAgain_.empty()) return;
  auto made = [this](xcb_window_t w) { return madeAgain_.count(w) != 0; };
  // Windows made under listed ids count as added when the list is read next, also if it has not changed.
  if (std::erase_if(knownClients_, made) > 0) {
    std::erase_if(unexamined_, made);
    lastList_.clear();
  }
  std::erase_if(goneWindows_, made);
  madeAgain_.clear();
}

std::vector<xcb_window_t> X11Session::Impl::present(const std::vector<xcb_window_t>& windows, Deadline deadline) {
  // A record takes several requests. An id that names no window (another client may list any) costs one look,
  // and none again until a window is made under it.
  std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> asks;
  for (xcb_window_t w : windows) {
    if (records_.count(w) == 0 && !knownGone(w)) asks.emplace_back(w, xcb_get_window_attributes(x().xcb(), w));
  }
  std::vector<xcb_window_t> out;
  std::vector<xcb_window_t> gone;
  for (const auto& [w, ask] : asks) {
    X11Status status;
    if (x().await<xcb_get_window_attributes_reply_t>(ask, deadline, &status)) {
      out.push_back(w);
    } else if (status.windowGone()) {
      gone.push_back(w);
    }
  }
  if (!gone.empty()) {
    // Ids found gone again after a window was made under them are gone once more.
    forgetMadeAgain();
    std::sort(gone.begin(), gone.end());
    const auto middle = static_cast<std::ptrdiff_t>(goneWindows_.size());
    goneWindows_.insert(goneWindows_.end(), gone.begin(), gone.end());
    std::inplace_merge(goneWindows_.begin(), goneWindows_.begin() + middle, goneWindows_.end());
    goneWindows_.erase(std::unique(goneWindows_.begin(), goneWindows_.end()), goneWindows_.end());
  }
  return out;
}

void X11Session::Impl::ensureRecords(const std::vector<xcb_window_t>& windows, Deadline deadline) {
  xcb_connection_t* c = x().xcb();
  xcb_ewmh_connection_t& e = x().ewmh();
  struct Pending {
    xcb_window_t window;
    xcb_get_property_cookie_t pid, wmClass, gtkID, type, transient, machine;
    // The server's record of the process whose connection made the window, asked with the rest: the window's
    // own _NET_WM_PID is only its claim.
    std::optional<xcb_res_query_client_ids_cookie_t> client;
  };
  std::vector<Pending> pending;
  for (xcb_window_t w : present(windows, deadline)) {
    if (records_.count(w) != 0) continue;
    pending.push_back(Pending{w, getProperty(c, w, e._NET_WM_PID, XCB_ATOM_CARDINAL, 1),
                              getProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
                              getProperty(c, w, x().atoms().gtkApplicationId, XCB_GET_PROPERTY_TYPE_ANY, 256),
                              getProperty(c, w, e._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32),
                              getProperty(c, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1),
                              getProperty(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 64),
                              std::nullopt});
    if (x().hasRes()) {
      xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      pending.back().client = xcb_res_query_client_ids(c, 1, &spec);
    }
  }
  std::vector<std::pair<xcb_window_t, ClientRecord>> read;
  for (const Pending& p : pending) {
    X11Status status;
    auto pid = x().await<xcb_get_property_reply_t>(p.pid, deadline, &status);
    auto wmClass = x().await<xcb_get_property_reply_t>(p.wmClass, deadline);
    auto gtkID = x().await<xcb_get_property_reply_t>(p.gtkID, deadline);
    auto type = x().await<xcb_get_property_reply_t>(p.type, deadline);
    auto transient = x().await<xcb_get_property_reply_t>(p.transient, deadline);
    auto machine = x().await<xcb_get_property_reply_t>(p.machine, deadline);
    XReply<xcb_res_query_client_ids_reply_t> client;
    if (p.client) client = x().await<xcb_res_query_client_ids_reply_t>(*p.client, deadline);
    if (!pid) continue;  // gone, or the server did not answer
    ClientRecord r;
    r.readAt = p.pid.sequence;
    // The window's process is the one the server knows made its connection. What the window says of itself
    // may only disagree: then the connection comes through another program or the window lies, and the
    // process stays a name for its windows alone.
    if (client) {
      for (auto it = xcb_res_query_client_ids_ids_iterator(client.get()); it.rem > 0;
           xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        const std::uint32_t v = *xcb_res_client_id_value_value(it.data);
        if (v > 0 && v <= static_cast<std::uint32_t>(INT_MAX)) r.pid = static_cast<Pid>(v);
      }
    }
    const std::optional<std::string> host = propertyBytes(machine.get());
    const bool local = !host || hostName_.empty() || sameHost(std::string(host->c_str()), hostName_);
    const std::optional<std::uint32_t> claimed = propertyCardinal(pid.get());
    r.ownerConfirmed = r.pid && local && (!claimed || *claimed == static_cast<std::uint32_t>(*r.pid));
    if (auto cls = windowClassOf(propertyValue(wmClass.get()))) {
      r.instance = std::move(cls->instance);
      r.windowClass = std::move(cls->windowClass);
    }
    if (std::optional<std::string> gtk = propertyBytes(gtkID.get())) r.applicationID = gtk->c_str();
    // The window's type: the first one named that we know; untyped windows are normal, or dialogs when transient.
    bool typed = false;
    for (std::uint32_t atom : propertyCardinals(type.get())) {
      typed = true;
      if (atom == e._NET_WM_WINDOW_TYPE_NORMAL) {
        r.kind = WindowKind::normal;
      } else if (atom == e._NET_WM_WINDOW_TYPE_DIALOG) {
        r.kind = WindowKind::dialog;
      } else if (atom == e._NET_WM_WINDOW_TYPE_UTILITY || atom == e._NET_WM_WINDOW_TYPE_TOOLBAR ||
                 atom == e._NET_WM_WINDOW_TYPE_SPLASH) {
        r.kind = WindowKind::floating;
      } else if (atom == e._NET_WM_WINDOW_TYPE_DOCK) {
        r.kind = WindowKind::dock;
      } else if (atom == e._NET_WM_WINDOW_TYPE_DESKTOP) {
        r.kind = WindowKind::desktop;
      } else if (atom == e._NET_WM_WINDOW_TYPE_MENU || atom == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
                 atom == e._NET_WM_WINDOW_TYPE_POPUP_MENU || atom == e._NET_WM_WINDOW_TYPE_TOOLTIP ||
                 atom == e._NET_WM_WINDOW_TYPE_NOTIFICATION || atom == e._NET_WM_WINDOW_TYPE_COMBO ||
                 atom == e._NET_WM_WINDOW_TYPE_DND) {
        r.kind = WindowKind::menu;
      } else {
        typed = false;
        continue;
      }
      break;
    }
    if (!typed) r.kind = propertyCardinal(transient.get()).value_or(0) != 0 ? WindowKind::dialog : WindowKind::normal;

    read.emplace_back(p.window, std::move(r));
  }
  for (auto& [w, r] : read) {
    identify(r);
    if (!r.name && r.pid && r.ownerConfirmed) r.name = processCommandName(*r.pid);
    records_[w] = std::move(r);
  }
}

void X11Session::Impl::identify(ClientRecord& r) {
  // A process that is not confirmed names nothing: the window is known by its class alone.
  std::optional<DesktopEntries::Command> command;
  if (r.pid && r.ownerConfirmed) {
    if (std::optional<std::string> executable = processExecutable(*r.pid)) {
      command =
          DesktopEntries::Command{*executable, processArguments(*r.pid), processWorkingFolder(*r.pid).value_or("")};
    }
  }
  DesktopEntries::Identity identity =
      entries_.identify(DesktopEntries::WindowHints{r.applicationID, r.instance, r.windowClass}, command);
  r.bundleID = std::move(identity.id);
  r.name = std::move(identity.name);
}

X11Session::Impl::GeometryAsk X11Session::Impl::askGeometry(xcb_window_t window) {
  xcb_connection_t* c = x().xcb();
  return GeometryAsk{xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                     xcb_translate_coordinates(c, window, x().root(), 0, 0),
                     getProperty(c, window, x().ewmh()._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4),
                     getProperty(c, window, x().atoms().gtkFrameExtents, XCB_ATOM_CARDINAL, 4)};
}

std::optional<WindowGeometry> X11Session::Impl::takeGeometry(const GeometryAsk& ask, Deadline deadline,
                                                             X11Status* status) {
  X11Status local;
  X11Status& st = status != nullptr ? *status : local;
  // The attributes tell whether the window is gone or the server silent; every answer is taken all the same,
  // so none is left waiting in the connection.
  auto attributes = x().await<xcb_get_window_attributes_reply_t>(ask.attributes, deadline, &st);
  auto geometry = x().await<xcb_get_geometry_reply_t>(ask.geometry, deadline);
  auto origin = x().await<xcb_translate_coordinates_reply_t>(ask.origin, deadline);
  auto extents = x().await<xcb_get_property_reply_t>(ask.extents, deadline);
  auto gtk = x().await<xcb_get_property_reply_t>(ask.gtk, deadline);
  if (!attributes) return std::nullopt;
  if (!geometry || !origin) {
    st.failure = x().broken() ? X11Failure::broken : X11Failure::timedOut;
    return std::nullopt;
  }
  const ClientGeometry client{origin->dst_x, origin->dst_y, geometry->width, geometry->height, geometry->border_width};
  WindowGeometry g =
      windowGeometry(client, frameExtentsOf(propertyValue(extents.get())), frameExtentsOf(propertyValue(gtk.get())));
  g.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  return g;
}

std::vector<std::optional<WindowGeometry>> X11Session::Impl::geometries(const std::vector<xcb_window_t>& windows,
                                                                        Deadline deadline) {
  std::vector<GeometryAsk> asks;
  asks.reserve(windows.size());
  for (xcb_window_t w : windows) asks.push_back(askGeometry(w));
  std::vector<std::optional<WindowGeometry>> out;
  out.reserve(windows.size());
  for (const GeometryAsk& ask : asks) out.push_back(takeGeometry(ask, deadline, nullptr));
  return out;
}

std::optional<WindowGeometry> X11Session::Impl::geometry(xcb_window_t window, Deadline deadline, X11Status* status) {
  return takeGeometry(askGeometry(window), deadline, status);
}

X11Session::Impl::TitleAsk X11Session::Impl::askTitle(xcb_window_t window) {
  xcb_connection_t* c = x().xcb();
  return TitleAsk{getProperty(c, window, x().ewmh()._NET_WM_NAME, x().ewmh().UTF8_STRING, 4096),
                  getProperty(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 4096)};
}

std::optional<std::string> X11Session::Impl::takeTitle(const TitleAsk& ask, Deadline deadline, X11Status* status) {
  auto u = x().await<xcb_get_property_reply_t>(ask.utf8, deadline, status);
  auto l = x().await<xcb_get_property_reply_t>(ask.legacy, deadline);
  if (!u) return std::nullopt;
  if (auto text = propertyBytes(u.get()); text && u->type == x().ewmh().UTF8_STRING) {
    return titleText(*text, TextEncoding::utf8);
  }
  // WM_NAME is written as its type says: xterm, for one, gives a title that is not all Latin-1 as COMPOUND_TEXT.
  if (auto text = propertyBytes(l.get())) {
    const TextEncoding encoding = l->type == x().ewmh().UTF8_STRING     ? TextEncoding::utf8
                                  : l->type == x().atoms().compoundText ? TextEncoding::compoundText
                                                                        : TextEncoding::latin1;
    return titleText(*text, encoding);
  }
  return std::nullopt;
}

xcb_get_property_cookie_t X11Session::Impl::askStates(xcb_window_t window) {
  return getProperty(x().xcb(), window, x().ewmh()._NET_WM_STATE, XCB_ATOM_ATOM, 64);
}

std::optional<std::vector<xcb_atom_t>> X11Session::Impl::takeStates(xcb_get_property_cookie_t ask, Deadline deadline,
                                                                    X11Status* status) {
  auto reply = x().await<xcb_get_property_reply_t>(ask, deadline, status);
  if (!reply) return std::nullopt;
  return propertyCardinals(reply.get());
}

std::optional<std::vector<xcb_atom_t>> X11Session::Impl::states(xcb_window_t window, Deadline deadline,
                                                                X11Status* status) {
  return takeStates(askStates(window), deadline, status);
}

xcb_get_property_cookie_t X11Session::Impl::askNormalHints(xcb_window_t window) {
  return getProperty(x().xcb(), window, XCB_ATOM_WM_NORMAL_HINTS, XCB_GET_PROPERTY_TYPE_ANY, 18);
}

std::optional<std::optional<ClientSizeHints>> X11Session::Impl::takeNormalHints(xcb_get_property_cookie_t ask,
                                                                                Deadline deadline, X11Status* status) {
  auto reply = x().await<xcb_get_property_reply_t>(ask, deadline, status);
  if (!reply) return std::nullopt;
  return clientSizeHintsOf(propertyValue(reply.get()));
}

xcb_get_property_cookie_t X11Session::Impl::askDesktopOf(xcb_window_t window) {
  return getProperty(x().xcb(), window, x().ewmh()._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1);
}

xcb_get_property_cookie_t X11Session::Impl::askRootCardinal(xcb_atom_t property) {
  return getProperty(x().xcb(), x().root(), property, XCB_ATOM_CARDINAL, 1);
}

std::optional<std::uint32_t> X11Session::Impl::takeCardinal(xcb_get_property_cookie_t ask, Deadline deadline) {
  auto reply = x().await<xcb_get_property_reply_t>(ask, deadline);
  return propertyCardinal(reply.get());
}

std::optional<std::uint32_t> X11Session::Impl::desktopOf(xcb_window_t window, Deadline deadline) {
  return takeCardinal(askDesktopOf(window), deadline);
}

std::optional<std::uint32_t> X11Session::Impl::rootCardinal(xcb_atom_t property, Deadline deadline) {
  return takeCardinal(askRootCardinal(property), deadline);
}

bool X11Session::Impl::windowManagerSupports(std::initializer_list<xcb_atom_t> atoms, Deadline deadline) {
  auto reply = x().await<xcb_get_property_reply_t>(
      getProperty(x().xcb(), x().root(), x().ewmh()._NET_SUPPORTED, XCB_ATOM_ATOM, 4096), deadline);
  const std::vector<std::uint32_t> supported = propertyCardinals(reply.get());
  return std::all_of(atoms.begin(), atoms.end(),
                     [&](xcb_atom_t a) { return std::find(supported.begin(), supported.end(), a) != supported.end(); });
}

bool X11Session::Impl::windowExists(xcb_window_t window, Deadline deadline, X11Status* status) {
  return x().await<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(x().xcb(), window), deadline, status) !=
         nullptr;
}

// --- Waiting for the window manager

class X11Session::Impl::WindowWait : public WorkItem {
 public:
  void cancel() override {
    if (ended) return;
    ended = true;
    if (auto s = impl.lock()) s->endWait(*this);
  }
  bool isCancelled() const override { return ended; }

  std::weak_ptr<Impl> impl;
  xcb_window_t window = 0;
  std::function<std::optional<double>()> look;
  std::function<void(bool)> done;
  std::optional<WindowManagerPatience> patience;
  std::shared_ptr<WorkItem> timer;
  bool ended = false;
  bool woken = false;                            // a look is posted for an event on the window
  std::uint64_t events = 0;                      // events on the window since the window manager was last looked at
  std::optional<ProcessActivity> windowManager;  // its process when last looked at
};

std::shared_ptr<X11Session::Impl::WindowWait> X11Session::Impl::awaitWindow(xcb_window_t window,
                                                                            std::function<std::optional<double>()> look,
                                                                            std::function<void(bool)> done) {
  auto wait = std::make_shared<WindowWait>();
  wait->impl = weak_from_this();
  wait->window = window;
  wait->look = std::move(look);
  wait->done = std::move(done);
  wait->patience.emplace(std::chrono::steady_clock::now(), windowManagerBehind_);
  const Deadline deadline = deadlineIn(kServerTimeoutSeconds);
  if (const std::optional<Pid> pid = windowManagerPid(deadline)) wait->windowManager = processActivity(*pid);
  const bool watched = waitedOn(window);
  waits_.emplace(window, wait);
  if (!watched) updateEventMask(window);
  std::weak_ptr<WindowWait> weak = wait;
  std::weak_ptr<Impl> self = weak_from_this();
  wait->timer = queue_.postAfter(0, [self, weak] {
    auto s = self.lock();
    if (auto w = weak.lock(); s && w) s->lookAgain(w);
  });
  return wait;
}

void X11Session::Impl::lookAgain(const std::shared_ptr<WindowWait>& wait) {
  if (wait->ended) return;
  wait->woken = false;
  const std::optional<double> next = wait->look();
  if (wait->ended) return;
  bool gaveUp = false;
  const auto now = std::chrono::steady_clock::now();
  if (next && now >= wait->patience->nextCheck()) {
    const bool worked =
        std::exchange(wait->events, 0) > 0 || windowManagerWorked(*wait, deadlineIn(kServerTimeoutSeconds));
    gaveUp = !wait->patience->keepWaiting(worked, now);
  }
  if (!next || gaveUp) {
    // Acted (or the window is gone): caught up. Worked all along without acting: behind.
    if (!next) {
      windowManagerBehind_ = false;
    } else if (wait->patience->waitedOn()) {
      windowManagerBehind_ = true;
    }
    wait->ended = true;
    endWait(*wait);
    auto done = std::move(wait->done);
    done(gaveUp);
    return;
  }
  const double untilCheck = std::chrono::duration<double>(wait->patience->nextCheck() - now).count();
  std::weak_ptr<WindowWait> weak = wait;
  std::weak_ptr<Impl> self = weak_from_this();
  wait->timer = queue_.postAfter(std::max(0.0, std::min(*next, untilCheck)), [self, weak] {
    auto s = self.lock();
    if (auto w = weak.lock(); s && w) s->lookAgain(w);
  });
}

void X11Session::Impl::endWait(WindowWait& wait) {
  if (wait.timer) wait.timer->cancel();
  for (auto [it, last] = waits_.equal_range(wait.window); it != last;) {
    const auto w = it->second.lock();
    it = !w || w.get() == &wait ? waits_.erase(it) : std::next(it);
  }
  if (!waitedOn(wait.window)) updateEventMask(wait.window);
}

bool X11Session::Impl::waitedOn(xcb_window_t window) const {
  return waits_.count(window) != 0;
}

void X11Session::Impl::windowEvents(const std::set<xcb_window_t>& windows) {
  for (xcb_window_t w : windows) {
    std::vector<std::shared_ptr<WindowWait>> woken;
    for (auto [it, last] = waits_.equal_range(w); it != last; ++it) {
      if (auto wait = it->second.lock(); wait && !wait->ended) woken.push_back(wait);
    }
    for (const auto& wait : woken) {
      ++wait->events;
      if (std::exchange(wait->woken, true)) continue;
      // The window manager did something to the window: look now rather than after the pause.
      if (wait->timer) wait->timer->cancel();
      std::weak_ptr<WindowWait> weak = wait;
      std::weak_ptr<Impl> self = weak_from_this();
      wait->timer = queue_.postAfter(0, [self, weak] {
        auto s = self.lock();
        if (auto wt = weak.lock(); s && wt) s->lookAgain(wt);
      });
    }
  }
}

void X11Session::Impl::updateEventMask(xcb_window_t window) {
  std::uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
  if (watchedWindows_.count(window) != 0) mask |= XCB_EVENT_MASK_PROPERTY_CHANGE;
  if (waitedOn(window)) mask |= XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x().xcb(), window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x().xcb());
}

std::optional<Pid> X11Session::Impl::windowManagerPid(Deadline deadline) {
  auto reply = x().await<xcb_get_property_reply_t>(
      getProperty(x().xcb(), x().root(), x().ewmh()._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1), deadline);
  const xcb_window_t check = propertyCardinal(reply.get()).value_or(0);
  if (check == windowManagerCheck_) return windowManagerPid_;
  windowManagerCheck_ = check;
  windowManagerPid_.reset();
  if (check == 0 || !x().hasRes()) return windowManagerPid_;
  // The server's word for the process that made the window: only a client on this computer has one.
  xcb_res_client_id_spec_t spec{check, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto client = x().await<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(x().xcb(), 1, &spec), deadline);
  if (!client) return windowManagerPid_;
  for (auto it = xcb_res_query_client_ids_ids_iterator(client.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    const std::uint32_t v = *xcb_res_client_id_value_value(it.data);
    if (v > 0 && v <= static_cast<std::uint32_t>(INT_MAX)) windowManagerPid_ = static_cast<Pid>(v);
  }
  return windowManagerPid_;
}

bool X11Session::Impl::windowManagerWorked(WindowWait& wait, Deadline deadline) {
  const std::optional<Pid> pid = windowManagerPid(deadline);
  const std::optional<ProcessActivity> now = pid ? processActivity(*pid) : std::nullopt;
  const std::optional<ProcessActivity> before = std::exchange(wait.windowManager, now);
  if (!now) return false;
  // A process that is waiting to run is working too, however little processor time a busy machine left it.
  return now->running || (before && now->cpuTicks >= before->cpuTicks + kWorkingTicks);
}

// --- Leaving states, moving and resizing

std::optional<bool> X11Session::Impl::sendLeaveStates(xcb_window_t window, bool maximized, Deadline deadline,
                                                      X11Status* status) {
  const std::optional<std::vector<xcb_atom_t>> now = states(window, deadline, status);
  if (!now) return std::nullopt;
  const std::vector<std::vector<xcb_atom_t>> left = statesToLeave(*now, maximized);
  for (const std::vector<xcb_atom_t>& state : left) sendLeaveState(window, state);
  return !left.empty();
}

std::vector<std::vector<xcb_atom_t>> X11Session::Impl::statesToLeave(const std::vector<xcb_atom_t>& now,
                                                                     bool maximized) {
  xcb_ewmh_connection_t& e = x().ewmh();
  const std::vector<xcb_atom_t> fullScreen{e._NET_WM_STATE_FULLSCREEN};
  const std::vector<xcb_atom_t> bothWays{e._NET_WM_STATE_MAXIMIZED_VERT, e._NET_WM_STATE_MAXIMIZED_HORZ};
  // Full screen first, as a user's key would take a window out of it (back to maximized, when it is that too),
  // then both directions of maximized together: one message each, one right after the other. Some window
  // managers (openbox) show a window that is both as full screen only, and maximized again once it leaves that.
  std::vector<std::vector<xcb_atom_t>> out;
  if (holdsAny(now, fullScreen)) out.push_back(fullScreen);
  if (maximized && (holdsAny(now, bothWays) || holdsAny(now, fullScreen))) out.push_back(bothWays);
  return out;
}

bool X11Session::Impl::holdsAny(const std::vector<xcb_atom_t>& now, const std::vector<xcb_atom_t>& state) {
  return std::any_of(state.begin(), state.end(),
                     [&](xcb_atom_t a) { return std::find(now.begin(), now.end(), a) != now.end(); });
}

void X11Session::Impl::sendLeaveState(xcb_window_t window, const std::vector<xcb_atom_t>& state) {
  x().sendRootMessage(window, x().ewmh()._NET_WM_STATE, XCB_EWMH_WM_STATE_REMOVE, state.front(),
                      state.size() > 1 ? state.back() : 0, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
}

std::shared_ptr<WorkItem> X11Session::Impl::leaveStates(xcb_window_t window, bool maximized, Deadline deadline,
                                                        LeftStatesThen then) {
  // The state and the frame in one exchange with the server: a window in none of the states needs no more.
  X11Status status;
  const xcb_get_property_cookie_t statesAsk = askStates(window);
  const GeometryAsk geometryAsk = askGeometry(window);
  const std::optional<std::vector<xcb_atom_t>> now = takeStates(statesAsk, deadline, &status);
  LeftStates out;
  out.geometry = takeGeometry(geometryAsk, deadline, &status);
  std::vector<std::vector<xcb_atom_t>> left;
  if (out.geometry && now) left = statesToLeave(*now, maximized);
  if (left.empty()) {
    then(out, status);
    return nullptr;
  }
  for (const std::vector<xcb_atom_t>& state : left) sendLeaveState(window, state);
  struct Progress {
    RestoreWait restore;
    std::vector<std::vector<xcb_atom_t>> states;
    std::optional<WindowGeometry> geometry;
    bool held = true;
    X11Status status;
  };
  auto progress = std::make_shared<Progress>(
      Progress{RestoreWait(*out.geometry, std::chrono::steady_clock::now()), std::move(left), out.geometry, true, {}});
  std::weak_ptr<Impl> weak = weak_from_this();
  const double messagingSeconds = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
  auto look = [weak, window, progress, messagingSeconds]() -> std::optional<double> {
    auto s = weak.lock();
    if (!s) return std::nullopt;
    const Deadline by = deadlineIn(std::max(messagingSeconds, 0.0));
    const xcb_get_property_cookie_t ask = s->askStates(window);
    const GeometryAsk geometryNow = s->askGeometry(window);
    const std::optional<std::vector<xcb_atom_t>> reading = s->takeStates(ask, by, &progress->status);
    std::optional<WindowGeometry> g = s->takeGeometry(geometryNow, by, &progress->status);
    progress->geometry = g;
    if (!g) return std::nullopt;  // gone, or the server did not answer
    progress->held = std::any_of(progress->states.begin(), progress->states.end(),
                                 [&](const auto& state) { return reading && holdsAny(*reading, state); });
    return progress->restore.take(StateReading{progress->held, *g}, std::chrono::steady_clock::now());
  };
  return awaitWindow(window, std::move(look), [progress, then = std::move(then)](bool) {
    then(LeftStates{progress->geometry, progress->geometry && progress->held}, progress->status);
  });
}

namespace {

// A chain of waits answered as one: cancelling it cancels the wait under way.
class ChainedWait : public WorkItem {
 public:
  void cancel() override {
    if (std::exchange(cancelled_, true)) return;
    if (current) current->cancel();
  }
  bool isCancelled() const override { return cancelled_; }
  std::shared_ptr<WorkItem> current;

 private:
  bool cancelled_ = false;
};

}  // namespace

std::shared_ptr<WorkItem> X11Session::Impl::moveResize(xcb_window_t window, std::optional<Point> position,
                                                       std::optional<Size> size, Deadline deadline,
                                                       std::function<void(AXError)> then) {
  auto chain = std::make_shared<ChainedWait>();
  std::weak_ptr<Impl> weak = weak_from_this();
  // A maximized or full-screen window keeps its frame until it leaves that state, as a user's drag would make it.
  // When it is in neither, the rest runs inside this call and sets the wait under way itself.
  std::shared_ptr<WorkItem> leaving = leaveStates(
      window, true, deadline,
      [weak, chain, window, position, size, then](const LeftStates& left, const X11Status& status) {
        auto s = weak.lock();
        if (!s || chain->isCancelled()) return;
        if (!left.geometry) return then(status.windowGone() ? AXError::invalidElement : AXError::cannotComplete);
        const WindowGeometry& g = *left.geometry;
        const std::optional<MoveResizeRequest> request = moveResizeRequest(g, position, size);
        if (!request) return then(AXError::illegalArgument);
        s->sendMoveResizeRequest(window, *request);
        // The same request again, soon after the window manager let the last one pass its wait unanswered, the window
        // still as it was: the window manager is behind (or keeps the window there), and waiting for it again would
        // only hold the placement longer. A placement retrying its steps asks this.
        const UnansweredWrite write{window, g.frame, *request};
        if (s->unanswered_ && s->unanswered_->same(write) && std::chrono::steady_clock::now() < s->unanswered_->until) {
          return then(AXError::success);
        }
        chain->current =
            s->awaitWindowManager(window, g.frame, position, size, [weak, write, then](WriteAnswer answer) {
              auto impl = weak.lock();
              if (!impl) return;
              switch (answer) {
                case WriteAnswer::nothingAsked:
                  break;
                case WriteAnswer::acted:
                  impl->unanswered_.reset();
                  break;
                case WriteAnswer::unanswered:
                  impl->unanswered_ = write;
                  impl->unanswered_->until = deadlineIn(2 * WindowManagerPatience::kQuietSeconds);
                  break;
              }
              then(AXError::success);
            });
      });
  if (leaving) chain->current = std::move(leaving);
  return chain;
}

void X11Session::Impl::sendMoveResizeRequest(xcb_window_t window, const MoveResizeRequest& request) {
  std::uint32_t flags = XCB_GRAVITY_NORTH_WEST | (XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER << 12);
  if (request.move) flags |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
  if (request.resize) flags |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
  x().sendRootMessage(window, x().ewmh()._NET_MOVERESIZE_WINDOW, flags, static_cast<std::uint32_t>(request.x),
                      static_cast<std::uint32_t>(request.y), request.width, request.height);
}

AXError X11Session::Impl::sendMoveResize(xcb_window_t window, std::optional<Point> position, std::optional<Size> size,
                                         Deadline deadline) {
  X11Status status;
  const std::optional<WindowGeometry> g = geometry(window, deadline, &status);
  if (!g) return status.windowGone() ? AXError::invalidElement : AXError::cannotComplete;
  const std::optional<MoveResizeRequest> request = moveResizeRequest(*g, position, size);
  if (!request) return AXError::illegalArgument;
  sendMoveResizeRequest(window, *request);
  return AXError::success;
}

std::shared_ptr<WorkItem> X11Session::Impl::awaitWindowManager(xcb_window_t window, const Rect& before,
                                                               std::optional<Point> position, std::optional<Size> size,
                                                               std::function<void(WriteAnswer)> then) {
  auto differs = [](double a, double b) { return std::lround(a) != std::lround(b); };
  const bool moving = position && (differs(position->x, before.x) || differs(position->y, before.y));
  const bool resizing = size && (differs(size->width, before.width) || differs(size->height, before.height));
  if (!moving && !resizing) {
    then(WriteAnswer::nothingAsked);
    return nullptr;
  }
  // Most window managers act within a millisecond or two, and every placement step waits for this: short
  // pauses first, so the step goes on soon after; longer ones for a window manager that takes its time. Events on
  // the window bring a look forward.
  auto pause = std::make_shared<double>(kFirstWritePause);
  std::weak_ptr<Impl> weak = weak_from_this();
  auto look = [weak, window, before, moving, resizing, differs, pause]() -> std::optional<double> {
    auto s = weak.lock();
    if (!s) return std::nullopt;
    X11Status status;
    const std::optional<WindowGeometry> now = s->geometry(window, deadlineIn(kServerTimeoutSeconds), &status);
    if (!now) return std::nullopt;
    const bool moved = differs(now->frame.x, before.x) || differs(now->frame.y, before.y);
    const bool resized = differs(now->frame.width, before.width) || differs(now->frame.height, before.height);
    if ((!moving || moved) && (!resizing || resized)) return std::nullopt;
    const double wait = *pause;
    *pause = std::min(*pause * 2, kLongestWritePause);
    return wait;
  };
  return awaitWindow(window, std::move(look), [then = std::move(then)](bool gaveUp) {
    then(gaveUp ? WriteAnswer::unanswered : WriteAnswer::acted);
  });
}

void X11Session::Impl::activate(xcb_window_t window) {
  x().sendRootMessage(window, x().ewmh()._NET_ACTIVE_WINDOW, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, 0);
}

// --- Processes

X11Session::Impl::Process& X11Session::Impl::noteProcess(Pid pid, const ClientRecord& r) {
  for (Process& p : processes_) {
    if (p.pid != pid) continue;
    if (appKind(r.kind) && pid != ownPid_) p.regular = true;
    if (!p.bundleID) p.bundleID = r.bundleID;
    if (!p.name) p.name = r.name;
    if (r.ownerConfirmed) {
      p.confirmed = true;
    } else if (!p.disputed) {
      // One window whose claims differ from what the server says makes the process unknown for good.
      p.disputed = true;
      if (launchedEntries_.count(pid) == 0) dropExitDescriptor(p);
    }
    return p;
  }
  Process& p = addProcess(pid, r.ownerConfirmed && processOfThisUser(pid));
  p.confirmed = r.ownerConfirmed;
  p.disputed = !r.ownerConfirmed;
  if (auto it = launchedEntries_.find(pid); it != launchedEntries_.end()) {
    // Started from a desktop entry: that entry names it, whatever its window class says.
    p.bundleID = it->second;
    p.name = entries_.displayName(it->second);
  }
  if (!p.bundleID) p.bundleID = r.bundleID;
  if (!p.name) p.name = r.name;
  p.regular = appKind(r.kind) && pid != ownPid_;
  return p;
}

RunningApplication X11Session::Impl::noteLaunchedEntry(Pid pid, const std::string& id) {
  launchedEntries_[pid] = id;
  Process* found = nullptr;
  for (Process& p : processes_) {
    if (p.pid == pid) found = &p;
  }
  // Started by this program: one of this user's processes, whatever its windows will say.
  Process& p = found != nullptr ? *found : addProcess(pid, true);
  p.bundleID = id;
  p.name = entries_.displayName(id);
  p.regular = true;
  return snapshot(p, false);
}

X11Session::Impl::Process& X11Session::Impl::addProcess(Pid pid, bool holdable) {
  Process p;
  p.pid = pid;
  std::weak_ptr<Impl> weak = weak_from_this();
  const auto held = static_cast<std::size_t>(
      std::count_if(processes_.begin(), processes_.end(), [](const Process& q) { return q.exitDescriptor >= 0; }));
  if (holdable && held < kMaxExitDescriptors) p.exitDescriptor = openProcessExitDescriptor(pid);
  if (p.exitDescriptor >= 0) {
    p.exitWatch = queue_.watchReadable(p.exitDescriptor, [weak, pid] {
      if (auto s = weak.lock()) s->processEnded(pid);
    });
  } else {
    // Without a descriptor (none to be had, another user's process, or past the bound): looked at once a second.
    pollEndedProcesses();
  }
  processes_.push_back(std::move(p));
  return processes_.back();
}

void X11Session::Impl::dropExitDescriptor(Process& p) {
  if (p.exitDescriptor < 0) return;
  p.exitWatch.reset();
  ::close(p.exitDescriptor);
  p.exitDescriptor = -1;
  pollEndedProcesses();
}

void X11Session::Impl::pollEndedProcesses() {
  if (exitPoll_) return;
  std::weak_ptr<Impl> weak = weak_from_this();
  exitPoll_ = queue_.scheduleRepeating(1.0, 0.5, [weak] {
    if (auto s = weak.lock()) s->checkEndedProcesses();
  });
}

bool X11Session::Impl::confirmedProcess(Pid pid) const {
  for (const Process& p : processes_) {
    if (p.pid == pid) return p.confirmed && !p.disputed && alive(pid);
  }
  return false;
}

bool X11Session::Impl::alive(Pid pid) const {
  for (const Process& p : processes_) {
    if (p.pid != pid) continue;
    if (p.exitDescriptor < 0) break;
    // Its descriptor turns readable once it has ended: a look at it instead of a read of /proc.
    pollfd ended{p.exitDescriptor, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 0);
    if (ready < 0) break;
    return ready == 0;
  }
  return processAlive(pid);
}

void X11Session::Impl::checkEndedProcesses() {
  std::vector<Pid> ended;
  for (const Process& p : processes_) {
    if (!alive(p.pid)) ended.push_back(p.pid);
  }
  for (Pid pid : ended) processEnded(pid);
}

void X11Session::Impl::processEnded(Pid pid) {
  for (auto it = processes_.begin(); it != processes_.end(); ++it) {
    if (it->pid != pid) continue;
    const RunningApplication ended = snapshot(*it, true);
    it->exitWatch.reset();
    if (it->exitDescriptor >= 0) ::close(it->exitDescriptor);
    processes_.erase(it);
    launchedEntries_.erase(pid);
    // A child of ours that ended waits to be reaped.
    if (children_.erase(pid) > 0) ::waitpid(pid, nullptr, WNOHANG);
    // The server may give a later client the same window ids: nothing read about this process's windows stays.
    for (auto r = records_.begin(); r != records_.end();) {
      r = r->second.pid == pid ? records_.erase(r) : std::next(r);
    }
    notify(terminationObservers, ended);
    return;
  }
}

std::optional<RunningApplication> X11Session::Impl::runningProcess(Pid pid) const {
  for (const Process& p : processes_) {
    if (p.pid == pid) return alive(pid) ? std::optional(snapshot(p, false)) : std::nullopt;
  }
  return std::nullopt;
}

RunningApplication X11Session::Impl::snapshot(const Process& p, bool terminated) const {
  return RunningApplication{p.pid, p.bundleID, p.name,
                            p.regular ? ActivationPolicy::regular : ActivationPolicy::accessory, terminated};
}

std::vector<RunningApplication> X11Session::Impl::runningApplications(Deadline deadline) {
  if (auto list = clientList(false, deadline)) {
    ensureRecords(*list, deadline);
    for (xcb_window_t w : *list) {
      const ClientRecord* r = record(w);
      if (r != nullptr && r->pid && alive(*r->pid)) noteProcess(*r->pid, *r);
    }
  }
  checkEndedProcesses();
  std::vector<RunningApplication> out;
  for (const Process& p : processes_) out.push_back(snapshot(p, false));
  return out;
}

// --- Displays

std::string X11Session::Impl::displayIdentifier(const MonitorInfo& monitor) {
  return monitor.uuid ? *monitor.uuid : "display-" + std::to_string(monitor.number);
}

}  // namespace tarnhold::os
