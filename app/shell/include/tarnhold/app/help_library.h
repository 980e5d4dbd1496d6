#pragma once
// The help topics shipped with the program.

#include <string>

namespace tarnhold::app {

class HelpLibrary {
 public:
  // `folder`: where the help documents are (":/Help" in the program, a plain folder in tests).
  explicit HelpLibrary(std::string folder) : folder_(std::move(folder)) {}
  HelpLibrary(const HelpLibrary&) = delete;
  HelpLibrary& operator=(const HelpLibrary&) = delete;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace tarnhold::app
