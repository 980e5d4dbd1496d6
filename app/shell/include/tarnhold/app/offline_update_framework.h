#pragma once

#include "tarnhold/app/updater.h"

namespace tarnhold::app {

// A scripted update framework (tests, the gallery): it never reaches the network; its answers are fields.
class OfflineUpdateFramework : public UpdateFramework {
 public:
  bool hasReleaseFeed() const override { return releaseFeed; }
  bool canCheckForUpdates() const override { return canCheck; }
  bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool value) override {
    automatic = value;
    if (onChange) onChange();
  }
  void checkForUpdates() override { ++checks; }

  bool releaseFeed = true;
  bool canCheck = false;
  bool automatic = false;
  int checks = 0;
};

}  // namespace tarnhold::app
