#include "tarnhold/app/sync_identity.h"

#include "../../../core/tests/support/temp_dir.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/uuid.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace tarnhold::app {
namespace {

class FixedHost : public os::Host {
 public:
  std::optional<std::string> id;
  std::uint32_t uid = 1000;
  std::optional<std::string> localizedName() override { return std::nullopt; }
  std::string homeDirectory() override { return "/home/tester"; }
  std::optional<std::string> machineID() override { return id; }
  std::uint32_t userID() override { return uid; }
};

// A settings file that cannot be written: every change is lost.
class UnwritableSettings : public os::MemorySettingsStore {
 public:
  bool setBool(std::string_view, bool) override { return false; }
  bool setString(std::string_view, std::string_view) override { return false; }
};

// A data folder whose files cannot be written.
class UnwritableFiles : public FileSystem {
 public:
  void writeFile(const std::string& path, std::string_view) override { throw FileError("write", path, EROFS); }
};

// The data folder of one test, with the identity's file in it.
struct DataFolder {
  testing::TempDir temp;
  std::string file = temp / "data/Tarnhold/sync-machine-id";

  std::string machineID(os::SettingsStore& settings, os::Host& host, FileSystem& fs = realFileSystem()) const {
    return SyncIdentity::machineID(settings, host, fs, file);
  }
  std::optional<std::string> text() const {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& text, mode_t mode = 0644) const {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
  }
};

TEST(SyncIdentityTest, WithoutAMachineIdentifierOneIsMadeOnceAsAnUpperCaseUUIDAndKept) {
  DataFolder data;
  os::MemorySettingsStore settings;
  FixedHost host;
  const std::string id = data.machineID(settings, host);
  ASSERT_EQ(id.size(), 36u);
  ASSERT_TRUE(Uuid::parse(id).has_value());
  EXPECT_EQ(Uuid::parse(id)->string(), id);  // upper case, canonical grouping
  EXPECT_EQ(settings.stringValue("syncMachineID"), id);
  EXPECT_EQ(data.text(), id + "\n");
  // The next launch reads the same value back.
  EXPECT_EQ(data.machineID(settings, host), id);
  EXPECT_EQ(settings.size(), 1u);
}

TEST(SyncIdentityTest, AStoredIdentifierIsUsedAsItStands) {
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  for (const std::string stored : {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", "", "not a uuid"}) {
    DataFolder data;
    data.write("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9\n");
    os::MemorySettingsStore settings;
    settings.setString("syncMachineID", stored);
    EXPECT_EQ(data.machineID(settings, host), stored);
    EXPECT_EQ(settings.stringValue("syncMachineID"), stored);
  }
}

// Two homes of one user on one computer share the system's machine identifier and the user id, as do
// computers cloned from one image: each home must still get an identifier of its own.
TEST(SyncIdentityTest, HomesThatShareTheSystemsMachineIdentifierGetIdentifiersOfTheirOwn) {
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  struct Home {
    DataFolder data;
    os::MemorySettingsStore settings;
  };
  Home first, second;
  const std::string a = first.data.machineID(first.settings, host);
  const std::string b = second.data.machineID(second.settings, host);
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) EXPECT_NE(id, "3690FFFD-8813-41BB-9E6B-77EA90E4B845") << "not derived";
  // Each keeps its own, in both places, across launches.
  for (auto [home, id] : {std::pair{&first, a}, std::pair{&second, b}}) {
    EXPECT_EQ(home->settings.stringValue("syncMachineID"), id);
    EXPECT_EQ(home->data.text(), id + "\n");
    EXPECT_EQ(home->data.machineID(home->settings, host), id);
  }
}

// A new identifier is random wherever one of the two places keeps it; derived only where neither does.
TEST(SyncIdentityTest, ANewIdentifierIsDerivedOnlyWhenNeitherPlaceCanKeepIt) {
  const std::string derived = "3690FFFD-8813-41BB-9E6B-77EA90E4B845";
  struct Case {
    const char* name;
    bool settingsKeep;
    bool fileKeeps;
  };
  const Case cases[] = {
      {"both keep it", true, true},
      {"only the settings keep it", true, false},
      {"only the file keeps it", false, true},
      {"neither keeps it", false, false},
  };
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder data;
    UnwritableFiles unwritable;
    FileSystem& files = c.fileKeeps ? realFileSystem() : unwritable;
    std::set<std::string> seen;
    os::MemorySettingsStore writable;
    for (int start = 0; start < 2; ++start) {
      UnwritableSettings lost;
      os::SettingsStore& settings = c.settingsKeep ? static_cast<os::SettingsStore&>(writable) : lost;
      seen.insert(data.machineID(settings, host, files));
    }
    ASSERT_EQ(seen.size(), 1u) << "the same at every start";
    EXPECT_EQ(*seen.begin() == derived, !c.settingsKeep && !c.fileKeeps) << *seen.begin();
  }
}

