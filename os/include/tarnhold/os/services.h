#pragma once

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/cloud_files.h"
#include "tarnhold/os/host.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/screens.h"
#include "tarnhold/os/settings_store.h"
#include "tarnhold/os/window_server.h"
#include "tarnhold/os/workspace.h"

namespace tarnhold::os {

// Every os interface of one world (the real desktop, or a simulated one), handed to the application's
// services as one bundle. The referenced objects outlive everything built on them.
struct Services {
  Clock& clock;
  MainQueue& mainQueue;
  Accessibility& accessibility;
  WindowServer& windowServer;
  Workspace& workspace;
  Screens& screens;
  Host& host;
  CloudFiles& cloudFiles;
  SettingsStore& settings;
};

}  // namespace tarnhold::os
