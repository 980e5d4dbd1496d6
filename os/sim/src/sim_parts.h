/*
 * Declares the simulated os interfaces (accessibility and its observers, desktop mover and server,
 * window server, workspace, screens, host) and defines the world's observer state and notification
 * registry helpers. Each class holds a reference to one SimWorld, which must outlive it. The
 * window server owns a desktop server, which owns a mover, all built on the same world. subscribe
 * and notify share a registry: subscriptions add and remove callbacks by id, and notify posts one
 * block to the world's loop that delivers to them later.
 */
#pragma once
// The os interfaces of the simulated world; each reads and changes the world it belongs to.

#include "tarnhold/os/sim/sim_world.h"

#include <set>
#include <type_traits>
#include <utility>

namespace tarnhold::os {

// Shared between a SimObserver and the world's observer list; the set makes a second registration
// of the same element and name detectable.
struct SimWorld::ObserverState {
  Pid pid = 0;
  ObserverCallback callback;
  std::set<std::pair<std::pair<bool, std::uint64_t>, std::string>> registrations;  // (app?, element), name
  bool onMainLoop = false;
  // False once the SimObserver has been destroyed.
  bool alive = true;

  // Any application element maps to (true, 0); a window with id 42 maps to (false, 42).
  static std::pair<bool, std::uint64_t> key(const Element& e) { return {e.isApplication, e.isApplication ? 0 : e.id}; }
};

class SimObserver : public AccessibilityObserver {
 public:
  SimObserver(SimWorld& world, std::shared_ptr<SimWorld::ObserverState> state)
      : world_(world), state_(std::move(state)) {}
  ~SimObserver() override;
  AXError addNotification(const Element& element, std::string_view notification) override;
  AXError removeNotification(const Element& element, std::string_view notification) override;
  void addToMainLoop() override;
  void removeFromMainLoop() override;

 private:
  SimWorld& world_;
  std::shared_ptr<SimWorld::ObserverState> state_;
};

class SimAccessibility : public Accessibility {
 public:
  explicit SimAccessibility(SimWorld& world) : world_(world) {}
  AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute, const AttributeValue& value) override;
  std::shared_ptr<WorkItem> setAttributeValueAsync(const Element& element, std::string_view attribute,
                                                   const AttributeValue& value, WriteAnswer answer) override;
  ObserverResult createObserver(Pid pid, ObserverCallback callback) override;
  bool isProcessTrusted() override;
  bool isProcessTrustedWithPrompt() override;
  bool canBeUntrusted() override;
  PrivateElementCalls lookUpPrivateElementCalls() override;

 private:
  // The write's effect on the world, and its answer.
  AXError write(const Element& element, std::string_view attribute, const AttributeValue& value);

  SimWorld& world_;
};

class SimDesktopMover : public DesktopMover {
 public:
  explicit SimDesktopMover(SimWorld& world) : world_(world) {}
  std::unique_ptr<MoveOperation> createMoveOperation(const std::vector<WindowNumber>& windows, SpaceID space) override;
  std::int64_t perform(MoveOperation& operation) override;

 private:
  SimWorld& world_;
};

class SimDesktopServer : public DesktopServer {
 public:
  // The mover works on the same world as its desktop server.
  explicit SimDesktopServer(SimWorld& world) : world_(world), mover_(world) {}
  ConnectionID mainConnectionID() override { return 7; }
  std::optional<std::vector<ManagedDisplaySpaces>> copyManagedDisplaySpaces(ConnectionID connection) override;
  std::optional<std::vector<SpaceID>> copySpacesForWindows(ConnectionID connection, int mask,
                                                           const std::vector<WindowNumber>& windows) override;
  MoverLookup lookUpMover() override;

 private:
  SimWorld& world_;
  SimDesktopMover mover_;
};

class SimWindowServer : public WindowServer {
 public:
  explicit SimWindowServer(SimWorld& world) : world_(world), desktops_(world) {}
  std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOption option, WindowNumber relativeTo) override;
  DesktopServer* lookUpDesktopServer() override;

 private:
  SimWorld& world_;
  SimDesktopServer desktops_;
};

class SimWorkspace : public Workspace {
 public:
  explicit SimWorkspace(SimWorld& world) : world_(world) {}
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
  OpenResult answer(const std::string& addressOrPath);

  SimWorld& world_;
};

class SimScreens : public Screens {
 public:
  explicit SimScreens(SimWorld& world) : world_(world) {}
  std::optional<std::vector<Screen>> screens() override;
  std::optional<std::string> displayUUID(std::uint32_t displayNumber) override;
  bool isBuiltIn(std::uint32_t displayNumber) override;
  Subscription observeScreenParameters(std::function<void()> onChange) override;

 private:
  SimWorld& world_;
};

// One object serves as both Host and CloudFiles for the same world.
class SimHost : public Host, public CloudFiles {
 public:
  explicit SimHost(SimWorld& world) : world_(world) {}
  std::optional<std::string> localizedName() override;
  std::string homeDirectory() override;
  std::optional<std::string> machineID() override;
  std::uint32_t userID() override;
  std::optional<DownloadStatus> downloadStatus(const std::string& path) override;
  bool startDownloading(const std::string& path) override;

 private:
  SimWorld& world_;
};

// Registries of notification callbacks: a subscription removes its entry; a delivery already queued looks
// its callback up when it runs, so an ended subscription receives nothing.
template <class F>
Subscription SimWorld::subscribe(const std::shared_ptr<Registry<F>>& registry, F callback) {
  // Ids only increase and are never reused, so ending an old subscription cannot remove a newer
  // callback.
  const std::uint64_t id = registry->next++;
  registry->callbacks.emplace(id, std::move(callback));
  std::weak_ptr<Registry<F>> weak = registry;
  // The subscription holds the registry weakly, so ending it after the registry is gone does
  // nothing.
  return Subscription([weak, id] {
    if (auto r = weak.lock()) r->callbacks.erase(id);
  });
}

// std::type_identity_t makes A deduced from the registry alone, so the arguments convert to its
// parameter types.
template <class... A>
void SimWorld::notify(const std::shared_ptr<Registry<std::function<void(A...)>>>& registry,
                      std::type_identity_t<A>... args) {
  // The ids are taken now: a callback subscribed after notify but before delivery is not called.
  // The arguments are copied into the posted block.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, f] : registry->callbacks) ids.push_back(id);
  std::weak_ptr<Registry<std::function<void(A...)>>> weak = registry;
  loop_.post([weak, ids, args...] {
    for (std::uint64_t id : ids) {
      auto r = weak.lock();
      // Delivery stops if the registry is gone; a callback whose subscription ended is skipped,
      // and the rest are still called in id order.
      if (!r) return;
      auto it = r->callbacks.find(id);
      if (it == r->callbacks.end()) continue;
      auto f = it->second;  // a copy: the callback may end its own subscription
      f(args...);
    }
  });
}

// Renders an attribute value as text for a recorded call's detail.
std::string describe(const AttributeValue& value);

}  // namespace tarnhold::os
