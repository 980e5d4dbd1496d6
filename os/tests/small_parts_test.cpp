// The small helpers of the os layer: addresses, remote tokens, the memory settings store, the host.

#include "tarnhold/os/accessibility.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/posix_host.h"
#include "tarnhold/os/subscription.h"
#include "tarnhold/os/system_clock.h"
#include "tarnhold/os/url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace tarnhold::os {
namespace {

// Each case shows a rule: a scheme must start with a letter and come before any slash, may hold
// dots, pluses and hyphens, and an address with nothing before the colon has none.
TEST(UrlScheme, OnlyAddressesThatBeginWithASchemeHaveOne) {
  struct Case {
    const char* address;
    std::optional<std::string_view> scheme;
  };
  const Case cases[] = {
      {"https://tarnhold.example/", "https"},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "x-apple.systempreferences"},
      {"mailto:a@b.example", "mailto"},
      {"svn+ssh://host/x", "svn+ssh"},
      {"example.com", std::nullopt},
      {"example.com/a:b", std::nullopt},
      {"-o:evil", std::nullopt},
      {"1http://x", std::nullopt},
      {":nothing", std::nullopt},
      {"", std::nullopt},
      {"/home/u/file:1", std::nullopt},
  };
  // Streaming the address names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(urlScheme(c.address), c.scheme) << c.address;
}

TEST(RemoteToken, HasTheTwentyByteLittleEndianLayout) {
  const RemoteToken t = makeRemoteToken(812, 0x0102030405060708ull);
  // 812 is 0x032c, so the first bytes are 0x2c and 0x03; bytes 8 to 11 are a fixed marker and the
  // last eight hold the element number with its lowest byte first.
  const RemoteToken expected = {0x2c, 0x03, 0x00, 0x00, 0,    0,    0,    0,    0x6f, 0x63,
                                0x6f, 0x63, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(t, expected);
  auto fields = parseRemoteToken(t);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->pid, 812);
  EXPECT_EQ(fields->elementNumber, 0x0102030405060708ull);

  RemoteToken bad = t;
  // Changing one marker byte must make the token unreadable.
  bad[8] = 0;
  EXPECT_FALSE(parseRemoteToken(bad));
  // A token one byte short of twenty is refused as well.
  EXPECT_FALSE(parseRemoteToken(std::span<const std::uint8_t>(t.data(), 19)));
}

TEST(MemorySettingsStore, KeepsTypedValues) {
  MemorySettingsStore s;
  EXPECT_FALSE(s.boolValue("hasShownWelcome"));
  s.setBool("hasShownWelcome", true);
  s.setString("syncMachineID", "abc");
  EXPECT_EQ(s.boolValue("hasShownWelcome"), true);
  EXPECT_EQ(s.stringValue("syncMachineID"), "abc");
  // A value of another type reads as absent.
  EXPECT_FALSE(s.stringValue("hasShownWelcome"));
  EXPECT_FALSE(s.boolValue("syncMachineID"));
  // Writing a string over a bool replaces it, and an empty string still counts as present.
  s.setString("hasShownWelcome", "");
  EXPECT_EQ(s.stringValue("hasShownWelcome"), "");
  s.remove("hasShownWelcome");
  // Removing a key that was never set must be harmless.
  s.remove("never there");
  EXPECT_FALSE(s.contains("hasShownWelcome"));
  // Only syncMachineID is left.
  EXPECT_EQ(s.size(), 1u);
}

TEST(Subscription, EndsOnceWhetherCancelledOrDestroyed) {
  int ended = 0;
  {
    Subscription s([&] { ++ended; });
    EXPECT_TRUE(s.isActive());
    s.cancel();
    // A second cancel must not run the callback again.
    s.cancel();
    EXPECT_FALSE(s.isActive());
  }
  EXPECT_EQ(ended, 1);
  {
    Subscription a([&] { ++ended; });
    // The move hands the registration to b, so a ends nothing when destroyed.
    Subscription b = std::move(a);
    Subscription c([&] { ended += 10; });
    c = std::move(b);  // ends c's own registration first
    // 1 from the first block plus c's 10.
    EXPECT_EQ(ended, 11);
  }
  // Only c holds a live registration at scope end, adding the last 1.
  EXPECT_EQ(ended, 12);
}

// Saves a variable's earlier value and puts it back, or unsets it, on destruction so later tests
// see the environment unchanged; a null value unsets the variable.
struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    if (value != nullptr) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~EnvGuard() {
    if (old) {
      setenv(name.c_str(), old->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

TEST(PosixHost, HomeComesFromTheEnvironmentAndFilesAreCurrent) {
  EnvGuard home("HOME", "/tmp/tarnhold-home-test/");
  PosixHost host;
  // The trailing slash of HOME is dropped.
  EXPECT_EQ(host.homeDirectory(), "/tmp/tarnhold-home-test");
  // The path need not exist to read as current.
  EXPECT_EQ(host.downloadStatus("/tmp/tarnhold-home-test/Sync/layouts-x.json"), DownloadStatus::current);
  if (auto name = host.localizedName()) {
    EXPECT_FALSE(name->empty());
  }
}

TEST(PosixHost, WithoutAUsableHomeVariableUsesThePasswordDatabase) {
  EnvGuard home("HOME", "relative/path");
  PosixHost host;
  const std::string dir = host.homeDirectory();
  EXPECT_NE(dir, "relative/path");
  // Whatever the fallback finds is either empty or absolute.
  EXPECT_TRUE(dir.empty() || dir.front() == '/');
}

}  // namespace
}  // namespace tarnhold::os
