// A group that another computer's sync document sends, restored here: what it may open. The peer's group
// has the UUID of a local one and a later date, so it wins the merge and inherits the local group's hotkey.
// Files are typed by GIO with the machine's shared MIME database.

#include "app/command_world.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/sync_document.h"

#include <sys/stat.h>

#include <filesystem>

namespace tarnhold::app::testing {
namespace {

using namespace std::string_literals;

// Each resource gets a fresh random UUID, so none collides with another in a group.
GroupResource resource(GroupResource::Kind kind, std::string value) {
  return GroupResource(Uuid::random(), kind, std::move(value));
}

class PeerGroupTest : public CommandTest {
 protected:
  // The local group "Work" with a hotkey, and sync on in a folder of its own.
  void SetUp() override {
    // The layout is stored before start so the app loads the local "Work" group from disk.
    LayoutFile file = LayoutFile::empty();
    file.groups.push_back(group("Work", {}));
    work = file.groups[0];
    storeFile(file);
    // The hotkey name is derived from the group's id, so the peer's group, which keeps that id,
    // inherits the shortcut.
    hotkey = HotkeyCenter::groupName(work.id);
    w.hotkeys.setShortcut(hotkey, Shortcut{13, Shortcut::kCommand});
    AppState& s = start();
    // Sync goes to a folder of its own; settle lets the start-up work finish before a test begins.
    s.enableSync(folder);
    w.settle();
  }

  // Another computer publishes its version of "Work", and this computer pulls it; each version later than the
  // one before.
  void peerSends(std::vector<GroupResource> resources, std::vector<std::string> apps = {}) {
    // A copy of the local group keeps its id, so the merge pairs the two and the later date wins.
    LayoutGroup theirs = work;
    theirs.resources = std::move(resources);
    // Launching missing apps is switched on only when apps are given.
    theirs.launchMissingApps = !apps.empty();
    theirs.apps = std::move(apps);
    theirs.machineID = "PEER";
    // The day advances by one per call, so each version sent is later than the one before and wins
    // again.
    ++versions;
    theirs.updatedAt = date::utc(2025, 2, versions);
    const SyncDocument document(1, "PEER", "Intruder", *theirs.updatedAt, {}, {theirs}, {});
    // The document is written under the peer's file name in the sync folder, where pull reads it.
    writeText(folder + "/" + SyncDocument::fileName("PEER"), document.encodeBytes());
    state().sync().pull();
    w.settle();
    // Confirms the peer's version replaced the local resources before a test checks what opens.
    ASSERT_EQ(state().layoutFile().groups.size(), 1u);
    ASSERT_EQ(state().layoutFile().groups[0].resources.size(), theirs.resources.size());
  }

  // Names of the recorded calls to one simulated API, in call order.
  std::vector<std::string> opened(std::string_view api) const {
    std::vector<std::string> out;
    for (const auto& call : w.world.callsTo(api)) out.push_back(call.name);
    return out;
  }

  // Initialised before SetUp runs, since member initialisers run at construction.
  std::string folder = w.temp / "sync";
  LayoutGroup work;
  int versions = 0;
  std::string hotkey;
};

TEST_F(PeerGroupTest, AProgramOrAnAddressWithALineBreakIsNeverOpened) {
  const std::string invoice = folder + "/invoice.exe";
  writeText(invoice, "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0"s + std::string(512, '\0'));
  // Mode 0644 has no execute bit, so the file must be refused by its type, not its permissions.
  ASSERT_EQ(::chmod(invoice.c_str(), 0644), 0);
  const std::string plan = folder + "/plan.pdf";
  writeText(plan, "%PDF-1.4\n");
  // A Windows script, a package and a disk image: handlers may be set for them, and would run or install them.
  std::vector<GroupResource> installers;
  // All three get the same script text.
  for (const char* name : {"setup.bat", "tool.deb", "ubuntu.iso"}) {
    writeText(folder + "/" + name, "@echo off\r\n");
    installers.push_back(resource(GroupResource::Kind::file, folder + "/" + name));
  }
  // Eight resources: five files and three addresses, one ending in a newline and one in U+2028, a
  // line separator.
  peerSends({resource(GroupResource::Kind::file, invoice), installers[0], installers[1], installers[2],
             resource(GroupResource::Kind::file, plan),
             resource(GroupResource::Kind::url, "x-probe:payload?arg=--evil\n"),
             resource(GroupResource::Kind::url, "x-probe:payload?arg=--evil"),
             resource(GroupResource::Kind::url, "https://tarnhold.example/help/\u2028")});

  // Releasing the group's hotkey starts the restore.
  w.hotkeys.release(hotkey);
  w.settle();

  // The file is opened by its resolved real path, not the path as sent.
  EXPECT_EQ(opened("openFile"), std::vector<std::string>{*realFileSystem().realPath(plan)});
  EXPECT_EQ(opened("openURL"), std::vector<std::string>{"x-probe:payload?arg=--evil"});
  // Traced: opened 2 is plan.pdf and the address without a line break; missing 2 is the two
  // addresses with one; the four refused files are named apart.
  EXPECT_EQ(notice(),
            "Work: opened 2, missing 2. Not opened, as opening could run a program: invoice.exe, setup.bat, tool.deb, "
            "ubuntu.iso.");
  const std::vector<std::string> logged = w.log->messages("restore");
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "group Work: " + invoice + " can run code (application/x-ms-dos-executable); not opened"),
            logged.end());
  // Two opens stay under the threshold, so no question is asked.
  EXPECT_TRUE(w.prompts.alerts.empty());
}

