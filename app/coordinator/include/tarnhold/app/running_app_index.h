#pragma once
// The running applications of one read of the workspace's list, found by bundle identifier. Reading the list
// costs a round trip to the X server and a scan of /proc: a caller that asks about many groups (the menu)
// reads it once and asks the index. One application may run several processes (a terminal with one per
// window): the first of them stands for the application, here and in every list built from the index.

#include "tarnhold/layout_group.h"
#include "tarnhold/os/workspace.h"
#include "tarnhold/text.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnhold::app {

class RunningAppIndex {
 public:
  explicit RunningAppIndex(const std::vector<os::RunningApplication>& running);

  // The regular applications, one per identifier, in the workspace's order: what the lists show. The program's
  // own process is never among them (the workspace lists it as an accessory, as a tray utility).
  const std::vector<os::RunningApplication>& applications() const& { return applications_; }
  // Of an index read just now: a copy, so a loop over it outlives the index.
  std::vector<os::RunningApplication> applications() && { return std::move(applications_); }
  // The first running, not terminated application with the identifier, in the workspace's order; null when
  // none runs.
  const os::RunningApplication* find(const std::string& bundleID) const;
  // The first running, not terminated application of each member, in the group's order; members that do not
  // run add nothing.
  std::vector<os::RunningApplication> members(const LayoutGroup& group) const;
  // Whether any member of the group runs.
  bool anyMemberRunning(const LayoutGroup& group) const;

 private:
  std::unordered_map<std::string, os::RunningApplication, text::Hash, text::Equal> first_;
  std::vector<os::RunningApplication> applications_;
};

}  // namespace tarnhold::app
