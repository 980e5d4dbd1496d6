#pragma once
// A keyboard-shortcut facility in memory: shortcuts stored in a map, nothing grabbed system-wide. Tests press
// keys with release().

#include "tarnhold/app/hotkey_center.h"

#include <map>

namespace tarnhold::app {

class MemoryHotkeyFacility : public HotkeyFacility {
 public:
  void onKeyUp(const std::string& name, std::function<void()> handler) override {
    handlers_[name].push_back(std::move(handler));
  }
  void removeHandlers(const std::string& name) override { handlers_.erase(name); }
  void reset(const std::vector<std::string>& names) override {
    for (const std::string& n : names) shortcuts_.erase(n);
  }
  std::optional<Shortcut> shortcut(const std::string& name) const override {
    auto it = shortcuts_.find(name);
    if (it == shortcuts_.end()) return std::nullopt;
    return it->second;
  }
  void setShortcut(const std::string& name, std::optional<Shortcut> shortcut) override {
    if (shortcut) {
      shortcuts_[name] = *shortcut;
    } else {
      shortcuts_.erase(name);
    }
  }

  // The user releases the name's shortcut: its handlers run when a shortcut is stored.
  void release(const std::string& name) {
    if (!shortcut(name)) return;
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return;
    const std::vector<std::function<void()>> handlers = it->second;
    for (const auto& h : handlers) h();
  }
  std::size_t handlerCount(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? 0 : it->second.size();
  }

 private:
  std::map<std::string, std::vector<std::function<void()>>> handlers_;
  std::map<std::string, Shortcut> shortcuts_;
};

}  // namespace tarnhold::app
