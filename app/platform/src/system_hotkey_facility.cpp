/*
 * Keeps named global hotkeys whose shortcuts are stored as JSON text in the settings store. A name
 * is grabbed only while it has a key-up handler and a stored usable shortcut, and is not ignored
 * for this run. Grabs are counted per shortcut in holds_, so names sharing a combination grab it
 * once and release it with the last; registered_ maps each grabbed name to its shortcut. A key
 * release runs the handlers of every name registered to that shortcut, and changes to a name are
 * announced to observers.
 */
#include "tarnhold/app/system_hotkey_facility.h"

#include "tarnhold/os/log.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarnhold::app {

// Shared so a Subscription can outlive the facility: its weak pointer then finds nothing to erase.
// Ids only grow.
struct SystemHotkeyFacility::Observers {
  int nextID = 0;
  std::map<int, std::function<void(const std::string&)>> byID;
};

SystemHotkeyFacility::SystemHotkeyFacility(os::SettingsStore& store, os::KeyGrabber& grabber)
    : store_(store), grabber_(grabber), observers_(std::make_shared<Observers>()) {
  grabber_.onRelease = [this](const Shortcut& shortcut) { released(shortcut); };
}

SystemHotkeyFacility::~SystemHotkeyFacility() {
  grabber_.onRelease = nullptr;
  // Each held shortcut is let go once, whatever its count.
  for (const auto& [shortcut, count] : holds_) grabber_.ungrab(shortcut);
}

std::string SystemHotkeyFacility::encode(const Shortcut& shortcut) {
  nlohmann::json object = nlohmann::json::object();
  object["carbonKeyCode"] = shortcut.carbonKeyCode;
  object["carbonModifiers"] = shortcut.carbonModifiers;
  return object.dump();
}

// Refuses text that is not a JSON object, missing or non-integer members, and values outside int:
// an unsigned 3000000000 is above the int maximum and gives none.
std::optional<Shortcut> SystemHotkeyFacility::decode(std::string_view text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto integer = [&json](const char* member) -> std::optional<int> {
    auto it = json.find(member);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return static_cast<int>(v);
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  };
  const std::optional<int> keyCode = integer("carbonKeyCode");
  const std::optional<int> modifiers = integer("carbonModifiers");
  if (!keyCode || !modifiers) return std::nullopt;
  // Held to the recorder's rule: a stored bare letter would be grabbed for the whole desktop.
  const Shortcut shortcut{*keyCode, *modifiers};
  if (!isUsableHotkey(shortcut)) return std::nullopt;
  return shortcut;
}

std::optional<Shortcut> SystemHotkeyFacility::shortcut(const std::string& name) const {
  // An ignored name reads as unset while its text stays in the store, readable through
  // ignoredShortcut.
  if (ignored_.count(name) > 0) return std::nullopt;
  // A stored false (a disabled shortcut) is no text, so it reads as none too.
  const std::optional<std::string> text = store_.stringValue(preferenceKey(name));
  if (!text) return std::nullopt;
  return decode(*text);
}

std::optional<Shortcut> SystemHotkeyFacility::ignoredShortcut(const std::string& name) const {
  if (ignored_.count(name) == 0) return std::nullopt;
  const std::optional<std::string> text = store_.stringValue(preferenceKey(name));
  if (!text) return std::nullopt;
  return decode(*text);
}

void SystemHotkeyFacility::ignoreForThisRun(const std::string& name) {
  // A second call for the same name does nothing, not even an announcement.
  if (!ignored_.insert(name).second) return;
  unregisterName(name);
  announce(name);
}

std::size_t SystemHotkeyFacility::handlerCount(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? 0 : it->second.size();
}

std::optional<Shortcut> SystemHotkeyFacility::registeredShortcut(const std::string& name) const {
  auto it = registered_.find(name);
  if (it == registered_.end()) return std::nullopt;
  return it->second;
}

// Only the first handler of a name grabs, or one after a refused grab; later ones find the name in
// registered_.
void SystemHotkeyFacility::onKeyUp(const std::string& name, std::function<void()> handler) {
  handlers_[name].push_back(std::move(handler));
  registerName(name);
}

void SystemHotkeyFacility::removeHandlers(const std::string& name) {
  handlers_.erase(name);
  unregisterName(name);
}

void SystemHotkeyFacility::reset(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    ignored_.erase(name);
    store_.remove(preferenceKey(name));
    unregisterName(name);
    announce(name);
  }
}