TEST_F(PeerGroupTest, OpeningMoreThanTwentyAsksOnceFirst) {
  std::vector<GroupResource> many;
  for (int i = 0; i < 500; ++i) {
    many.push_back(resource(GroupResource::Kind::url, "x-probe:payload?n=" + std::to_string(i)));
  }
  // An address with no scheme is never opened, so it is counted as missing and not in the
  // question's 500.
  many.push_back(resource(GroupResource::Kind::url, "tarnhold.example"));  // never opened, so not counted
  peerSends(many);

  // Button 1 is Cancel and button 0 is Open All; the first round cancels, the second opens.
  for (const bool openAll : {false, true}) {
    SCOPED_TRACE(openAll);
    w.prompts.alerts.clear();
    w.prompts.events.clear();
    w.prompts.alertAnswers.push_back(AlertAnswer{openAll ? 0u : 1u, false});
    const std::size_t before = opened("openURL").size();
    w.hotkeys.release(hotkey);
    w.settle();

    ASSERT_EQ(w.prompts.alerts.size(), 1u);
    const Alert& ask = w.prompts.alerts[0];
    EXPECT_EQ(ask.messageText, "Open 500 files and web addresses of the group \u201cWork\u201d?");
    EXPECT_EQ(ask.informativeText, "Each one opens in the application assigned to it.");
    ASSERT_EQ(ask.buttons.size(), 2u);
    EXPECT_EQ(ask.buttons[0].title, "Open All");
    EXPECT_EQ(ask.buttons[1].title, "Cancel");
    EXPECT_EQ(ask.cancelButton, std::optional<std::size_t>(1));
    // The app is activated before the alert, so the question is not shown behind other windows.
    EXPECT_EQ(w.prompts.events, (std::vector<std::string>{"activate", "alert: " + ask.messageText}));
    EXPECT_EQ(opened("openURL").size() - before, openAll ? 500u : 0u);
    // Cancelling opens nothing, so the notice reports only the missing address.
    EXPECT_EQ(notice(), openAll ? "Work: opened 500, missing 1." : "Work: missing 1.");
  }
}

// Applications that a restore would launch are counted too, in one sentence with the files and web addresses.
TEST_F(PeerGroupTest, LaunchingManyApplicationsAsksFirst) {
  std::vector<std::string> apps;
  for (int i = 0; i < 40; ++i) {
    apps.push_back("org.example.App" + std::to_string(i));
    // Each app is installed in the simulated world, so launching it is possible.
    w.world.installApp(simApp(apps.back(), "App " + std::to_string(i)));
  }
  std::vector<GroupResource> addresses;
  for (int i = 0; i < 21; ++i) {
    addresses.push_back(resource(GroupResource::Kind::url, "https://tarnhold.example/" + std::to_string(i)));
  }
  struct Case {
    bool withAddresses;
    bool openAll;
    const char* question;
    const char* informative;
    std::size_t launched;
    std::size_t opened;
    const char* notice;
  };
  // When cancelled, the notice counts only the 40 skipped applications; with no addresses only
  // applications are asked about, and each launched app has no layout.
  const Case cases[] = {
      {true, false, "Open 40 applications and 21 files and web addresses of the group \u201cWork\u201d?",
       "Each application that is not running is started, and each file and web address opens in the application "
       "assigned to it.",
       0, 0, "Work: skipped 40."},
      {false, true, "Open 40 applications of the group \u201cWork\u201d?",
       "Each application that is not running is started.", 40, 0, "Work: launched 40, no layout for 40."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // Each call sends a later version, so the second case's group replaces the first's.
    peerSends(c.withAddresses ? addresses : std::vector<GroupResource>{}, apps);
    // Calls are cleared so the counts cover only this restore.
    w.world.clearCalls();
    w.prompts.alerts.clear();
    w.prompts.alertAnswers.push_back(AlertAnswer{c.openAll ? 0u : 1u, false});
    w.hotkeys.release(hotkey);
    w.settle();
    ASSERT_EQ(w.prompts.alerts.size(), 1u);
    EXPECT_EQ(w.prompts.alerts[0].messageText, c.question);
    EXPECT_EQ(w.prompts.alerts[0].informativeText, c.informative);
    EXPECT_EQ(w.world.countCalls("openApplication"), c.launched);
    EXPECT_EQ(w.world.countCalls("openURL"), c.opened);
    EXPECT_EQ(notice(), c.notice);
  }
}

// The question is asked only above twenty, so exactly twenty open straight away.
TEST_F(PeerGroupTest, TwentyOpenWithoutAQuestion) {
  std::vector<GroupResource> twenty;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back(resource(GroupResource::Kind::url, "https://tarnhold.example/" + std::to_string(i)));
  }
  peerSends(twenty);
  w.hotkeys.release(hotkey);
  w.settle();
  EXPECT_TRUE(w.prompts.alerts.empty());
  EXPECT_EQ(opened("openURL").size(), 20u);
  EXPECT_EQ(notice(), "Work: opened 20.");
}

}  // namespace
}  // namespace tarnhold::app::testing
