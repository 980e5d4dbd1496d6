// Group restores: members restored, skipped or launched, files and web addresses opened, on the simulated
// world.

#include "coordinator_world.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace tarnhold::app::testing {
namespace {

GroupResource resource(GroupResource::Kind kind, std::string value) {
  return GroupResource(Uuid::random(), kind, std::move(value));
}

struct GroupTest : CoordinatorWorld {
  std::string display = "SIM-DISPLAY-1";

  LayoutGroup group(std::vector<std::string> apps, bool launchMissingApps = true) {
    LayoutGroup g;
    g.id = Uuid::random();
    g.name = "Work";
    g.apps = std::move(apps);
    g.launchMissingApps = launchMissingApps;
    return g;
  }

  // Layouts for Notes (running) and Mail (installed, not running) in the current setup.
  void storeLayouts(bool mailAutoRestore = true, bool restoreOnLaunch = true) {
    LayoutFile base = LayoutFile::empty();
    base.settings.restoreOnLaunch = restoreOnLaunch;
    base.configurations.push_back(setupForCurrentDisplays(
        {{kNotes, layout("Notes", {slot("Inbox", display, 100, 100, 800, 600)})},
         {kMail, layout("Mail", {slot("Mail", display, 900, 100, 800, 600)}, mailAutoRestore)}}));
    storeFile(base);
  }

  void installMail(double launchSeconds = 0.5) {
    os::SimApp mail = simApp(kMail, "Mail");
    mail.launchSeconds = launchSeconds;
    os::SimLaunchWindow w;
    w.window = simWindow("Mail", {0, 0, 400, 300});
    w.appearAfter = 1.0;
    mail.windows = {w};
    world.installApp(mail);
  }

  std::vector<std::string> opened(std::string_view api) const {
    std::vector<std::string> out;
    for (const auto& call : world.callsTo(api)) out.push_back(call.name);
    return out;
  }
};

TEST_F(GroupTest, EveryKindOfMemberAndResourceIsCountedInTheSummary) {
  storeLayouts();
  installMail();
  writeText(home + "/Documents/plan.txt", "plan");
  writeText(home + "/bin/tool.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((home + "/bin/tool.sh").c_str(), 0755), 0);
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});

  LayoutGroup g = group({kNotes, kMail, "org.example.Gone"});
  g.resources = {resource(GroupResource::Kind::file, "~/Documents/plan.txt"),
                 resource(GroupResource::Kind::file, "~/Documents/missing.txt"),
                 resource(GroupResource::Kind::file, "~/bin/tool.sh"),
                 resource(GroupResource::Kind::url, "https://tarnhold.example/help/")};
  const GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(summary.notice(g.name), "Work: restored 1, launched 1, not installed 1, opened 2, missing 1");
  EXPECT_EQ(log->messages("restore").back(), summary.notice(g.name));

  // Placed from the loop, well before the launched application comes up.
  ASSERT_TRUE(world.loop().runUntil([&] { return !c.hasSession(kNotes); }, 0.1));
  EXPECT_EQ(frameOf("Inbox"), (os::Rect{100, 100, 800, 600}));
  EXPECT_TRUE(c.hasPendingGroupLaunch(kMail));
  EXPECT_FALSE(c.hasPendingGroupLaunch("org.example.Gone"));
  EXPECT_EQ(opened("openApplication"), std::vector<std::string>{world.installedApp(kMail)->location});
  EXPECT_EQ(opened("openFile"), std::vector<std::string>{*realFileSystem().realPath(home + "/Documents/plan.txt")});
  EXPECT_EQ(opened("openURL"), std::vector<std::string>{"https://tarnhold.example/help/"});