// Returns the grabber's refusal text or nothing. No shortcut clears the name; with handlers, the
// new combination replaces the registered one; without handlers, a combination not held here is
// grabbed and released just to learn whether it is free. Only an accepted shortcut is stored,
// unignored and announced.
std::optional<std::string> SystemHotkeyFacility::setShortcut(const std::string& name,
                                                             std::optional<Shortcut> shortcut) {
  if (!shortcut) {
    ignored_.erase(name);
    store_.remove(preferenceKey(name));
    unregisterName(name);
    announce(name);
    return std::nullopt;
  }
  const std::optional<Shortcut> previous = registeredShortcut(name);
  if (handlerCount(name) > 0) {
    // The same combination as registered needs no new grab.
    if (previous != shortcut) {
      // The new grab first: when it is refused, the old one is still in place.
      if (std::optional<std::string> refusal = hold(*shortcut)) return refusal;
      if (previous) letGo(*previous);
      registered_[name] = *shortcut;
    }
  } else if (holds_.count(*shortcut) == 0) {
    // Nothing listens yet: only ask whether the combination is free, so the recorder can say so now.
    if (std::optional<std::string> refusal = grabber_.grab(*shortcut)) return refusal;
    grabber_.ungrab(*shortcut);
  }
  ignored_.erase(name);
  store_.setString(preferenceKey(name), encode(*shortcut));
  announce(name);
  return std::nullopt;
}

os::Subscription SystemHotkeyFacility::observeChanges(std::function<void(const std::string&)> onChange) {
  const int id = observers_->nextID++;
  observers_->byID[id] = std::move(onChange);
  std::weak_ptr<Observers> weak = observers_;
  return os::Subscription([weak, id] {
    if (auto observers = weak.lock()) observers->byID.erase(id);
  });
}

void SystemHotkeyFacility::registerName(const std::string& name) {
  // A refused grab is logged and leaves the name unregistered until registerName runs again.
  if (handlerCount(name) == 0 || registered_.count(name) > 0) return;
  const std::optional<Shortcut> stored = shortcut(name);
  if (!stored) return;
  if (std::optional<std::string> refusal = hold(*stored)) {
    os::Log::restore().error("hotkey %{public}s not registered: %{public}s", name, *refusal);
    return;
  }
  registered_[name] = *stored;
}

void SystemHotkeyFacility::unregisterName(const std::string& name) {
  auto it = registered_.find(name);
  if (it == registered_.end()) return;
  const Shortcut shortcut = it->second;
  registered_.erase(it);
  letGo(shortcut);
}

// Only the first hold of a shortcut grabs; later ones just count. A refused grab removes the zero
// entry operator[] just made, so holds_ names only shortcuts really grabbed, which setShortcut's
// trial check relies on.
std::optional<std::string> SystemHotkeyFacility::hold(const Shortcut& shortcut) {
  int& count = holds_[shortcut];
  if (count == 0) {
    if (std::optional<std::string> refusal = grabber_.grab(shortcut)) {
      holds_.erase(shortcut);
      return refusal;
    }
  }
  ++count;
  return std::nullopt;
}

void SystemHotkeyFacility::letGo(const Shortcut& shortcut) {
  auto it = holds_.find(shortcut);
  if (it == holds_.end()) return;
  // Two names on one shortcut: the first letGo leaves 1 and the grab stays; the second reaches 0
  // and ungrabs.
  if (--it->second > 0) return;
  holds_.erase(it);
  grabber_.ungrab(shortcut);
}

void SystemHotkeyFacility::released(const Shortcut& shortcut) {
  // Handlers are gathered before any runs, so a handler may change handlers or registrations
  // without breaking this walk.
  std::vector<std::function<void()>> due;
  for (const auto& [name, held] : registered_) {
    if (held != shortcut) continue;
    auto it = handlers_.find(name);
    if (it == handlers_.end()) continue;
    os::Log::restore().info("hotkey %{public}s released", name);
    due.insert(due.end(), it->second.begin(), it->second.end());
  }
  for (const auto& handler : due) handler();
}

void SystemHotkeyFacility::announce(const std::string& name) {
  std::vector<std::function<void(const std::string&)>> due;
  // Copied so an observer may subscribe or unsubscribe while being called.
  for (const auto& [id, observer] : observers_->byID) due.push_back(observer);
  for (const auto& observer : due) observer(name);
}

}  // namespace tarnhold::app
