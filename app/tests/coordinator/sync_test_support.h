#pragma once
// Machines for sync tests: each with its own data folder, layouts store, settings and host name, all sharing
// one sync folder, one clock and one main queue, so several of them run in one process.

#include "../../../core/tests/support/temp_dir.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/sync_identity.h"
#include "tarnhold/app/synced_layouts.h"
#include "tarnhold/file_system.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/cloud_files.h"
#include "tarnhold/os/host.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/memory_settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnhold::app {

// Readable failure messages for statuses.
inline void PrintTo(const SyncStatus& status, std::ostream* os) {
  if (const auto* idle = status.asIdle()) {
    *os << "idle(" << (idle->lastSync ? date::formatISO8601(*idle->lastSync).value_or("?") : "none") << ", [";
    for (const std::string& peer : idle->peers) *os << peer << ";";
    *os << "])";
  } else if (const auto* error = status.asError()) {
    *os << "error(" << error->message << ")";
  } else {
    *os << (status.isOff() ? "off" : "syncing");
  }
}

}  // namespace tarnhold::app

namespace tarnhold::app::testing {

using tarnhold::testing::TempDir;

// The names in a folder, sorted.
inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The peers of an idle status; for any other status a failure, and no peers.
inline std::vector<std::string> idlePeers(const SyncStatus& status) {
  if (const auto* idle = status.asIdle()) return idle->peers;
  ADD_FAILURE() << "the status is not idle: " << ::testing::PrintToString(status);
  return {};
}

// A host with a chosen name and home folder, whose cloud files are current unless a test says otherwise.
class TestHost : public os::Host, public os::CloudFiles {
 public:
  std::optional<std::string> name;
  std::string home = "/nonexistent-home";
  std::map<std::string, std::optional<os::DownloadStatus>> statuses;  // by path; absent: current
  std::vector<std::string> downloadRequests;

  std::optional<std::string> localizedName() override { return name; }
  std::string homeDirectory() override { return home; }
  std::optional<os::DownloadStatus> downloadStatus(const std::string& path) override {
    auto it = statuses.find(path);
    return it == statuses.end() ? std::optional(os::DownloadStatus::current) : it->second;
  }
  bool startDownloading(const std::string& path) override {
    downloadRequests.push_back(path);
    return true;
  }
};

// The real file system, recording each call, with a hook that may throw to fake a failure.
class RecordingFileSystem : public FileSystem {
 public:
  struct Call {
    std::string operation;
    std::string path;
  };
  std::vector<Call> calls;
  // Called before each operation with its name ("list", "readFile", "writeFile", "move", "remove", ...).
  std::function<void(const std::string& operation, const std::string& path)> before;

  // Fails every `operation` on a path inside `folder` with `code`, until cleared with heal().
  void fail(std::string operation, std::string folder, int code = ENOSPC) {
    before = [operation, folder, code](const std::string& op, const std::string& p) {
      // The verbs the real file system puts in its errors.
      static const std::map<std::string, std::string> verbs = {{"writeFile", "write"},
                                                               {"readFile", "read"},
                                                               {"createDirectories", "create the folder"},
                                                               {"syncFolder", "flush"}};
      auto verb = verbs.find(op);
      // A folder flush names the folder itself.
      const std::string where = op == "syncFolder" ? p : path::folder(p);
      if (op == operation && where == folder) throw FileError(verb == verbs.end() ? op : verb->second, p, code);
    };
  }
  void heal() { before = nullptr; }

  std::size_t count(const std::string& operation, const std::string& p) const {
    std::size_t n = 0;
    for (const Call& c : calls) n += (c.operation == operation && c.path == p) ? 1 : 0;
    return n;
  }
  // Calls of `operation` on entries directly inside `folder`.
  std::size_t countIn(const std::string& operation, const std::string& folder) const {
    std::size_t n = 0;
    for (const Call& c : calls) n += (c.operation == operation && path::folder(c.path) == folder) ? 1 : 0;
    return n;
  }

  std::vector<std::string> list(const std::string& folder) override {
    note("list", folder);
    return FileSystem::list(folder);
  }
  std::string readFile(const std::string& p, std::size_t maxBytes) override {
    note("readFile", p);
    return FileSystem::readFile(p, maxBytes);
  }
  void writeFile(const std::string& p, std::string_view bytes) override {
    note("writeFile", p);
    FileSystem::writeFile(p, bytes);
  }
  void move(const std::string& from, const std::string& to) override {
    note("move", from);
    FileSystem::move(from, to);
  }
  void remove(const std::string& p) override {
    note("remove", p);
    FileSystem::remove(p);
  }
  void createDirectories(const std::string& p) override {
    note("createDirectories", p);
    FileSystem::createDirectories(p);
  }
  void syncFolder(const std::string& p) override {
    note("syncFolder", p);
    FileSystem::syncFolder(p);
  }

 private:
  void note(const std::string& operation, const std::string& p) {
    calls.push_back({operation, p});
    if (before) before(operation, p);
  }
};

// Stands in for the restore coordinator: the layouts file in memory, the copy last persisted, and a persist
// that reconciles, saves through the store and then calls the persist callback, as the real one does.
class TestLayouts : public SyncedLayouts {
 public:
  TestLayouts(std::string machineID, LayoutStore& store, os::Clock& clock)
      : machineID_(std::move(machineID)), store_(store), clock_(clock) {}