  const auto records = log->records();
  auto find = [&](const std::string& message) -> const os::LogRecord* {
    for (const auto& r : records) {
      if (r.message() == message) return &r;
    }
    return nullptr;
  };
  EXPECT_NE(find("group Work: launching org.example.Mail"), nullptr);
  const os::LogRecord* gone = find("group Work: org.example.Gone is not installed");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->level, os::LogLevel::error);
  const os::LogRecord* missing = find("group Work: missing file ~/Documents/missing.txt");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->category, "restore");
  EXPECT_EQ(missing->arguments[1].privacy, os::LogPrivacy::privateValue);
  const os::LogRecord* program = find("group Work: ~/bin/tool.sh can run code (an executable file); not opened");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->arguments[1].privacy, os::LogPrivacy::privateValue);
  EXPECT_EQ(program->redactedMessage(), "group Work: <private> can run code (an executable file); not opened");
  EXPECT_EQ(notices, std::vector<std::string>{"Not opened, as opening could run a program: tool.sh"});
  EXPECT_EQ(find("group Work: missing file ~/bin/tool.sh"), nullptr);

  // Mail comes up and is put back by the launch road.
  EXPECT_TRUE(world.loop().runUntil([&] { return frameOf("Mail") == os::Rect{900, 100, 800, 600}; }, 10));
  EXPECT_FALSE(c.hasPendingGroupLaunch(kMail));
}

// A file refused because opening it could run a program is neither opened nor missing: it is logged once, as what
// it is, and the notice of programs not opened names it. Here nothing is missing, so the summary says nothing of
// missing files.
TEST_F(GroupTest, AFileThatCouldRunAProgramIsLoggedOnceAndNotCountedAsMissing) {
  writeText(home + "/Documents/plan.txt", "plan");
  writeText(home + "/run.js", "require('child_process').exec('id')\n");
  writeText(home + "/bin/tool", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((home + "/bin/tool").c_str(), 0755), 0);
  writeText(home + "/launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n");
  writeText(home + "/build.sh", "#!/bin/sh\nid\n");
  RestoreCoordinator& c = start();
  struct Case {
    GroupResource::Kind kind;
    std::string value;
    std::string why;
  };
  const Case programs[] = {
      {GroupResource::Kind::file, "~/run.js", "application/javascript"},
      {GroupResource::Kind::file, "~/bin/tool", "an executable file"},
      {GroupResource::Kind::file, "~/launcher.desktop", "a desktop launcher"},
      {GroupResource::Kind::url, "file://" + home + "/build.sh", "application/x-shellscript"},
  };
  LayoutGroup g = group({});
  g.resources = {resource(GroupResource::Kind::file, "~/Documents/plan.txt"),
                 resource(GroupResource::Kind::url, "https://tarnhold.example/help/")};
  for (const Case& p : programs) g.resources.push_back(resource(p.kind, p.value));

  const GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(summary.notice(g.name), "Work: opened 2");
  EXPECT_EQ(summary.missing, 0);
  EXPECT_TRUE(summary.unopened.empty());
  EXPECT_EQ(notices, std::vector<std::string>{
                         "Not opened, as opening could run a program: run.js, tool, launcher.desktop, build.sh"});
  const std::vector<std::string> lines = log->messages("restore");
  for (const Case& p : programs) {
    SCOPED_TRACE(p.value);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(p.value) != std::string::npos; }),
              1);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "group Work: " + p.value + " can run code (" + p.why + "); not opened"),
        lines.end());
  }
}

