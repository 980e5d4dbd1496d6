#pragma once
// What this build is: its version, build number and copyright notice, as the about window shows them.

namespace tarnhold::app {

// The version from the build ("0.1.0").
const char* version();
// The build number given to the build (TARNHOLD_BUILD_NUMBER); empty when none was given.
const char* buildNumber();
// The program's copyright notice.
const char* copyrightNotice();

}  // namespace tarnhold::app
