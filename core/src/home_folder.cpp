#include "tarnhold/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace tarnhold::home {

namespace {

std::string fromEnvironmentOrPasswd() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && env[0] == '/') return env;

  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return {};
}

Provider& current() {
  static Provider provider;
  return provider;
}

}  // namespace

std::string folder() {
  const Provider& p = current();
  std::string path = p ? p() : fromEnvironmentOrPasswd();
  if (path.empty() || path.front() != '/') return {};
  // Stripping also empties "/": as a home folder it would turn every absolute path into "~/...", which
  // another machine would then read below its own home folder, so it counts as none.
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

Provider setProvider(Provider provider) {
  return std::exchange(current(), std::move(provider));
}

}  // namespace tarnhold::home