TEST_F(GroupTest, NothingFromOutsideCanRunAProgramOrBecomeAnOption) {
  storeLayouts();
  writeText(home + "/launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\n");
  writeText(home + "/script", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((home + "/script").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((home + "/script").c_str(), (home + "/harmless.txt").c_str()), 0);
  writeText(home + "/-rf", "a file with an unlucky name");
  RestoreCoordinator& c = start();

  LayoutGroup g = group({"../../../usr/bin/xterm", "-e", "org.example/../../x"});
  g.resources = {resource(GroupResource::Kind::file, "~/launcher.desktop"),
                 resource(GroupResource::Kind::file, "~/harmless.txt"),
                 resource(GroupResource::Kind::file, "-rf"),
                 resource(GroupResource::Kind::url, "file://" + home + "/script"),
                 resource(GroupResource::Kind::url, "FILE://localhost" + home + "/launcher.desktop"),
                 resource(GroupResource::Kind::url, "file://otherhost/etc/passwd"),
                 resource(GroupResource::Kind::url, "--new-window"),
                 resource(GroupResource::Kind::url, "-x:y"),
                 resource(GroupResource::Kind::url, "tarnhold.example"),
                 resource(GroupResource::Kind::url, "file://" + home + "/-rf")};
  const GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(summary.notInstalled, 3);
  EXPECT_EQ(summary.missing, 5);  // the other four can run programs
  EXPECT_EQ(summary.opened, 1);
  EXPECT_EQ(world.countCalls("openApplication"), 0u);
  EXPECT_TRUE(opened("openURL").empty());
  // Only the plain file behind the last address, by its absolute path.
  EXPECT_EQ(opened("openFile"), std::vector<std::string>{*realFileSystem().realPath(home + "/-rf")});
}

// The opener is handed the type each file was checked as, which chooses its application: the file is not
// typed again on its way there.
TEST_F(GroupTest, EachFileOpensAsTheTypeItWasCheckedAs) {
  writeText(home + "/notes", "milk, bread\n");
  writeText(home + "/Documents/plan.pdf", "%PDF-1.4\n");
  ASSERT_EQ(::symlink((home + "/Documents/plan.pdf").c_str(), (home + "/report.txt").c_str()), 0);
  RestoreCoordinator& c = start();
  LayoutGroup g = group({});
  for (const char* path : {"~/notes", "~/Documents", "~/report.txt"}) {
    g.resources.push_back(resource(GroupResource::Kind::file, path));
  }
  EXPECT_EQ(c.restore(g).opened, 3);
  std::vector<std::pair<std::string, std::string>> calls;
  for (const os::SimCall& call : world.callsTo("openFile")) calls.emplace_back(call.name, call.detail);
  const std::string real = *realFileSystem().realPath(home);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{
                       {real + "/notes", "text/plain"},
                       {real + "/Documents", "inode/directory"},
                       // A link opens its target, in the application of the target's type.
                       {real + "/Documents/plan.pdf", "application/pdf"}}));
}

// A hundred files listed, twenty-one there when counted: the question counts those and the address. While it
// is up, the other seventy-nine appear, one counted file goes and one turns into a script. Open All opens what
// was counted, each checked again; nothing that appeared after the count.
TEST_F(GroupTest, OpenAllOpensAtMostWhatWasCountedEachCheckedAgain) {
  storeLayouts();
  for (int i = 0; i < 21; ++i) writeText(home + "/notes/" + std::to_string(i), "notes\n");
  RestoreCoordinator& c = start();
  LayoutGroup g = group({});
  for (int i = 0; i < 100; ++i) {
    g.resources.push_back(resource(GroupResource::Kind::file, "~/notes/" + std::to_string(i)));
  }
  g.resources.push_back(resource(GroupResource::Kind::url, "https://tarnhold.example/"));

  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  c.confirmOpening = [&](const LayoutGroup& group, std::int64_t applications, std::int64_t filesAndAddresses) {
    EXPECT_EQ(group.name, "Work");
    asked.emplace_back(applications, filesAndAddresses);
    for (int i = 21; i < 100; ++i) writeText(home + "/notes/" + std::to_string(i), "notes\n");
    std::filesystem::remove(home + "/notes/3");
    writeText(home + "/notes/7", "#!/bin/sh\nid\n");
    return true;
  };
  GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 22}}));
  EXPECT_EQ(summary.opened, 20);
  EXPECT_EQ(summary.missing, 80);
  std::vector<std::string> files = opened("openFile");
  EXPECT_EQ(files.size(), 19u);
  const std::string notes = *realFileSystem().realPath(home + "/notes");
  for (int i = 0; i < 21; ++i) {
    const bool expected = i != 3 && i != 7;
    EXPECT_EQ(std::count(files.begin(), files.end(), notes + "/" + std::to_string(i)), expected ? 1 : 0) << i;
  }
  EXPECT_EQ(opened("openURL"), std::vector<std::string>{"https://tarnhold.example/"});
  EXPECT_EQ(notices, std::vector<std::string>{"Not opened, as opening could run a program: 7"});

  // Declined: nothing is opened or counted but what could not be opened anyway.
  world.clearCalls();
  c.confirmOpening = [&](const LayoutGroup&, std::int64_t applications, std::int64_t filesAndAddresses) {
    asked.emplace_back(applications, filesAndAddresses);
    return false;
  };
  summary = c.restore(g);
  EXPECT_EQ(asked.back(), (std::pair<std::int64_t, std::int64_t>{0, 99}));
  EXPECT_EQ(summary.opened, 0);
  EXPECT_EQ(summary.missing, 1);
  EXPECT_EQ(world.countCalls("openFile") + world.countCalls("openURL"), 0u);
}

