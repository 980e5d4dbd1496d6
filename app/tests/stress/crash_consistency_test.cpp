// Crash consistency: a child process writes in a loop (saves of the layouts file, imports, publishes into a
// sync folder) and is killed with SIGKILL at random moments. After every kill a fresh load must give a
// complete file equal to one of the writes, never the damaged road, and hidden temporaries must not pile up.
//
// TARNHOLD_CRASH_KILLS sets the kills per case (200 by default), TARNHOLD_CRASH_SEED the random seed (printed
// at the start of each case, so a failure can be replayed).

#include "../../../bench/generated_layouts.h"
#include "../coordinator/sync_test_support.h"

#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"
#include "tarnhold/sync_document.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarnhold::app::testing {
namespace {

using Micros = std::chrono::microseconds;

constexpr const char* kMachineID = "6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5";
constexpr const char* kMachineName = "Crash Test";
const std::string kSavePrefix = "Save ";

int killsPerCase() {
  const char* text = std::getenv("TARNHOLD_CRASH_KILLS");
  const int kills = text != nullptr ? std::atoi(text) : 0;
  return kills > 0 ? kills : 200;
}

std::uint64_t seed() {
  if (const char* text = std::getenv("TARNHOLD_CRASH_SEED"); text != nullptr && *text != '\0') {
    return std::strtoull(text, nullptr, 10);
  }
  return std::random_device{}();
}

// A few hundred kilobytes, so that a write takes long enough for kills to land inside it. Everything belongs
// to this machine, so a publish carries all of it.
const LayoutFile& base() {
  static const LayoutFile file = [] {
    LayoutFile f =
        bench::generatedLayouts({.setups = 4, .appsPerSetup = 20, .windowsPerApp = 3, .groups = 12, .tombstones = 30});
    for (DisplayConfiguration& c : f.configurations) {
      for (auto& [bundleID, layout] : c.apps) layout.machineID = kMachineID;
    }
    for (LayoutGroup& g : f.groups) g.machineID = kMachineID;
    return f;
  }();
  return file;
}

// The n-th write: the base with its first group renamed.
LayoutFile numbered(long n) {
  LayoutFile f = base();
  f.groups.front().name = kSavePrefix + std::to_string(n);
  return f;
}

template <class Document>
std::optional<long> numberOf(const Document& d) {
  if (d.groups.empty() || d.groups.front().name.rfind(kSavePrefix, 0) != 0) return std::nullopt;
  return std::stol(d.groups.front().name.substr(kSavePrefix.size()));
}

// The number of the write whose bytes the layouts file at `p` holds exactly; nullopt for anything else.
std::optional<long> wholeWrite(const std::string& p) {
  try {
    const std::string bytes = realFileSystem().readFile(p, LayoutStore::maxFileBytes);
    const std::optional<long> n = numberOf(LayoutFile::decodeBytes(bytes));
    if (n && bytes == numbered(*n).encodeBytes()) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

SyncDocument published(long n, Date at) {
  return SyncDocument::make(numbered(n), kMachineID, kMachineName, at);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names = realFileSystem().list(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Hidden temporaries of atomic writes, whoever named them.
std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& name : namesIn(folder)) {
    if (name.front() == '.' && name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

class DiscardingLogSink : public os::LogSink {
 public:
  void write(const os::LogRecord&) override {}
};

// The child's side: `setUp` runs once (loading what is on disk), then `step` runs until the kill. A throw ends
// the child by itself, which fails the test.
struct Writer {
  std::function<void()> setUp;
  std::function<void()> step;
};

// Forks a child running `writer`, waits until it has set up (and with `afterAStep` until its first step has
// finished), lets it run for a random span within `window`, then kills it with SIGKILL. Answers a failure text
// when the child ended on its own.
std::optional<std::string> runAndKill(const std::function<Writer()>& makeWriter, std::mt19937_64& rng, Micros window,
                                      bool afterAStep) {
  int ready[2];
  if (::pipe(ready) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(ready[0]);
    int status = 0;
    try {
      Writer writer = makeWriter();
      writer.setUp();
      const char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
      writer.step();
      if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
      for (;;) writer.step();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "writer failed: %s\n", e.what());
      status = 3;
    } catch (...) {
      status = 4;
    }
    ::_exit(status);
  }
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  char byte = 0;
  bool isReady = ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
  if (isReady && afterAStep) isReady = ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
  if (isReady) {
    std::uniform_int_distribution<long> span(0, window.count());
    std::this_thread::sleep_for(Micros(span(rng)));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ::close(ready[0]);
      return "waitpid failed";
    }
  }
  // Closed only now: the child's second byte must not meet a closed pipe.
  ::close(ready[0]);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && isReady) return std::nullopt;
  return "the writer ended by itself (status " + std::to_string(status) + ")";
}

// The mean time of one call of `work`, to size the window in which kills land.
Micros timeOf(const std::function<void()>& work) {
  constexpr int runs = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - start) / runs;
}

struct CrashConsistencyTest : ::testing::Test {
  os::ScopedLogSink quiet{std::make_shared<DiscardingLogSink>()};
  TempDir home;
  const std::string folder = home / "Tarnhold";
  const std::string layoutsPath = folder + "/layouts.json";
  std::mt19937_64 rng;
  const int kills = killsPerCase();
  // Kills after which a temporary was found: they landed inside a write.
  int insideWrites = 0;

  void SetUp() override {
    const std::uint64_t s = seed();
    rng.seed(s);
    std::printf("seed %llu (TARNHOLD_CRASH_SEED), %d kills\n", static_cast<unsigned long long>(s), kills);
    LayoutStore(layoutsPath).save(numbered(0));
  }

  void TearDown() override {
    std::printf("%d of %d kills landed inside a write\n", insideWrites, kills);
    RecordProperty("kills", kills);
    RecordProperty("killsInsideWrites", insideWrites);
  }

  // Three writes' time: most kills land in the loop, some while the first write is under way.
  Micros windowFor(const std::function<void()>& write) { return std::max(Micros(300), 3 * timeOf(write)); }

  // One kill in four waits for a finished write first: on a loaded machine a child's first write can take
  // longer than the whole window, and then no kill would ever follow a finished one.
  static bool afterAWrite(int k) { return k % 4 == 3; }

  // After a kill: at most the one temporary of the write the kill cut short.
  ::testing::AssertionResult fewTemporaries(const std::string& where) {
    const std::vector<std::string> left = temporariesIn(where);
    if (!left.empty()) ++insideWrites;
    if (left.size() <= 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << left.size() << " temporaries piled up in " << where << ": " << joined(left);
  }

  // A fresh load gives one whole write, no earlier than the last one seen, the damaged road untaken; the load
  // leaves no temporary behind.
  ::testing::AssertionResult loadsWhole(long& last) {
    LayoutStore store(layoutsPath);
    const LoadResult result = store.load();
    const auto* loaded = std::get_if<LoadResult::Loaded>(&result.value);
    if (loaded == nullptr) return ::testing::AssertionFailure() << "the layouts file did not load";
    const std::optional<long> n = wholeWrite(layoutsPath);
    if (!n || !(loaded->file == numbered(*n))) return ::testing::AssertionFailure() << "not one whole write";
    if (*n < last) return ::testing::AssertionFailure() << "write " << *n << " came back after " << last;
    last = *n;
    for (const std::string& name : namesIn(folder)) {
      if (name.find(".broken-") != std::string::npos) return ::testing::AssertionFailure() << "set aside: " << name;
    }
    if (const auto left = temporariesIn(folder); !left.empty()) {
      return ::testing::AssertionFailure() << "a fresh load left temporaries: " << joined(left);
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(CrashConsistencyTest, SavesKilledAtRandomLeaveAWholeFile) {
  const Micros window =
      windowFor([&, n = 0L]() mutable { LayoutStore(home / "calibration.json").save(numbered(++n)); });
  auto writer = [&] {
    auto store = std::make_shared<LayoutStore>(layoutsPath);
    auto file = std::make_shared<LayoutFile>();
    auto n = std::make_shared<long>(0);
    return Writer{[=] {
                    const LoadResult result = store->load();
                    *file = std::get<LoadResult::Loaded>(result.value).file;
                    *n = *numberOf(*file);
                  },
                  [=] {
                    file->groups.front().name = kSavePrefix + std::to_string(++*n);
                    store->save(*file);
                  }};
  };
  long last = 0;
  for (int k = 0; k < kills; ++k) {
    const std::optional<std::string> failure = runAndKill(writer, rng, window, afterAWrite(k));
    ASSERT_FALSE(failure) << *failure << " at kill " << k;
    ASSERT_TRUE(fewTemporaries(folder)) << "at kill " << k;
    ASSERT_TRUE(loadsWhole(last)) << "at kill " << k;
  }
  EXPECT_GT(last, 0) << "no save finished before a kill";
}

TEST_F(CrashConsistencyTest, ImportsKilledAtRandomLeaveAWholeFileAndWholeBackups) {
  // Each import keeps a backup; a clock a second apart per call names each at once.
  auto steppingClock = [](std::int64_t start) {
    auto t = std::make_shared<std::int64_t>(start);
    return [t] { return date::utc(2025, 3, 1, 0, 0, 0) + std::chrono::seconds((*t)++); };
  };
  const Micros window = windowFor(
      [&, n = 0L,
       store = std::make_shared<LayoutStore>(home / "calibration.json", realFileSystem(), steppingClock(0))]() mutable {
        store->importReplacing(numbered(++n).encodeBytes());
      });
  int run = 0;
  auto writer = [&] {
    // Each child's stamps start a day after the last one's.
    auto store = std::make_shared<LayoutStore>(layoutsPath, realFileSystem(), steppingClock(std::int64_t{86400} * run));
    auto n = std::make_shared<long>(0);
    return Writer{[=] { *n = *numberOf(std::get<LoadResult::Loaded>(store->load().value).file); },
                  [=] { store->importReplacing(numbered(++*n).encodeBytes()); }};
  };
  long last = 0;
  std::size_t backups = 0;
  for (int k = 0; k < kills; ++k, ++run) {
    const std::optional<std::string> failure = runAndKill(writer, rng, window, afterAWrite(k));
    ASSERT_FALSE(failure) << *failure << " at kill " << k;
    ASSERT_TRUE(fewTemporaries(folder)) << "at kill " << k;
    // A backup holds a whole earlier file; it is removed here only to keep the folder small.
    for (const std::string& name : namesIn(folder)) {
      if (name.find(".backup-") == std::string::npos) continue;
      const std::string p = path::join(folder, name);
      ASSERT_TRUE(wholeWrite(p)) << name << " is not a whole earlier file, at kill " << k;
      realFileSystem().remove(p);
      ++backups;
    }
    ASSERT_TRUE(loadsWhole(last)) << "at kill " << k;
  }
  EXPECT_GT(last, 0) << "no import finished before a kill";
  EXPECT_GT(backups, 0u);
}

TEST_F(CrashConsistencyTest, PublishesKilledAtRandomLeaveAWholeDocument) {
  const std::string shared = home / "Sync";
  realFileSystem().createDirectories(shared);
  const std::string document = path::join(shared, SyncDocument::fileName(kMachineID));

  // A machine of its own: settings with sync on at the shared folder, the layouts file in memory.
  struct Publisher {
    explicit Publisher(const std::string& sharedFolder, const std::string& layoutsFile)
        : store(layoutsFile), layouts(kMachineID, store, clock) {
      settings.setBool(SyncCoordinator::kEnabledKey, true);
      settings.setString(SyncCoordinator::kFolderPathKey, sharedFolder);
      host.name = kMachineName;
      sync.emplace(layouts, kMachineID, settings, clock, loop, host, host);
    }
    void publish(long n) {
      layouts.setFile(numbered(n));
      sync->publishNow();
      if (sync->status().asError()) throw std::runtime_error(sync->status().asError()->message);
    }
    os::VirtualClock clock;
    os::ManualLoop loop{clock};
    os::MemorySettingsStore settings;
    TestHost host;
    LayoutStore store;
    TestLayouts layouts;
    std::optional<SyncCoordinator> sync;
  };

  const Micros window =
      windowFor([&, n = 0L, p = std::make_shared<Publisher>(home / "Calibration", layoutsPath)]() mutable {
        realFileSystem().createDirectories(home / "Calibration");
        p->publish(++n);
      });
  // The document as it stands, checked whole; nullopt before the first publish.
  auto current = [&]() -> std::optional<long> {
    if (!realFileSystem().exists(document)) return std::nullopt;
    const std::string bytes = realFileSystem().readFile(document, SyncCoordinator::maxDocumentBytes);
    const SyncDocument d = SyncDocument::decodeBytes(bytes);
    const std::optional<long> n = numberOf(d);
    // Every publish carries the home's writer token, the same in all of them.
    SyncDocument whole = published(n.value_or(0), d.publishedAt);
    whole.writer = d.writer;
    if (!n || !d.writer || bytes != whole.encodeBytes()) throw std::runtime_error("not a whole publish");
    return n;
  };
  auto writer = [&] {
    auto publisher = std::make_shared<Publisher>(shared, layoutsPath);
    auto n = std::make_shared<long>(0);
    return Writer{[=] { *n = current().value_or(0); }, [=] { publisher->publish(++*n); }};
  };
  long last = 0;
  for (int k = 0; k < kills; ++k) {
    const std::optional<std::string> failure = runAndKill(writer, rng, window, afterAWrite(k));
    ASSERT_FALSE(failure) << *failure << " at kill " << k;
    ASSERT_TRUE(fewTemporaries(shared)) << "at kill " << k;
    std::optional<long> n;
    ASSERT_NO_THROW(n = current()) << "at kill " << k;
    ASSERT_TRUE(n || last == 0) << "the document vanished at kill " << k;
    ASSERT_GE(n.value_or(0), last) << "an older publish came back at kill " << k;
    last = n.value_or(0);
    ASSERT_EQ(namesIn(shared).size(), temporariesIn(shared).size() + (n ? 1 : 0))
        << "a stray file in the sync folder: " << joined(namesIn(shared));
  }
  EXPECT_GT(last, 0) << "no publish finished before a kill";

  // The next start's first publish clears what the last kill left.
  Publisher next(shared, layoutsPath);
  next.publish(last + 1);
  EXPECT_EQ(temporariesIn(shared), std::vector<std::string>{});
  EXPECT_EQ(current(), last + 1);
}

}  // namespace
}  // namespace tarnhold::app::testing
