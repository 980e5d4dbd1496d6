// The instance lock: one holder at a time, taken beside the layouts file whatever the environment says, the
// socket for a second start in the private runtime folder or else the cache folder and named in the lock for
// a second start to find, and a refusal in words when the lock cannot be taken.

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
#include <vector>

namespace tarnhold::app {
namespace {

using Kind = SingleInstance::Acquired::Kind;

// A data folder, a runtime folder and a cache folder under one temporary folder, as the program would use them.
struct Places {
  tarnhold::testing::TempDir temp;
  std::string data = temp / "data/Tarnhold";
  std::string runtime = temp / "run";
  std::string cache = temp / "cache/Tarnhold";

  Places() { ::mkdir(runtime.c_str(), 0700); }
  SingleInstance::Place place() const { return {data, data + "/instance.lock"}; }
  std::vector<SingleInstance::SocketPlace> sockets() const {
    return {SingleInstance::SocketPlace{runtime, runtime + "/app.socket", false},
            SingleInstance::SocketPlace{cache, cache + "/instance.socket", true}};
  }
  SingleInstance::Acquired acquire() const { return SingleInstance::acquire(place(), sockets()); }
};

TEST(SingleInstance, OneHolderUntilItEndsAndTheOthersFindItsSocket) {
  Places places;
  {
    SingleInstance::Acquired first = places.acquire();
    ASSERT_EQ(first.kind, Kind::acquired);
    EXPECT_EQ(first.instance->place().lockPath, places.data + "/instance.lock");
    EXPECT_EQ(first.instance->socketPath(), places.runtime + "/app.socket");
    EXPECT_TRUE(first.skipped.empty());
    struct stat st {};
    ASSERT_EQ(::stat(places.data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the data folder is made private when it is made";

    SingleInstance::Acquired second = places.acquire();
    ASSERT_EQ(second.kind, Kind::running);
    EXPECT_EQ(second.runningSocketPath, places.runtime + "/app.socket");
    EXPECT_FALSE(std::filesystem::exists(places.cache)) << "a start that finds one running makes nothing";
  }
  EXPECT_EQ(places.acquire().kind, Kind::acquired) << "released with its holder";
}

// A start with XDG_RUNTIME_DIR and one without it, same home, in either order: the lock is in the data folder,
// which both find, so the second is refused and told where the first listens instead of taking a lock of its own.
TEST(SingleInstance, StartsInDifferentEnvironmentsMeetAtTheSameLockAndSocket) {
  Places places;
  testing::ScopedEnv home("HOME", places.temp / "home");
  testing::ScopedEnv data("XDG_DATA_HOME", places.temp / "data");
  testing::ScopedEnv cache("XDG_CACHE_HOME", places.temp / "cache");
  std::optional<SingleInstance::Acquired> first;
  std::string firstSocket;
  {
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", places.runtime);
    first.emplace(SingleInstance::acquire(SingleInstance::defaultPlace(), SingleInstance::defaultSocketPlaces()));
    ASSERT_EQ(first->kind, Kind::acquired);
    EXPECT_EQ(first->instance->place().lockPath, places.data + "/instance.lock");
    firstSocket = first->instance->socketPath();
    EXPECT_EQ(firstSocket, places.runtime + "/example.tarnhold.Tarnhold.socket");
  }
  {
    testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    SingleInstance::Acquired second =
        SingleInstance::acquire(SingleInstance::defaultPlace(), SingleInstance::defaultSocketPlaces());
    ASSERT_EQ(second.kind, Kind::running) << "the second start is refused";
    EXPECT_EQ(second.runningSocketPath, firstSocket) << "and asks the first where it listens";
  }
  first.reset();
  // The other way round.
  {
    testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    first.emplace(SingleInstance::acquire(SingleInstance::defaultPlace(), SingleInstance::defaultSocketPlaces()));
    ASSERT_EQ(first->kind, Kind::acquired);
    firstSocket = first->instance->socketPath();
    EXPECT_EQ(firstSocket, places.cache + "/instance.socket");
  }
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", places.runtime);
  SingleInstance::Acquired second =
      SingleInstance::acquire(SingleInstance::defaultPlace(), SingleInstance::defaultSocketPlaces());
  ASSERT_EQ(second.kind, Kind::running);
  EXPECT_EQ(second.runningSocketPath, firstSocket);
}

TEST(SingleInstance, ARuntimeFolderThatCannotBeUsedMovesOnlyTheSocketToTheCacheFolder) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Places places;
    if (!c.spoil(places)) {
      std::cout << "skipped (cannot be set up here): " << c.name << "\n";
      continue;
    }
    SingleInstance::Acquired lock = places.acquire();
    ASSERT_EQ(lock.kind, Kind::acquired);
    EXPECT_EQ(lock.instance->place().folder, places.data);
    EXPECT_EQ(lock.instance->socketPath(), places.cache + "/instance.socket");
    ASSERT_EQ(lock.skipped.size(), 1u);
    EXPECT_EQ(lock.skipped[0].rfind(places.runtime, 0), 0u) << lock.skipped[0];

    struct stat st {};
    ASSERT_EQ(::stat(places.cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the cache folder is made private";
    // A second start finds the first and where it listens.
    SingleInstance::Acquired second = places.acquire();
    EXPECT_EQ(second.kind, Kind::running);
    EXPECT_EQ(second.runningSocketPath, places.cache + "/instance.socket");
  }
  // Neither folder usable: the lock is held all the same, with no socket.
  Places places;
  ::rmdir(places.runtime.c_str());
  std::ofstream(places.runtime) << "x";
  std::ofstream(places.temp / "cache") << "not a folder";
  SingleInstance::Acquired lock = places.acquire();
  ASSERT_EQ(lock.kind, Kind::acquired);
  EXPECT_EQ(lock.instance->socketPath(), "");
  EXPECT_EQ(lock.skipped.size(), 2u);
  EXPECT_EQ(places.acquire().kind, Kind::running);
}

TEST(SingleInstance, ALockThatCannotBeTakenRefusesInOneSentence) {
  struct Case {
    const char* name;
    std::function<bool(const Places&)> spoil;  // false: this machine cannot set the case up
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a file in the data folder's place",
       [](const Places& p) {
         std::filesystem::create_directories(std::filesystem::path(p.data).parent_path());
         std::ofstream(p.data) << "x";
         return true;
       },
       "not a folder"},
      {"a data folder others may write to",
       [](const Places& p) {
         std::filesystem::create_directories(p.data);
         return ::chmod(p.data.c_str(), 0777) == 0;
       },
       "others may write to it"},
      {"a data folder of another user",
       [](const Places& p) {
         std::filesystem::create_directories(p.data);
         return ::chown(p.data.c_str(), 65534, 65534) == 0;
       },
       "a folder of another user"},
      {"its lock file a pipe",
       [](const Places& p) {
         std::filesystem::create_directories(p.data);
         return ::mkfifo((p.data + "/instance.lock").c_str(), 0600) == 0;
       },
       "its lock file is not a regular file"},
      {"its lock file a link",
       [](const Places& p) {
         std::filesystem::create_directories(p.data);
         return ::symlink((p.temp / "elsewhere").c_str(), (p.data + "/instance.lock").c_str()) == 0;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Places places;
    if (!c.spoil(places)) {
      std::cout << "skipped (cannot be set up here): " << c.name << "\n";
      continue;
    }
    SingleInstance::Acquired lock = places.acquire();
    ASSERT_EQ(lock.kind, Kind::unavailable);
    EXPECT_EQ(lock.problem.rfind("Tarnhold can't start: it could not take its instance lock in " + places.data, 0), 0u)
        << lock.problem;
    if (c.why != nullptr) {
      EXPECT_NE(lock.problem.find(std::string("(") + c.why + ")"), std::string::npos) << lock.problem;
    }
    EXPECT_EQ(lock.problem.back(), '.');
    EXPECT_EQ(lock.problem.find('\n'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(places.cache)) << "nothing more is made";
  }
}

TEST(SingleInstance, ThePlacesFollowTheEnvironment) {
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  testing::ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
  testing::ScopedEnv data("XDG_DATA_HOME", "/home/u/data");
  testing::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(SingleInstance::defaultPlace().lockPath, "/home/u/data/Tarnhold/instance.lock");
  std::vector<SingleInstance::SocketPlace> places = SingleInstance::defaultSocketPlaces();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].socketPath, "/run/user/1000/example.tarnhold.Tarnhold.socket");
  EXPECT_FALSE(places[0].create) << "the session's runtime folder is never made";
  EXPECT_EQ(places[1].socketPath, "/home/u/.cache/Tarnhold/instance.socket") << "a relative XDG path is ignored";
  EXPECT_TRUE(places[1].create);

  testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  testing::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(SingleInstance::defaultPlace().lockPath, "/home/u/.local/share/Tarnhold/instance.lock")
      << "the lock stays beside the layouts file";
  places = SingleInstance::defaultSocketPlaces();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].folder, "/home/u/.cache/Tarnhold");
}

}  // namespace
}  // namespace tarnhold::app
