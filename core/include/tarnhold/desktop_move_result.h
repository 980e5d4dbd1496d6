#pragma once

#include <cstdint>

namespace tarnhold {

// The outcome of moving a window to a Desktop.
struct DesktopMoveResult {
  enum class Kind {
    moved,           // the window now stands on the requested Desktop
    alreadyThere,    // nothing had to be done
    desktopMissing,  // the display has fewer Desktops than asked for; `available` says how many
    failed,          // attempted or prepared, and it did not take
    unsupported,     // this implementation, or the system right now, cannot move windows between Desktops
  };

  Kind kind = Kind::unsupported;
  std::int64_t available = 0;  // desktopMissing only

  static DesktopMoveResult moved() { return {Kind::moved, 0}; }
  static DesktopMoveResult alreadyThere() { return {Kind::alreadyThere, 0}; }
  static DesktopMoveResult desktopMissing(std::int64_t available) { return {Kind::desktopMissing, available}; }
  static DesktopMoveResult failed() { return {Kind::failed, 0}; }
  static DesktopMoveResult unsupported() { return {Kind::unsupported, 0}; }

  // Same case; two desktopMissing values also need the same `available`.
  friend bool operator==(const DesktopMoveResult& a, const DesktopMoveResult& b) {
    return a.kind == b.kind && (a.kind != Kind::desktopMissing || a.available == b.available);
  }
};

}  // namespace tarnhold
