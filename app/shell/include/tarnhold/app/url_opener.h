#pragma once

#include <string>

namespace tarnhold::app {

// Opens web addresses in the user's browser, through the desktop's opener (never a shell).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Answers whether the opener accepted the address.
  virtual bool open(const std::string& url) = 0;
};

// Shows a file selected in the file manager: the file manager's D-Bus "ShowItems" call, else the folder that
// holds it opened by the desktop's opener.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  virtual void reveal(const std::string& path) = 0;
};

}  // namespace tarnhold::app
