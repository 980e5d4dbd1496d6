#pragma once
// What the desktop's opener takes a file for: its content type as GIO guesses it from the file's name and
// first bytes through the shared MIME database, the same guess the opener makes when it picks the
// application. The database is loaded on the first guess, not at start, and read again when it changes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnhold::os {

struct ContentType {
  std::string name;  // "application/pdf", "application/x-ms-dos-executable"
  // Opening it could run code or install software: told by the type (contentTypeCanRunCode) and, for what the
  // database does not know or takes for something else, by the file's name.
  bool canRunCode = false;
};

// How many bytes from the start of a file the guess looks at.
inline constexpr std::size_t kContentSniffBytes = 4096;

// Whether opening a file of this content type could run code or install software, by what the type is in the
// shared MIME database as its files are now: a type that is, or is a kind of, a script or the source of an
// interpreted language, a program, byte code (Flash movies included), a build description (a makefile, a CMake,
// Meson, Gradle or Maven project, an RPM spec), a game engine's project or scene, a WinHelp file, a launcher, a
// software package or installer, an extension, add-on, theme or widget of another program, or a disk or virtual
// machine image. Plain text, source of compiled languages, JSON and documents, images, audio and video of every
// kind are not, nor are documents whose program asks before it runs what they carry (office documents with
// macros, Blender files, compiled help). True for every type when GIO is not available.
bool contentTypeCanRunCode(const std::string& type);

// The content type of a file named `fileName` (the last component of its path) that begins with `head`.
ContentType guessContentType(std::string_view fileName, std::string_view head);

}  // namespace tarnhold::os
