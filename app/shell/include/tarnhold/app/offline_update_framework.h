#pragma once

#include "tarnhold/app/updater.h"

namespace tarnhold::app {

// An update framework that never checks: no check can start and nothing runs on a schedule.
class OfflineUpdateFramework : public UpdateFramework {
 public:
  bool canCheckForUpdates() const override { return canCheck; }
  bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool value) override {
    automatic = value;
    if (onChange) onChange();
  }
  void checkForUpdates() override { ++checks; }

  bool canCheck = false;
  bool automatic = false;
  int checks = 0;
};

}  // namespace tarnhold::app