// Launches are counted with the files and web addresses, before anything starts: forty missing applications ask
// first. While the question is up one of them is started by hand and another application of the group is
// installed; Open All launches the others that were counted, and not the one installed after the count.
TEST_F(GroupTest, LaunchingManyApplicationsAsksFirstAndLaunchesOnlyWhatWasCounted) {
  storeLayouts();
  std::vector<std::string> apps;
  for (int i = 0; i < 40; ++i) {
    apps.push_back("org.example.App" + std::to_string(i));
    world.installApp(simApp(apps.back(), "App " + std::to_string(i)));
  }
  apps.push_back("org.example.Late");
  RestoreCoordinator& c = start();
  LayoutGroup g = group(apps);
  g.resources.push_back(resource(GroupResource::Kind::url, "https://tarnhold.example/"));

  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  c.confirmOpening = [&](const LayoutGroup&, std::int64_t applications, std::int64_t filesAndAddresses) {
    asked.emplace_back(applications, filesAndAddresses);
    return false;
  };
  // Twenty launch without a question.
  EXPECT_EQ(c.restore(group(std::vector<std::string>(apps.begin(), apps.begin() + 20))).launched, 20);
  EXPECT_TRUE(asked.empty());
  world.clearCalls();

  GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{40, 1}}));
  EXPECT_EQ(summary.skipped, 40);
  EXPECT_EQ(summary.notInstalled, 1);
  EXPECT_EQ(world.countCalls("openApplication") + world.countCalls("openURL"), 0u);
  EXPECT_FALSE(c.hasPendingGroupLaunch(apps[30]));

  c.confirmOpening = [&](const LayoutGroup&, std::int64_t applications, std::int64_t filesAndAddresses) {
    asked.emplace_back(applications, filesAndAddresses);
    runningApp(apps[25], "App 25", {});
    world.installApp(simApp("org.example.Late", "Late"));
    return true;
  };
  summary = c.restore(g);
  EXPECT_EQ(asked.back(), (std::pair<std::int64_t, std::int64_t>{40, 1}));
  EXPECT_EQ(summary.launched, 39);
  EXPECT_EQ(summary.noLayout, 40);  // the 39 launched, and the one started by hand
  EXPECT_EQ(summary.skipped, 1);    // installed after the count
  EXPECT_EQ(summary.opened, 1);
  EXPECT_EQ(world.countCalls("openApplication"), 39u);
  EXPECT_FALSE(c.hasPendingGroupLaunch("org.example.Late"));
  EXPECT_FALSE(c.hasPendingGroupLaunch(apps[25]));
}

