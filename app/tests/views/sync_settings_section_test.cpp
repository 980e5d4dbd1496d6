#include "tarnhold/app/sync_settings_section.h"
#include "views/settings_test_support.h"

#include "tarnhold/app/look.h"
#include "tarnhold/app/relative_time.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/sync_status.h"
#include "tarnhold/sync_document.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>

namespace tarnhold::app::testing {
namespace {

using std::chrono::seconds;

TEST(SyncSectionText, FolderTextShortensOnlyALeadingHomeFolder) {
  struct Case {
    std::optional<std::string> folder;
    const char* home;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, "/home/al", "No folder chosen"},
      {"/home/al/Sync", "/home/al", "~/Sync"},
      {"/home/al", "/home/al", "~"},
      {"/home/alice/Sync", "/home/al", "/home/alice/Sync"},
      {"/srv/home/al/Sync", "/home/al", "/srv/home/al/Sync"},
      {"/home/al/x/home/al/y", "/home/al", "~/x/home/al/y"},
      {"/home/al/Sync", "", "/home/al/Sync"},
      {"/Volumes/Tom & Jerry <b>", "/home/al", "/Volumes/Tom & Jerry <b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncSettingsSection::folderText(c.folder, c.home), c.text) << c.text;
}

TEST(SyncSectionText, StatusInWords) {
  const RelativeTimeFormatter english("en_US");
  const Date now = date::utc(2025, 3, 1, 12, 0, 0);
  const Date fiveMinutesAgo = now - seconds(300);
  struct Case {
    SyncStatus status;
    const char* text;
  };
  const Case cases[] = {
      {SyncStatus::off(), "Off"},
      {SyncStatus::syncing(), "Syncing…"},
      {SyncStatus::error("Couldn't write to the sync folder: disk full"),
       "Couldn't write to the sync folder: disk full"},
      {SyncStatus::idle(std::nullopt, {}), "Not synced yet"},
      {SyncStatus::idle(std::nullopt, {"Alice"}), "Not synced yet · other computers: Alice"},
      {SyncStatus::idle(fiveMinutesAgo, {}), "Last synced 5 minutes ago"},
      {SyncStatus::idle(fiveMinutesAgo, {"Alice", "Bob & <i>Co</i>"}),
       "Last synced 5 minutes ago · other computers: Alice, Bob & <i>Co</i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncSettingsSection::statusText(c.status, now, english), c.text);
}

TEST(RelativeTime, LargestUnitThatFits) {
  const RelativeTimeFormatter english("en_US");
  const Date now = date::utc(2025, 3, 1, 12, 0, 0);
  struct Case {
    double elapsed;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 seconds ago"},        {0.4, "0 seconds ago"},
      {-0.5, "0 seconds ago"},     {1, "1 second ago"},
      {59.9, "59 seconds ago"},    {60, "1 minute ago"},
      {119, "1 minute ago"},       {3599, "59 minutes ago"},
      {3600, "1 hour ago"},        {86399, "23 hours ago"},
      {86400, "1 day ago"},        {6 * 86400, "6 days ago"},
      {7 * 86400, "1 week ago"},   {29 * 86400, "4 weeks ago"},
      {30 * 86400, "1 month ago"}, {364 * 86400, "12 months ago"},
      {365 * 86400, "1 year ago"}, {-7200, "in 2 hours"},
  };
  for (const Case& c : cases) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(c.elapsed));
    EXPECT_EQ(english.format(now - elapsed, now), c.text) << c.elapsed;
  }
  // The user's language.
  EXPECT_EQ(RelativeTimeFormatter("de_DE").format(now - seconds(3 * 3600), now), "vor 3 Stunden");
}

// The formatter the section makes takes the program's locale, as it starts from LANG. A locale that names no
// language (C, POSIX) or one ICU has no words for reads in English with English plurals, never English words
// with no plurals at all ("1 seconds ago").
TEST(RelativeTime, SingularAndPluralAreRightInEveryLocaleTheProgramStartsIn) {
  const Date now = date::utc(2025, 3, 1, 12, 0, 0);
  const std::vector<std::string> english = {"0 seconds ago", "1 second ago", "2 seconds ago", "5 seconds ago",
                                            "21 seconds ago"};
  struct Case {
    const char* lang;
    std::vector<std::string> texts;  // for 0, 1, 2, 5 and 21 seconds
  };
  const Case cases[] = {
      {"C", english},
      {"C.UTF-8", english},
      {"POSIX", english},
      {"en_US.UTF-8", english},
      // One, few and many: 1 and 21 take one form, 2 another, 0 and 5 a third.
      {"ru_RU.UTF-8", {"0 секунд назад", "1 секунду назад", "2 секунды назад", "5 секунд назад", "21 секунду назад"}},
  };
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    QLocale::setDefault(QLocale(QString::fromUtf8(c.lang)));
    const RelativeTimeFormatter formatter;
    std::vector<std::string> texts;
    for (int count : {0, 1, 2, 5, 21}) texts.push_back(formatter.format(now - seconds(count), now));
    EXPECT_EQ(texts, c.texts);
  }
  QLocale::setDefault(before);
  // A locale ICU has no words for.
  EXPECT_EQ(RelativeTimeFormatter("xx_YY").format(now - seconds(1), now), "1 second ago");
}

class SyncSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.start();
    ASSERT_NE(s.openSettings(), nullptr);
  }
  template <class T = QWidget>
  T* control(const char* name) {
    return child<T>(s.general(), name);
  }
  void click(const char* name) { clickButton(control<QAbstractButton>(name)); }
  std::string folderLine() { return control<look::MiddleElidedLabel>("syncFolder")->fullText().toStdString(); }
  std::string statusLine() { return control<QLabel>("syncStatus")->text().toStdString(); }
  QColor statusColour() { return control<QLabel>("syncStatus")->palette().color(QPalette::WindowText); }
  // Another computer's document in the folder.
  void addPeer(const std::string& folder, const std::string& id, const std::string& name) {
    const SyncDocument doc = SyncDocument::make(LayoutFile::empty(), id, name, s.w.world.clock().wallNow());
    writeText(folder + "/" + SyncDocument::fileName(id), doc.encodeBytes());
  }
  void enable(const std::string& folder) {
    s.state().sync().enable(folder);
    s.w.settle();
    processEvents();
  }

