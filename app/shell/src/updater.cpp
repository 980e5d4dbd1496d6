#include "tarnhold/app/updater.h"

#include "tarnhold/app/prompts.h"

namespace tarnhold::app {

Updater::Updater(UpdateFramework& framework, Prompts& prompts) : framework_(framework), prompts_(prompts) {
  framework_.onChange = [this] { observe(); };
  canCheckForUpdates_ = framework_.canCheckForUpdates();
  automaticallyChecksForUpdates_ = framework_.automaticallyChecksForUpdates();
}

Updater::~Updater() {
  framework_.onChange = nullptr;
}

void Updater::observe() {
  const bool can = framework_.canCheckForUpdates();
  const bool automatic = framework_.automaticallyChecksForUpdates();
  if (can == canCheckForUpdates_ && automatic == automaticallyChecksForUpdates_) return;
  canCheckForUpdates_ = can;
  automaticallyChecksForUpdates_ = automatic;
  if (onChange) onChange();
}

void Updater::setAutomaticallyChecksForUpdates(bool value) {
  framework_.setAutomaticallyChecksForUpdates(value);
}

void Updater::checkForUpdates() {
  prompts_.activateApp();
  framework_.checkForUpdates();
}

}  // namespace tarnhold::app
