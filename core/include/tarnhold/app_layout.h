#pragma once

#include "tarnhold/date.h"
#include "tarnhold/json.h"
#include "tarnhold/window_slot.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnhold {

// One application's saved windows under one display setup.
struct AppLayout {
  std::string appName;
  Date savedAt{};
  std::vector<WindowSlot> windows;  // capture order; the position is the slot index
  std::optional<std::string> machineID;
  bool autoRestore = true;

  // A copy whose slots without a pattern take one from the layout this one replaces: first from the
  // first previous slot with an equal title, else from the first previous pattern that matches the title.
  AppLayout carryingPatterns(const std::optional<AppLayout>& previous) const;
  AppLayout carryingPatterns(const AppLayout* previous) const;

  // "autoRestore" absent or null reads as on; "machineID" is written only when present.
  static AppLayout decode(json::Value v);
  void encode(json::Writer& w) const;

  friend bool operator==(const AppLayout& a, const AppLayout& b);
};

}  // namespace tarnhold
