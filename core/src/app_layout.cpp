#include "tarnhold/app_layout.h"

#include "tarnhold/bounded_regex.h"
#include "tarnhold/text.h"

namespace tarnhold {

AppLayout AppLayout::carryingPatterns(const std::optional<AppLayout>& previous) const {
  return carryingPatterns(previous ? &*previous : nullptr);
}

AppLayout AppLayout::carryingPatterns(const AppLayout* previous) const {
  AppLayout result = *this;
  if (previous == nullptr) return result;
  // One budget for every search of this carrying over, as in a window matching.
  RegexBudget budget;
  for (WindowSlot& slot : result.windows) {
    if (slot.titlePattern) continue;

    // Only the first previous slot with an equal title counts here.
    const WindowSlot* sameTitle = nullptr;
    for (const WindowSlot& old : previous->windows) {
      if (text::equal(old.title, slot.title)) {
        sameTitle = &old;
        break;
      }
    }
    if (sameTitle != nullptr && sameTitle->titlePattern) {
      slot.titlePattern = sameTitle->titlePattern;  // taken as it stands, without compiling it
      continue;
    }

    for (const WindowSlot& old : previous->windows) {
      if (!old.titlePattern || old.titlePattern->empty()) continue;
      const std::optional<BoundedRegex> regex = BoundedRegex::compile(*old.titlePattern);
      if (regex && regex->search(slot.title, budget)) {
        slot.titlePattern = old.titlePattern;
        break;
      }
    }
  }
  return result;
}

namespace {
constexpr json::Keys kAppLayoutKeys{"appName", "autoRestore", "machineID", "savedAt", "windows"};
}  // namespace

AppLayout AppLayout::decode(json::Value v) {
  const json::Members<kAppLayoutKeys> m(v);
  // Built in place, members in the order they are declared (and checked).
  const auto owner = m.find("machineID");
  const auto restore = m.find("autoRestore");
  return AppLayout{
      .appName = std::string(m.at("appName").string()),
      .savedAt = m.at("savedAt").date(),
      .windows = json::decodeArray<WindowSlot>(m.at("windows")),
      .machineID = owner ? std::optional<std::string>(std::in_place, owner->string()) : std::nullopt,
      .autoRestore = restore ? restore->boolean() : true,
  };
}

void AppLayout::encode(json::Writer& w) const {
  w.beginObject();
  w.member("appName", appName);
  w.member("autoRestore", autoRestore);
  if (machineID) w.member("machineID", *machineID);
  w.member("savedAt", savedAt);
  w.member("windows", windows);
  w.endObject();
}

bool operator==(const AppLayout& a, const AppLayout& b) {
  if (a.machineID.has_value() != b.machineID.has_value()) return false;
  if (a.machineID && !text::equal(*a.machineID, *b.machineID)) return false;
  return text::equal(a.appName, b.appName) && a.savedAt == b.savedAt && a.windows == b.windows &&
         a.autoRestore == b.autoRestore;
}

}  // namespace tarnhold