  LayoutFile current = LayoutFile::empty();
  LayoutFile lastPersistedFile = LayoutFile::empty();
  std::function<void()> onPersist;
  int persistFailures = 0;

  const LayoutFile& file() const override { return current; }
  void setFile(LayoutFile file) override { current = std::move(file); }
  const std::string& machineID() const override { return machineID_; }
  void setMachineID(std::string machineID) override { machineID_ = std::move(machineID); }
  LayoutStore& store() override { return store_; }
  void persist(bool recordDeletions) override {
    current = current.reconciled(lastPersistedFile, machineID_, clock_.wallNow(), recordDeletions);
    try {
      store_.save(current);
    } catch (const std::exception&) {
      ++persistFailures;
      return;
    }
    lastPersistedFile = current;
    if (onPersist) onPersist();
  }
  void installMerged(LayoutFile merged) override {
    current = merged;
    lastPersistedFile = std::move(merged);
  }

 private:
  std::string machineID_;
  LayoutStore& store_;
  os::Clock& clock_;
};

inline DisplayInfo testDisplay() {
  DisplayInfo d;
  d.uuid = "DISPLAY-1";
  d.name = "Built-in Display";
  d.builtIn = true;
  d.width = 1512;
  d.height = 982;
  return d;
}

inline const std::string& testSetupID() {
  static const std::string id = DisplayConfiguration::makeID({testDisplay()});
  return id;
}

// One machine: its data folder, store, settings, host, layouts and sync coordinator.
struct Machine {
  using Preset = std::function<void(os::MemorySettingsStore&)>;

  // `preset` fills the settings store before the coordinator reads it, as an earlier launch would have;
  // `maxFileBytes` caps the layouts file.
  Machine(std::string hostName, os::Clock& theClock, os::MainQueue& queue, const Preset& preset = {},
          std::size_t maxFileBytes = LayoutStore::maxFileBytes)
      : clock(theClock),
        store(
            data / "layouts.json", fs, [&theClock] { return theClock.wallNow(); }, maxFileBytes),
        machineID(identity(settings, preset, data)),
        layouts(machineID, store, theClock),
        sync(layouts, machineID, settings, theClock, queue, host, host, fs) {
    host.name = std::move(hostName);
    host.home = data.path();
    layouts.onPersist = [this] { sync.schedulePublish(); };
    sync.onMerged = [this](const MergeChanges& changes) { merges.push_back(changes); };
  }

  // `folder`: the data folder, which keeps the identity as well.
  static std::string identity(os::MemorySettingsStore& settings, const Preset& preset, const TempDir& folder) {
    if (preset) preset(settings);
    TestHost none;
    return SyncIdentity::machineID(settings, none, realFileSystem(), folder / std::string(SyncIdentity::kFileName));
  }

  // Saves a layout for `bundleID` under the test display setup, as remembering does.
  void remember(const std::string& bundleID, double width = 800, const std::string& title = "Main") {
    LayoutFile file = layouts.file();
    auto it = std::find_if(file.configurations.begin(), file.configurations.end(),
                           [](const DisplayConfiguration& c) { return c.id == testSetupID(); });
    if (it == file.configurations.end()) {
      file.configurations.emplace_back(std::vector<DisplayInfo>{testDisplay()});
      it = file.configurations.end() - 1;
    }
    AppLayout layout;
    layout.appName = bundleID;
    layout.savedAt = clock.wallNow();
    WindowSlot slot;
    slot.title = title;
    slot.displayUUID = testDisplay().uuid;
    slot.width = width;
    slot.height = 600;
    layout.windows.push_back(slot);
    it->apps[bundleID] = layout;
    layouts.setFile(std::move(file));
    layouts.persist(true);
  }

  void forget(const std::string& bundleID) {
    LayoutFile file = layouts.file();
    for (DisplayConfiguration& c : file.configurations) c.apps.erase(bundleID);
    layouts.setFile(std::move(file));
    layouts.persist(true);
  }

  const AppLayout* layout(const std::string& bundleID) const {
    for (const DisplayConfiguration& c : layouts.file().configurations) {
      if (auto it = c.apps.find(bundleID); it != c.apps.end()) return &it->second;
    }
    return nullptr;
  }

  // The layouts file as it stands on disk.
  LayoutFile onDisk() { return LayoutFile::decodeBytes(fs.readFile(store.fileURL(), LayoutStore::maxFileBytes)); }

  // Saves of the layouts file (each writes one temporary file beside it).
  std::size_t saves() const { return fs.countIn("writeFile", data.path()); }
  // Documents this machine wrote into `folder`.
  std::size_t publishes(const std::string& folder) const { return fs.countIn("writeFile", folder); }
  // Listings of `folder`: one per pull that got that far.
  std::size_t pulls(const std::string& folder) const { return fs.count("list", folder); }

  os::Clock& clock;
  TempDir data;
  TestHost host;
  os::MemorySettingsStore settings;
  RecordingFileSystem fs;
  LayoutStore store;
  std::string machineID;
  TestLayouts layouts;
  SyncCoordinator sync;
  std::vector<MergeChanges> merges;
};

}  // namespace tarnhold::app::testing
