#include "tarnhold/app/accessibility_permission.h"

#include "tarnhold/os/url.h"

namespace tarnhold::app {

void AccessibilityPermission::promptAndOpenSettings() {
  // The answer is not used: the application state learns of the permission through its periodic check.
  (void)accessibility_.isProcessTrustedWithPrompt();
  const std::string address = kSettingsAddress;
  if (!os::urlScheme(address)) return;
  (void)workspace_.openURL(address);
}

}  // namespace tarnhold::app
