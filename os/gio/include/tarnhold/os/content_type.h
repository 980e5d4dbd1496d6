#pragma once
// What the desktop's opener takes a file for: its content type as GIO guesses it from the file's name and
// first bytes through the shared MIME database, the same guess the opener makes when it picks the
// application. The database is loaded on the first guess, not at start.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnhold::os {

struct ContentType {
  std::string name;  // "application/pdf", "application/x-ms-dos-executable"
  // Opening it could run code: programs, scripts, desktop launchers, Java archives, Windows programs and
  // scripts, software packages and installers of every kind, and disk images. Told by the type (or a type it
  // is a kind of) and by the file's name.
  bool canRunCode = false;
};

// How many bytes from the start of a file the guess looks at.
inline constexpr std::size_t kContentSniffBytes = 4096;

// The content type of a file named `fileName` (the last component of its path) that begins with `head`.
ContentType guessContentType(std::string_view fileName, std::string_view head);

}  // namespace tarnhold::os
