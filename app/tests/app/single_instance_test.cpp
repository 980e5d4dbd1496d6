// The instance lock: one holder at a time, the private runtime folder first, the cache folder when the runtime
// folder cannot be used, and a refusal in words when neither can.

#include "tarnhold/app/single_instance.h"
#include "app/command_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnhold::app {
namespace {

using Kind = SingleInstance::Acquired::Kind;

// A runtime folder and a cache folder under one temporary folder, as the places the program would use.
struct Places {
  tarnhold::testing::TempDir temp;
  std::string runtime = temp / "run";
  std::string cache = temp / "cache/Tarnhold";

  Places() { ::mkdir(runtime.c_str(), 0700); }
  std::vector<SingleInstance::Place> list() const {
    return {SingleInstance::Place{runtime, runtime + "/app.lock", runtime + "/app.socket", false},
            SingleInstance::Place{cache, cache + "/instance.lock", cache + "/instance.socket", true}};
  }
};

TEST(SingleInstance, OneHolderUntilItEndsAndTheOthersFindItsPlace) {
  Places places;
  {
    SingleInstance::Acquired first = SingleInstance::acquire(places.list());
    ASSERT_EQ(first.kind, Kind::acquired);
    EXPECT_EQ(first.instance->place().folder, places.runtime);
    EXPECT_TRUE(first.skipped.empty());

    SingleInstance::Acquired second = SingleInstance::acquire(places.list());
    ASSERT_EQ(second.kind, Kind::running);
    EXPECT_EQ(second.running->socketPath, places.runtime + "/app.socket");
    EXPECT_FALSE(std::filesystem::exists(places.cache)) << "a start that finds one running makes nothing";
  }
  EXPECT_EQ(SingleInstance::acquire(places.list()).kind, Kind::acquired) << "released with its holder";
}

TEST(SingleInstance, ARuntimeFolderThatCannotBeUsedFallsBackToTheCacheFolder) {
  struct Case {
    const char* name;
    std::function<bool(const Places&)> spoil;  // false: this machine cannot set the case up
  };
  const std::vector<Case> cases = {
      {"missing", [](const Places& p) { return ::rmdir(p.runtime.c_str()) == 0; }},
      {"a file",
       [](const Places& p) {
         ::rmdir(p.runtime.c_str());
         std::ofstream(p.runtime) << "x";
         return true;
       }},
      {"writable by others", [](const Places& p) { return ::chmod(p.runtime.c_str(), 0777) == 0; }},
      {"another user's", [](const Places& p) { return ::chown(p.runtime.c_str(), 65534, 65534) == 0; }},
      {"its lock file a pipe", [](const Places& p) { return ::mkfifo((p.runtime + "/app.lock").c_str(), 0600) == 0; }},
      {"its lock file a link",
       [](const Places& p) { return ::symlink((p.cache + "/elsewhere").c_str(), (p.runtime + "/app.lock").c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Places places;
    if (!c.spoil(places)) {
      std::cout << "skipped (cannot be set up here): " << c.name << "\n";
      continue;
    }
    SingleInstance::Acquired lock = SingleInstance::acquire(places.list());
    ASSERT_EQ(lock.kind, Kind::acquired);
    EXPECT_EQ(lock.instance->place().folder, places.cache);
    ASSERT_EQ(lock.skipped.size(), 1u);
    EXPECT_EQ(lock.skipped[0].rfind(places.runtime, 0), 0u) << lock.skipped[0];

    struct stat st {};
    ASSERT_EQ(::stat(places.cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the cache folder is made private";
    // A second start decides the same way and finds the first.
    EXPECT_EQ(SingleInstance::acquire(places.list()).kind, Kind::running);
  }
}

TEST(SingleInstance, WithNoUsableFolderItRefusesInOneSentence) {
  Places places;
  ::rmdir(places.runtime.c_str());
  std::ofstream(places.runtime) << "x";
  std::ofstream(places.temp / "cache") << "not a folder";
  SingleInstance::Acquired lock = SingleInstance::acquire(places.list());
  ASSERT_EQ(lock.kind, Kind::unavailable);
  EXPECT_EQ(lock.problem.rfind("Tarnhold can't start: it could not take its instance lock", 0), 0u) << lock.problem;
  EXPECT_NE(lock.problem.find(places.runtime + " (not a folder)"), std::string::npos) << lock.problem;
  EXPECT_NE(lock.problem.find(places.cache), std::string::npos) << lock.problem;
  EXPECT_EQ(lock.problem.back(), '.');
  EXPECT_EQ(lock.problem.find('\n'), std::string::npos);

  EXPECT_EQ(SingleInstance::acquire({}).kind, Kind::unavailable);
}

TEST(SingleInstance, ThePlacesFollowTheEnvironment) {
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  testing::ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
  testing::ScopedEnv home("HOME", "/home/u");
  std::vector<SingleInstance::Place> places = SingleInstance::defaultPlaces();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].lockPath, "/run/user/1000/example.tarnhold.Tarnhold.lock");
  EXPECT_EQ(places[0].socketPath, "/run/user/1000/example.tarnhold.Tarnhold.socket");
  EXPECT_FALSE(places[0].create) << "the session's runtime folder is never made";
  EXPECT_EQ(places[1].lockPath, "/home/u/.cache/Tarnhold/instance.lock") << "a relative XDG path is ignored";
  EXPECT_TRUE(places[1].create);

  testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  places = SingleInstance::defaultPlaces();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].folder, "/home/u/.cache/Tarnhold");
}

}  // namespace
}  // namespace tarnhold::app