// What another computer's document can make long: the group's name (logged for every member), its addresses
// and the list of programs not opened. Addresses over 32 KiB are not opened, like any invalid address; every
// log line and notice quotes a few hundred characters of each text at most.
TEST_F(GroupTest, LongNamesAndAddressesAreQuotedInPartAndTheLongestAddressesAreNotOpened) {
  storeLayouts();
  for (int i = 0; i < 200; ++i) writeText(home + "/setup-" + std::to_string(i) + ".bat", "@echo off\r\n");
  RestoreCoordinator& c = start();
  LayoutGroup g = group({}, /*launchMissingApps=*/false);
  g.name = "Work" + std::string(1 << 20, '.');
  for (int i = 0; i < 100; ++i) g.apps.push_back("org.example.Member" + std::to_string(i));
  for (const std::size_t size : {std::size_t{32 << 10}, std::size_t{(32 << 10) + 1}, std::size_t{1 << 20}}) {
    std::string address = "https://tarnhold.example/";
    address.resize(size, 'a');
    g.resources.push_back(resource(GroupResource::Kind::url, address));
  }
  for (int i = 0; i < 200; ++i) {
    g.resources.push_back(resource(GroupResource::Kind::file, "~/setup-" + std::to_string(i) + ".bat"));
  }
  const GroupRestoreSummary summary = c.restore(g);
  EXPECT_EQ(summary.skipped, 100);
  EXPECT_EQ(summary.opened, 1);
  EXPECT_EQ(summary.missing, 2);
  ASSERT_EQ(opened("openURL").size(), 1u);
  EXPECT_EQ(opened("openURL")[0].size(), std::size_t{32 << 10});

  const std::size_t few = 2 * text::kMostQuotedCharacters + 200;
  const std::vector<std::string> lines = log->messages("restore");
  EXPECT_GE(lines.size(), 303u);
  for (const std::string& line : lines) EXPECT_LT(line.size(), few) << line.substr(0, 80);
  EXPECT_LT(summary.notice(g.name).size(), few);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("Not opened, as opening could run a program: setup-0.bat, setup-1.bat"));
  EXPECT_TRUE(notices[0].ends_with("setup-198.bat, setup-199.bat"));
  EXPECT_LT(notices[0].size(), few);
}

// A group launches Mail with restore-on-launch off; Mail takes `launchSeconds` to come up.
void launchThroughGroup(GroupTest& t, double launchSeconds, bool restored) {
  t.storeLayouts(/*mailAutoRestore=*/true, /*restoreOnLaunch=*/false);
  t.installMail(launchSeconds);
  RestoreCoordinator& c = t.start();
  EXPECT_EQ(c.restore(t.group({kMail})).launched, 1);
  t.world.loop().runFor(launchSeconds + 10);
  EXPECT_EQ(t.frameOf("Mail") == (os::Rect{900, 100, 800, 600}), restored);
  EXPECT_FALSE(c.hasPendingGroupLaunch(kMail));  // used up, or expired and dropped

  // The next launch is an ordinary one again: restore-on-launch is off, so nothing moves.
  t.world.terminate(*t.world.pidOf(kMail));
  t.world.loop().runUntilIdle();
  t.world.launch(kMail);
  t.world.loop().runFor(5);
  EXPECT_EQ(t.frameOf("Mail"), (os::Rect{0, 0, 400, 300}));
}

TEST_F(GroupTest, ALaunchedMemberComingUpWithinTheMinuteIsRestoredEvenWithRestoreOnLaunchOff) {
  launchThroughGroup(*this, 58.5, true);
}

TEST_F(GroupTest, ALaunchedMemberComingUpAfterTheMinuteIsNotRestored) {
  launchThroughGroup(*this, 60.5, false);
}

TEST_F(GroupTest, AutoRestoreOffSkipsRunningAndLaunchedMembersAlike) {
  storeLayouts(/*mailAutoRestore=*/false);
  installMail();
  RestoreCoordinator& c = start();
  c.setAutoRestore(false, kNotes);
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});

  const GroupRestoreSummary summary = c.restore(group({kNotes, kMail}));
  EXPECT_EQ(summary.notice("Work"), "Work: skipped 2");
  EXPECT_EQ(frameOf("Inbox"), (os::Rect{0, 0, 400, 300}));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, "group Work: org.example.Notes has auto-restore off here"));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info,
                            "group Work: launched org.example.Mail but auto-restore is off here"));
  EXPECT_TRUE(c.hasPendingGroupLaunch(kMail));
  world.loop().runFor(10);
  EXPECT_EQ(frameOf("Mail"), (os::Rect{0, 0, 400, 300}));
  EXPECT_FALSE(c.hasPendingGroupLaunch(kMail));
}

