#include "tarnhold/os/sim/sim_world.h"

#include "sim_parts.h"

#include <algorithm>
#include <cstdio>

namespace tarnhold::os {

std::function<Rect(const Rect&, const Rect&)> keepInside(Rect area) {
  return [area](const Rect&, const Rect& requested) {
    Rect r = requested;
    r.x = std::max(area.x, std::min(r.x, area.maxX() - r.width));
    r.y = std::max(area.y, std::min(r.y, area.maxY() - r.height));
    return r;
  };
}

std::string describe(const AttributeValue& value) {
  char buf[96];
  if (auto b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (auto s = std::get_if<std::string>(&value)) return "\"" + *s + "\"";
  if (auto p = std::get_if<Point>(&value)) {
    std::snprintf(buf, sizeof buf, "(%g,%g)", p->x, p->y);
    return buf;
  }
  if (auto z = std::get_if<Size>(&value)) {
    std::snprintf(buf, sizeof buf, "%gx%g", z->width, z->height);
    return buf;
  }
  if (auto i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto e = std::get_if<std::vector<Element>>(&value)) return std::to_string(e->size()) + " elements";
  return "?";
}

SimWorld::SimWorld()
    : loop_(clock_),
      launchObservers_(std::make_shared<Registry<std::function<void(const RunningApplication&)>>>()),
      terminationObservers_(std::make_shared<Registry<std::function<void(const RunningApplication&)>>>()),
      screenObservers_(std::make_shared<Registry<std::function<void()>>>()),
      accessibility_(std::make_unique<SimAccessibility>(*this)),
      windowServer_(std::make_unique<SimWindowServer>(*this)),
      workspace_(std::make_unique<SimWorkspace>(*this)),
      screens_(std::make_unique<SimScreens>(*this)),
      host_(std::make_unique<SimHost>(*this)) {
  SimDisplay main;
  main.number = 1;
  main.uuid = "SIM-DISPLAY-1";
  main.name = "Built-in Display";
  main.builtIn = true;
  main.frame = Rect{0, 0, 1920, 1080};
  setDisplays({main});
}

SimWorld::~SimWorld() {
  for (auto& weak : axObservers_) {
    if (auto s = weak.lock()) s->alive = false;
  }
}

Services SimWorld::services() {
  return Services{clock_, loop_, *accessibility_, *windowServer_, *workspace_, *screens_, *host_, *host_, settings_};
}
Accessibility& SimWorld::accessibility() {
  return *accessibility_;
}
WindowServer& SimWorld::windowServer() {
  return *windowServer_;
}
Workspace& SimWorld::workspace() {
  return *workspace_;
}
Screens& SimWorld::screens() {
  return *screens_;
}
Host& SimWorld::host() {
  return *host_;
}
CloudFiles& SimWorld::cloudFiles() {
  return *host_;
}

// --- Displays and Desktops

void SimWorld::assignSpaces(SimDisplay& d) {
  if (d.spaces.empty()) {
    for (int i = 0; i < d.desktops; ++i) d.spaces.push_back(ManagedSpace{0, std::nullopt});
  }
  for (auto& s : d.spaces) {
    if (!s.managedSpaceID) s.managedSpaceID = nextSpace_++;
    nextSpace_ = std::max(nextSpace_, *s.managedSpaceID + 1);
  }
  if (!d.current) {
    for (const auto& s : d.spaces) {
      if (s.type == 0) {
        d.current = s.managedSpaceID;
        break;
      }
    }
  }
}

void SimWorld::setDisplays(std::vector<SimDisplay> displays) {
  for (auto& d : displays) assignSpaces(d);
  displays_ = std::move(displays);
}

void SimWorld::changeDisplays(std::vector<SimDisplay> displays) {
  setDisplays(std::move(displays));
  postScreenParametersChanged();
}

void SimWorld::postScreenParametersChanged() {
  notify(screenObservers_);
}

std::vector<SpaceID> SimWorld::desktopIDs(std::size_t displayIndex) const {
  std::vector<SpaceID> out;
  if (displayIndex >= displays_.size()) return out;
  for (const auto& s : displays_[displayIndex].spaces) {
    if (s.type == 0 && s.managedSpaceID) out.push_back(*s.managedSpaceID);
  }
  return out;
}

void SimWorld::switchToDesktop(std::size_t displayIndex, int number) {
  auto ids = desktopIDs(displayIndex);
  if (number >= 1 && static_cast<std::size_t>(number) <= ids.size()) displays_[displayIndex].current = ids[number - 1];
}

std::vector<SpaceID> SimWorld::currentSpaces() const {
  std::vector<SpaceID> out;
  for (const auto& d : displays_) {
    if (d.current) out.push_back(*d.current);
  }
  return out;
}

// --- Applications

void SimWorld::installApp(SimApp app) {
  if (app.location.empty()) app.location = "/usr/share/applications/" + app.bundleID + ".desktop";
  apps_.push_back(std::move(app));
}

const SimApp* SimWorld::installedApp(std::string_view bundleID) const {
  for (const auto& a : apps_) {
    if (a.bundleID == bundleID) return &a;
  }
  return nullptr;
}

Pid SimWorld::launch(std::string_view bundleID, std::optional<LaunchCommand> command) {
  const SimApp* app = installedApp(bundleID);
  if (app == nullptr) return 0;
  SimProcess p;
  p.command = command ? std::move(command) : app->command;
  p.bundleID = app->bundleID;
  p.name = app->name;
  p.policy = app->policy;
  p.unansweredRequests = app->unansweredRequests;
  p.hangs = app->hangs;
  const Pid pid = addProcess(p);
  for (const SimLaunchWindow& w : app->windows) {
    after(w.appearAfter, [this, pid, w] {
      SimProcess* proc = process(pid);
      if (proc == nullptr || proc->terminated) return;
      SimWindow& added = addWindow(pid, w.window);
      if (w.laterTitle) {
        const std::uint64_t element = added.element;
        const std::string title = *w.laterTitle;
        after(w.titleAfter, [this, pid, element, title] {
          if (SimWindow* win = window(pid, element)) setTitle(*win, title);
        });
      }
    });
  }
  notify(launchObservers_, snapshot(*process(pid)));
  return pid;
}

Pid SimWorld::addProcess(SimProcess p) {
  if (p.pid == 0) p.pid = nextPid_++;
  nextPid_ = std::max(nextPid_, p.pid + 1);
  processes_.push_back(std::move(p));
  return processes_.back().pid;
}

void SimWorld::terminate(Pid pid, bool staysListed) {
  SimProcess* p = process(pid);
  if (p == nullptr || p->terminated) return;
  p->terminated = true;
  p->listedAfterTermination = staysListed;
  windows_.remove_if([pid](const SimWindow& w) { return w.pid == pid; });
  notify(terminationObservers_, snapshot(*p));
}

void SimWorld::forgetTerminated() {
  processes_.remove_if([](const SimProcess& p) { return p.terminated && !p.listedAfterTermination; });
}

SimWorld::ObserverCounts SimWorld::observerCounts() const {
  ObserverCounts counts;
  for (const auto& weak : axObservers_) {
    if (auto state = weak.lock(); state && state->alive) {
      ++counts.accessibility;
      counts.registrations += state->registrations.size();
    }
  }
  counts.launch = launchObservers_->callbacks.size();
  counts.termination = terminationObservers_->callbacks.size();
  counts.screen = screenObservers_->callbacks.size();
  return counts;
}

SimProcess* SimWorld::process(Pid pid) {
  for (auto& p : processes_) {
    if (p.pid == pid) return &p;
  }
  return nullptr;
}

std::optional<Pid> SimWorld::pidOf(std::string_view bundleID) const {
  for (const auto& p : processes_) {
    if (!p.terminated && p.bundleID == bundleID) return p.pid;
  }
  return std::nullopt;
}

RunningApplication SimWorld::snapshot(const SimProcess& p) const {
  return RunningApplication{p.pid, p.bundleID, p.name, p.policy, p.terminated};
}

// --- Windows

SimWindow& SimWorld::addWindow(Pid pid, SimWindow w) {
  SimProcess* p = process(pid);
  w.pid = pid;
  w.element = p != nullptr ? p->nextElement++ : 0;
  if (!w.number) w.number = nextNumber_++;
  if (w.spaces.empty()) {
    const double cx = w.frame.x + w.frame.width / 2;
    const double cy = w.frame.y + w.frame.height / 2;
    const SimDisplay* under = displays_.empty() ? nullptr : &displays_.front();
    for (const auto& d : displays_) {
      if (cx >= d.frame.x && cx < d.frame.maxX() && cy >= d.frame.y && cy < d.frame.maxY()) {
        under = &d;
        break;
      }
    }
    if (under != nullptr && under->current) w.spaces.push_back(*under->current);
  }
  w.motionEnd = clock_.now();
  windows_.push_back(std::move(w));
  SimWindow& added = windows_.back();
  if (added.role == ax::kWindowRole) {
    emitAX(pid, Element::application(pid), ax::kWindowCreatedNotification, elementOf(added));
  }
  return added;
}

SimWindow* SimWorld::window(Pid pid, std::uint64_t element) {
  for (auto& w : windows_) {
    if (w.pid == pid && w.element == element) return &w;
  }
  return nullptr;
}

SimWindow* SimWorld::windowByNumber(WindowNumber number) {
  if (number == 0) return nullptr;
  for (auto& w : windows_) {
    if (w.number == number) return &w;
  }
  return nullptr;
}

SimWindow* SimWorld::windowTitled(std::string_view title) {
  for (auto& w : windows_) {
    if (w.title == title) return &w;
  }
  return nullptr;
}

std::vector<SimWindow*> SimWorld::windowsOf(Pid pid) {
  std::vector<SimWindow*> out;
  for (auto& w : windows_) {
    if (w.pid == pid) out.push_back(&w);
  }
  return out;
}

void SimWorld::setTitle(SimWindow& w, std::string title) {
  w.title = std::move(title);
  emitAX(w.pid, elementOf(w), ax::kTitleChangedNotification, elementOf(w));
}

void SimWorld::closeWindow(SimWindow& w) {
  const Pid pid = w.pid;
  const std::uint64_t element = w.element;
  windows_.remove_if([&](const SimWindow& x) { return x.pid == pid && x.element == element; });
}

void SimWorld::setFrame(SimWindow& w, Rect frame) {
  w.frame = frame;
  w.motionEnd = clock_.now();
}

Rect SimWorld::currentFrame(const SimWindow& w) const {
  const MonotonicTime now = clock_.now();
  if (now >= w.motionEnd || w.motionEnd <= w.motionStart) return w.frame;
  const double t = toSeconds(now - w.motionStart) / toSeconds(w.motionEnd - w.motionStart);
  auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return Rect{lerp(w.motionFrom.x, w.frame.x), lerp(w.motionFrom.y, w.frame.y), lerp(w.motionFrom.width, w.frame.width),
              lerp(w.motionFrom.height, w.frame.height)};
}

void SimWorld::applyFrame(SimWindow& w, const Rect& requested) {
  const Rect current = currentFrame(w);
  Rect result = w.constrain ? w.constrain(current, requested) : requested;
  if (w.sizeHints) {
    // The window manager gives the size the window's hints allow.
    const tarnhold::Size allowed = w.sizeHints->allowedSize(tarnhold::Size{result.width, result.height});
    result.width = allowed.width;
    result.height = allowed.height;
  }
  if (w.settleSeconds > 0 && result != current) {
    w.motionFrom = current;
    w.motionStart = clock_.now();
    w.motionEnd = clock_.now() + seconds(w.settleSeconds);
    w.frame = result;
  } else {
    setFrame(w, result);
  }
  if (w.snapsBackTo) {
    if (w.snapBackSeconds <= 0) {
      setFrame(w, *w.snapsBackTo);
    } else {
      const Pid pid = w.pid;
      const std::uint64_t element = w.element;
      const Rect back = *w.snapsBackTo;
      after(w.snapBackSeconds, [this, pid, element, back] {
        if (SimWindow* win = window(pid, element)) setFrame(*win, back);
      });
    }
  }
}

bool SimWorld::isOnScreen(const SimWindow& w) const {
  if (w.minimized) return false;
  if (w.spaces.empty()) return true;
  const auto current = currentSpaces();
  return std::any_of(w.spaces.begin(), w.spaces.end(),
                     [&](SpaceID s) { return std::find(current.begin(), current.end(), s) != current.end(); });
}

bool SimWorld::isListed(const SimWindow& w) const {
  if (w.inWindowsList) return *w.inWindowsList;
  if (w.role != ax::kWindowRole) return false;
  if (w.spaces.empty()) return true;
  const auto current = currentSpaces();
  return std::any_of(w.spaces.begin(), w.spaces.end(),
                     [&](SpaceID s) { return std::find(current.begin(), current.end(), s) != current.end(); });
}

// --- Accessibility plumbing

AXError SimWorld::gate(const Element& e) {
  if (!trusted) return AXError::apiDisabled;
  SimProcess* p = process(e.pid);
  if (p == nullptr || p->terminated) return e.isApplication ? AXError::cannotComplete : AXError::invalidElement;
  if (p->unansweredRequests > 0) {
    if (p->unansweredRequests != INT_MAX) --p->unansweredRequests;
    if (p->hangs) clock_.sleepFor(e.messagingTimeout > 0 ? e.messagingTimeout : ax::kDefaultMessagingTimeout);
    return AXError::cannotComplete;
  }
  if (p->requestSeconds > 0) clock_.sleepFor(p->requestSeconds);
  return AXError::success;
}

void SimWorld::emitAX(Pid pid, const Element& registeredOn, std::string_view notification, const Element& subject) {
  const auto key = std::make_pair(ObserverState::key(registeredOn), std::string(notification));
  for (auto it = axObservers_.begin(); it != axObservers_.end();) {
    auto state = it->lock();
    if (!state || !state->alive) {
      it = axObservers_.erase(it);
      continue;
    }
    ++it;
    if (state->pid != pid || state->registrations.count(key) == 0) continue;
    std::weak_ptr<ObserverState> weak = state;
    loop_.post([weak, key, subject] {
      auto s = weak.lock();
      if (!s || !s->alive || !s->onMainLoop || s->registrations.count(key) == 0) return;
      auto callback = s->callback;
      callback(subject, key.second);
    });
  }
}

// --- Call log

void SimWorld::record(SimCall call) {
  call.at = clock_.elapsed();
  calls_.push_back(std::move(call));
}

std::vector<SimCall> SimWorld::callsTo(std::string_view api) const {
  std::vector<SimCall> out;
  for (const auto& c : calls_) {
    if (c.api == api) out.push_back(c);
  }
  return out;
}

std::size_t SimWorld::countCalls(std::string_view api) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const SimCall& c) { return c.api == api; }));
}

}  // namespace tarnhold::os