// Known answers of HMAC-SHA256 keyed with the machine identifier over the application id and the user id.
TEST(SyncIdentityTest, DerivedFromTheMachineIdentifierAndTheUser) {
  struct Case {
    const char* machine;
    std::uint32_t uid;
    std::optional<std::string> derived;
  };
  const Case cases[] = {
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8", 1000, "3690FFFD-8813-41BB-9E6B-77EA90E4B845"},
      {"5FA37A9C1D0B4E2A9C3E7F10B2D4C6E8", 1000, "3690FFFD-8813-41BB-9E6B-77EA90E4B845"},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8", 1001, "F029898A-8B90-44F3-8113-3CA1A54B7AFB"},
      {"0123456789abcdef0123456789abcdef", 0, "8ED2A09D-A788-4DA4-80E6-4D81B659C113"},
      {"0123456789abcdef0123456789abcdef", 4294967295u, "EA67050C-D51C-4B99-A6A0-558058E6D133"},
      {"00000000000000000000000000000000", 1000, std::nullopt},
      {"uninitialized", 1000, std::nullopt},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e", 1000, std::nullopt},
      {"5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8 ", 1000, std::nullopt},
      {"5fa37a9c-1d0b-4e2a-9c3e-7f10b2d4", 1000, std::nullopt},
      {"", 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(SyncIdentity::derived(c.machine, c.uid), c.derived);
  }
}

// Three starts with a settings file that cannot be written: each derives the same identifier from the system's,
// so the sync folder gets one document and not one per start.
TEST(SyncIdentityTest, StartsThatCannotStoreTheIdentifierStillShareOne) {
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  std::set<std::string> seen;
  UnwritableFiles unwritable;
  DataFolder data;
  for (int start = 0; start < 3; ++start) {
    UnwritableSettings settings;
    seen.insert(data.machineID(settings, host, unwritable));
  }
  EXPECT_EQ(seen, std::set<std::string>{"3690FFFD-8813-41BB-9E6B-77EA90E4B845"});
  EXPECT_FALSE(data.text());

  // A malformed machine identifier falls back to a random identifier, kept where it can be.
  host.id = "not hexadecimal at all, thirty-two";
  os::MemorySettingsStore settings;
  const std::string made = data.machineID(settings, host);
  EXPECT_TRUE(Uuid::parse(made).has_value());
  EXPECT_EQ(settings.stringValue("syncMachineID"), made);
}

// Settings that cannot be written and no usable system identifier: the data folder keeps the identity, so every
// start has the same one, and whichever of the two places lost it gets it back from the other.
TEST(SyncIdentityTest, WhenTheSettingsCannotKeepItTheDataFolderDoes) {
  FixedHost host;  // no machine identifier
  DataFolder data;
  std::set<std::string> seen;
  for (int start = 0; start < 3; ++start) {
    UnwritableSettings settings;
    seen.insert(data.machineID(settings, host));
  }
  ASSERT_EQ(seen.size(), 1u);
  const std::string id = *seen.begin();
  EXPECT_EQ(data.text(), id + "\n");

  // Settings lost, the file kept: the same identity, and the settings have it again.
  os::MemorySettingsStore settings;
  EXPECT_EQ(data.machineID(settings, host), id);
  EXPECT_EQ(settings.stringValue("syncMachineID"), id);

  // The file lost, the settings kept: the file has it again.
  std::filesystem::remove(data.file);
  EXPECT_EQ(data.machineID(settings, host), id);
  EXPECT_EQ(data.text(), id + "\n");

  // The file gives way to the settings when they differ.
  data.write("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9\n");
  EXPECT_EQ(data.machineID(settings, host), id);
  EXPECT_EQ(data.text(), id + "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(data.file).parent_path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary is left beside it";
}

TEST(SyncIdentityTest, TheDataFolderFileIsReadStrictly) {
  const std::string kept = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
  struct Case {
    const char* name;
    std::function<void(const DataFolder&)> place;
    bool read;
  };
  const Case cases[] = {
      {"a UUID and a line feed", [&](const DataFolder& d) { d.write(kept + "\n"); }, true},
      {"in lower case", [&](const DataFolder& d) { d.write("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9\n"); }, true},
      {"without its line feed", [&](const DataFolder& d) { d.write(kept); }, false},
      {"with white space", [&](const DataFolder& d) { d.write(" " + kept + "\n"); }, false},
      {"two lines", [&](const DataFolder& d) { d.write(kept + "\n" + kept + "\n"); }, false},
      {"no UUID", [&](const DataFolder& d) { d.write("this computer\n"); }, false},
      {"writable by others", [&](const DataFolder& d) { d.write(kept + "\n", 0666); }, false},
      {"writable by the group", [&](const DataFolder& d) { d.write(kept + "\n", 0664); }, false},
      {"a link to such a file",
       [&](const DataFolder& d) {
         std::filesystem::create_directories(std::filesystem::path(d.file).parent_path());
         std::ofstream(d.temp / "elsewhere") << kept << "\n";
         std::filesystem::create_symlink(d.temp / "elsewhere", d.file);
       },
       false},
      {"a folder", [&](const DataFolder& d) { std::filesystem::create_directories(d.file); }, false},
  };
  FixedHost host;
  host.id = "5fa37a9c1d0b4e2a9c3e7f10b2d4c6e8";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder data;
    c.place(data);
    UnwritableSettings settings;
    const std::string id = data.machineID(settings, host);
    EXPECT_EQ(Uuid::parse(id) == Uuid::parse(kept), c.read) << id;
  }
}

}  // namespace
}  // namespace tarnhold::app