TEST_F(GroupTest, MembersWithoutLayoutsOrLaunchesAreCountedAsSuch) {
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(setupForCurrentDisplays({}));
  storeFile(base);
  installMail();
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});

  // Notes runs without a layout; Mail is launched without one, so it counts twice.
  EXPECT_EQ(c.restore(group({kNotes, kMail})).notice("Work"), "Work: launched 1, no layout for 2");
  EXPECT_TRUE(log->contains("restore", os::LogLevel::info, "no layout for org.example.Notes in current configuration"));
  world.loop().runFor(5);

  // A group that launches nothing skips what is missing, without a mark; a member listed twice counts twice.
  world.terminate(*world.pidOf(kMail));
  world.loop().runUntilIdle();
  EXPECT_EQ(c.restore(group({kMail, kMail, "org.example.Gone"}, /*launchMissingApps=*/false)).notice("Work"),
            "Work: skipped 3");
  EXPECT_FALSE(c.hasPendingGroupLaunch(kMail));
  EXPECT_EQ(c.restore(group({})).notice("Work"), "Work: nothing to restore");
}

TEST_F(GroupTest, AFailedLaunchDropsItsMarkAndLogsButTheSummaryStands) {
  storeLayouts();
  os::SimApp mail = simApp(kMail, "Mail");
  mail.launchError = "The application is damaged.";
  world.installApp(mail);
  RestoreCoordinator& c = start();
  EXPECT_EQ(c.restore(group({kMail})).launched, 1);
  EXPECT_TRUE(c.hasPendingGroupLaunch(kMail));
  world.loop().runUntilIdle();
  EXPECT_FALSE(c.hasPendingGroupLaunch(kMail));
  EXPECT_TRUE(log->contains("restore", os::LogLevel::error,
                            "group Work: launching org.example.Mail failed: The application is damaged."));
}

TEST_F(GroupTest, AFailedLaunchCompletingAfterTheCoordinatorIsGoneIsOnlyLogged) {
  storeLayouts();
  os::SimApp mail = simApp(kMail, "Mail");
  mail.launchError = "The application is damaged.";
  world.installApp(mail);
  start().restore(group({kMail}));
  coordinator.reset();
  world.loop().runUntilIdle();
  EXPECT_TRUE(log->contains("restore", os::LogLevel::error,
                            "group Work: launching org.example.Mail failed: The application is damaged."));
}

TEST_F(GroupTest, AGroupsDesktopNoticesComeOnceItsPlacementsAreDone) {
  world.setDisplays({simDisplay(1, display, "Built-in Display", {0, 0, 1920, 1080}, true, /*desktops=*/1)});
  LayoutFile base = LayoutFile::empty();
  base.configurations.push_back(
      setupForCurrentDisplays({{kNotes, layout("Notes", {slot("Inbox", display, 100, 100, 800, 600, 2)})}}));
  storeFile(base);
  RestoreCoordinator& c = start();
  runningApp(kNotes, "Notes", {simWindow("Inbox", {0, 0, 400, 300})});
  c.handleDisplayChange(currentDisplays());  // an automatic notice first
  ASSERT_TRUE(restoresDone());
  ASSERT_EQ(notices.size(), 1u);
  // A group restore is not automatic: its member's notice is never held back by the minute. It goes to the
  // call's own callback, after the call, once the member's window is placed.
  std::optional<std::vector<std::string>> heard;
  c.restore(group({kNotes}), [&heard](std::vector<std::string> n) { heard = std::move(n); });
  EXPECT_FALSE(heard);
  ASSERT_TRUE(restoresDone());
  world.loop().runUntilIdle();
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->size(), 1u);
  EXPECT_EQ(notices.size(), 1u);
  // Without a callback it goes to onNotice, as every other notice does.
  c.restore(group({kNotes}));
  ASSERT_TRUE(restoresDone());
  EXPECT_EQ(notices.size(), 2u);
}

}  // namespace
}  // namespace tarnhold::app::testing
