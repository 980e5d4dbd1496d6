#pragma once

#include "tarnhold/os/url.h"

#include <string>

namespace tarnhold::app {

class Prompts;

// Opens web addresses in the user's browser, through the desktop's opener (never a shell).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Whether the opener accepted the address, and why not.
  virtual os::OpenResult open(const std::string& url) = 0;
};

// Shows a file selected in the file manager: the file manager's D-Bus "ShowItems" call, else the folder that
// holds it opened by the desktop's opener.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Whether the file manager (or the folder's opener) took it, and why not.
  virtual os::OpenResult reveal(const std::string& path) = 0;
};

// An opener that tells the user, in an alert, what could not be opened and why; for the addresses the user
// opens by a click (the about window's links, the help window's).
class AlertingUrlOpener : public UrlOpener {
 public:
  AlertingUrlOpener(UrlOpener& opener, Prompts& prompts) : opener_(opener), prompts_(prompts) {}
  os::OpenResult open(const std::string& url) override;

 private:
  UrlOpener& opener_;
  Prompts& prompts_;
};

}  // namespace tarnhold::app