  SettingsWorld s;
};

TEST_F(SyncSectionTest, NeverTurnedOn) {
  EXPECT_FALSE(control<QCheckBox>("syncToggle")->isChecked());
  EXPECT_EQ(control<QCheckBox>("syncToggle")->text().toStdString(), "Sync layouts and groups between computers");
  EXPECT_EQ(folderLine(), "No folder chosen");
  EXPECT_EQ(statusLine(), "Off");
  EXPECT_EQ(statusColour(), look::secondary());
  EXPECT_FALSE(control("syncNow")->isEnabled());
  EXPECT_FALSE(control("removeSyncFile")->isEnabled());
  EXPECT_TRUE(control("chooseSyncFolder")->isEnabled());
}

TEST_F(SyncSectionTest, OnWithPeersThenSyncNowAndOff) {
  const std::string folder = s.w.home + "/Sync & <b>";
  std::filesystem::create_directories(folder);
  addPeer(folder, "PEER-1", "Alice's Laptop");
  enable(folder);
  EXPECT_TRUE(control<QCheckBox>("syncToggle")->isChecked());
  EXPECT_EQ(folderLine(), "~/Sync & <b>");
  EXPECT_EQ(control<QLabel>("syncFolder")->textFormat(), Qt::PlainText);
  EXPECT_EQ(statusLine(), "Last synced 0 seconds ago · other computers: Alice's Laptop");
  EXPECT_EQ(control<QLabel>("syncStatus")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(control("syncNow")->isEnabled());
  EXPECT_TRUE(control("removeSyncFile")->isEnabled());

  // The relative time is computed at each refresh against the program's clock.
  s.w.world.clock().stepWallClock(std::chrono::minutes(5));
  s.state().refresh();
  processEvents();
  EXPECT_EQ(statusLine(), "Last synced 5 minutes ago · other computers: Alice's Laptop");

  // "Sync Now" writes this computer's document, then reads the others at once.
  const std::string mine = folder + "/" + SyncDocument::fileName(s.state().sync().machineID());
  std::filesystem::remove(mine);
  addPeer(folder, "PEER-2", "Bob <b>&</b>");
  click("syncNow");
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_EQ(statusLine(), "Last synced 0 seconds ago · other computers: Alice's Laptop, Bob <b>&</b>");

  // Off: the folder stays, so its file can still be removed; nothing to sync now.
  click("syncToggle");
  EXPECT_FALSE(s.state().sync().enabled());
  EXPECT_FALSE(control<QCheckBox>("syncToggle")->isChecked());
  EXPECT_EQ(folderLine(), "~/Sync & <b>");
  EXPECT_EQ(statusLine(), "Off");
  EXPECT_FALSE(control("syncNow")->isEnabled());
  EXPECT_TRUE(control("removeSyncFile")->isEnabled());
}

TEST_F(SyncSectionTest, SwitchingOnWithoutADefaultFolderOffersAChooser) {
  s.w.prompts.events.clear();
  click("syncToggle");
  EXPECT_EQ(s.w.prompts.events, (std::vector<std::string>{"activate", "alert: There is no default sync folder here",
                                                          "activate", "folder panel"}));
  // Cancelled: the switch shows what sync is.
  EXPECT_FALSE(s.state().sync().enabled());
  EXPECT_FALSE(control<QCheckBox>("syncToggle")->isChecked());

  const std::string folder = s.w.home + "/Chosen";
  s.w.prompts.folderAnswers.push_back(folder);
  click("syncToggle");
  EXPECT_TRUE(s.state().sync().enabled());
  EXPECT_TRUE(control<QCheckBox>("syncToggle")->isChecked());
  EXPECT_EQ(folderLine(), "~/Chosen");
}

TEST_F(SyncSectionTest, ChooseFolderThenRemoveMyFile) {
  const std::string folder = s.w.home + "/Chosen";
  s.w.prompts.folderAnswers.push_back(folder);
  click("chooseSyncFolder");
  ASSERT_TRUE(s.state().sync().enabled());
  const std::string mine = folder + "/" + SyncDocument::fileName(s.state().sync().machineID());
  EXPECT_TRUE(std::filesystem::exists(mine));

  // "Cancel" is the first button.
  click("removeSyncFile");
  EXPECT_TRUE(s.state().sync().enabled());
  EXPECT_TRUE(std::filesystem::exists(mine));

  s.w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  click("removeSyncFile");
  EXPECT_FALSE(s.state().sync().enabled());
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_FALSE(control<QCheckBox>("syncToggle")->isChecked());
  EXPECT_EQ(folderLine(), "~/Chosen");
  EXPECT_TRUE(control("removeSyncFile")->isEnabled());
}

TEST_F(SyncSectionTest, ErrorShowsTheMessageInRed) {
  const std::string folder = s.w.temp / "elsewhere/Sync";
  enable(folder);
  EXPECT_EQ(folderLine(), folder);
  EXPECT_EQ(statusColour(), look::secondary());
  std::filesystem::remove_all(folder);
  click("syncNow");
  const SyncStatus::Error* error = s.state().sync().status().asError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(statusLine(), error->message);
  EXPECT_EQ(statusColour(), look::red());
}

}  // namespace
}  // namespace tarnhold::app::testing
