#pragma once

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/workspace.h"

namespace tarnhold::app {

// The one place that asks for the Accessibility permission.
class AccessibilityPermission {
 public:
  // The address that leads the user to grant Accessibility access (the X11 back end only logs it: access is
  // always granted there).
  static constexpr const char* kSettingsAddress =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

  AccessibilityPermission(os::Accessibility& accessibility, os::Workspace& workspace)
      : accessibility_(accessibility), workspace_(workspace) {}

  // Whether the process is trusted now, without any prompt (the check the application state polls).
  bool isTrusted() const { return accessibility_.isProcessTrusted(); }

  // Makes the platform show its permission prompt (it shows none when the permission is granted already)
  // and opens the Accessibility settings page. Both happen on every call; nothing is remembered and
  // nothing is reported.
  void promptAndOpenSettings();

 private:
  os::Accessibility& accessibility_;
  os::Workspace& workspace_;
};

}  // namespace tarnhold::app
