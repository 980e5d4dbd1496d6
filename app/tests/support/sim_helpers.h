#pragma once
// Small helpers shared by the coordinator and application test worlds: files in temporary folders, and the
// simulated world's displays, windows and applications.

#include "tarnhold/os/sim/sim_world.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnhold::app::testing {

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
