#pragma once
// The running applications of one read of the workspace's list, found by bundle identifier. Reading the list
// costs a round trip to the X server and a scan of /proc: a caller that asks about many groups (the menu)
// reads it once and asks the index.

#include "tarnhold/layout_group.h"
#include "tarnhold/os/workspace.h"
#include "tarnhold/text.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tarnhold::app {

class RunningAppIndex {
 public:
  explicit RunningAppIndex(const std::vector<os::RunningApplication>& running);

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
};

}  // namespace tarnhold::app
