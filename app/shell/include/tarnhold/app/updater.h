#pragma once
// Looks for new versions of Tarnhold. `Updater` mirrors two properties of the update framework for the views
// and brings the application to the front before a check the user asked for; the framework does the work.

#include <functional>

namespace tarnhold::app {

class Prompts;

// What the program needs of an update framework.
class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  // Whether there is anything to check: false in a build without a release feed (distribution packages update
  // through the package manager), where no update control is shown.
  virtual bool hasReleaseFeed() const { return true; }
  // Whether a check the user asks for can start now (false while one runs).
  virtual bool canCheckForUpdates() const = 0;
  // Whether the framework checks on its own schedule; kept in its own preferences.
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
  // A check the user asked for; it always answers the user.
  virtual void checkForUpdates() = 0;
  // Called on the main thread after either property changed.
  std::function<void()> onChange;
};

// The framework of a build without a release feed: nothing to check, nothing to show.
class NoReleaseFeed : public UpdateFramework {
 public:
  bool hasReleaseFeed() const override { return false; }
  bool canCheckForUpdates() const override { return false; }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  void checkForUpdates() override {}
};

class Updater {
 public:
  Updater(UpdateFramework& framework, Prompts& prompts);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Whether the views offer update checks at all (the menu item, the General tab's section, the about window's
  // button).
  bool hasReleaseFeed() const { return framework_.hasReleaseFeed(); }
  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
  void setAutomaticallyChecksForUpdates(bool value);
  // Brings the application to the front, then asks the framework for a check.
  void checkForUpdates();

  // Called after a published value changed.
  std::function<void()> onChange;

  UpdateFramework& framework() { return framework_; }

 private:
  void observe();

  UpdateFramework& framework_;
  Prompts& prompts_;
  bool canCheckForUpdates_ = false;
  bool automaticallyChecksForUpdates_ = false;
};

}  // namespace tarnhold::app
