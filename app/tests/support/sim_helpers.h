#pragma once
// Small helpers shared by the coordinator and application test worlds: files in temporary folders, a file
// system that fails on request, and the simulated world's displays, windows and applications.

#include "tarnhold/file_system.h"
#include "tarnhold/os/sim/sim_world.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tarnhold::app::testing {

// The real file system. Writes fail while `failWrites` is set (or once `writesLeft` runs out), as a full disk
// would make them.
class FaultyFileSystem : public FileSystem {
 public:
  bool failWrites = false;
  std::optional<int> writesLeft;
  bool failMoves = false;
  bool failCopies = false;
  bool failFolderFlushes = false;
  void writeFile(const std::string& path, std::string_view bytes) override {
    if (writesLeft && (*writesLeft)-- <= 0) failWrites = true;
    if (failWrites) throw FileError("write", path, ENOSPC);
    FileSystem::writeFile(path, bytes);
  }
  void move(const std::string& from, const std::string& to) override {
    if (failMoves) throw FileError("move", from, EACCES);
    FileSystem::move(from, to);
  }
  void copy(const std::string& from, const std::string& to) override {
    if (failCopies) throw FileError("copy", from, EACCES);
    FileSystem::copy(from, to);
  }
  void syncFolder(const std::string& folder) override {
    if (failFolderFlushes) throw FileError("flush", folder, EIO);
    FileSystem::syncFolder(folder);
  }
};

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline os::SimWindow simWindow(std::string title, os::Rect frame) {
  os::SimWindow w;
  w.title = std::move(title);
  w.frame = frame;
  return w;
}

inline os::SimApp simApp(std::string bundleID, std::string name) {
  os::SimApp a;
  a.bundleID = std::move(bundleID);
  a.name = std::move(name);
  return a;
}

// A program without a desktop entry that is on the search path under its identifier: installed, but only its
// process can show how it is started.
inline os::SimApp simProgramOnPath(const std::string& name) {
  os::SimApp a = simApp(name, name);
  a.hasDesktopEntry = false;
  a.programOnPath = true;
  return a;
}

inline os::SimDisplay simDisplay(std::uint32_t number, std::string uuid, std::string name, os::Rect frame,
                                 bool builtIn = false, int desktops = 1) {
  os::SimDisplay d;
  d.number = number;
  d.uuid = std::move(uuid);
  d.name = std::move(name);
  d.frame = frame;
  d.builtIn = builtIn;
  // Fixed Desktop ids, so that windows keep their Desktops when the set of displays changes.
  for (int i = 1; i <= desktops; ++i) d.spaces.push_back(os::ManagedSpace{0, number * 100 + i});
  return d;
}

}  // namespace tarnhold::app::testing
