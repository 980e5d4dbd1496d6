#pragma once
// Opening an address or a file in the application the desktop sets for it, through GIO. A file opens in the
// default application of the content type it was checked as: GIO is never asked to type it again, so a file
// replaced after its check can only reach an application chosen for what was checked. The application is
// started without a shell, the address or file as one argument, its output going to /dev/null.

#include <string>

namespace tarnhold::os {

struct DefaultApplication {
  struct Outcome {
    bool opened = false;
    // Not opened because no application is set to open it (rather than because one failed to start).
    bool noApplication = false;
    std::string error;  // GIO's words when not opened
  };

  // Opens `uri` in the application set for its scheme, else the one GIO finds for what it leads to.
  static Outcome openAddress(const std::string& uri);
  // Opens the file at the absolute `path` in the default application of `contentType`.
  static Outcome openFile(const std::string& path, const std::string& contentType);
};

}  // namespace tarnhold::os
