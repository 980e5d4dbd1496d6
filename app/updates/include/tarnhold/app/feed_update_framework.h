#pragma once
// Tarnhold's own update framework: reads a small release feed (JSON) from the product site and tells the user
// about a newer version. It never downloads or runs code: the newer version's alert opens its release notes.
//
// The feed: {"latestVersion": "1.2.0", "releaseNotesURL": "https://tarnhold.example/releases/1.2.0/",
// "minimumSystem": "Debian 12"}; "minimumSystem" is optional, other members are ignored. At most 64 KiB, read
// within 15 s of wall time however the bytes arrive, no redirect to another host. The network stack is made at
// the first check, never at start. Nothing of a check runs once the framework is being destroyed.

#include "tarnhold/app/updater.h"
#include "tarnhold/os/clock.h"
#include "tarnhold/os/main_queue.h"
#include "tarnhold/os/settings_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tarnhold::app {

class Prompts;
class UrlOpener;

struct ReleaseFeed {
  QString latestVersion;
  QUrl releaseNotesURL;
  QString minimumSystem;

  // Throws std::runtime_error with the reason for anything that is not such a document.
  static ReleaseFeed parse(const QByteArray& bytes);
};

class FeedUpdateFramework : public QObject, public UpdateFramework {
  Q_OBJECT
 public:
  static constexpr std::string_view kAutomaticKey = "automaticallyChecksForUpdates";
  static constexpr std::string_view kLastCheckKey = "lastUpdateCheck";
  static constexpr std::string_view kAnnouncedKey = "announcedUpdateVersion";

  struct Options {
    QUrl feedURL;            // empty: no checks at all, and no update controls
    QString currentVersion;  // this build's version
    QUrl site;               // release notes must lie on this site's host, over https
    double timeoutSeconds = 15;
    qint64 maxBytes = 64 * 1024;
    double checkIntervalSeconds = 24 * 60 * 60;
  };

  FeedUpdateFramework(Options options, Prompts& prompts, UrlOpener& urlOpener, os::SettingsStore& settings,
                      os::Clock& clock, os::MainQueue& mainQueue);
  ~FeedUpdateFramework() override;

  bool hasReleaseFeed() const override;
  bool canCheckForUpdates() const override;
  // On unless the user turned it off.
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool value) override;
  void checkForUpdates() override;

  // Starts the automatic checks (at most one a day); called once the tray is up, never before.
  void startScheduledChecks();

  // The address the alert of a newer version opens: the feed's notes when they are https on the site's
  // host, else the site's releases page.
  QUrl notesAddress(const QUrl& fromFeed) const;

 private:
  void check(bool userInitiated);
  void finished(QNetworkReply* reply, bool userInitiated);
  // Ends the running check now: nothing of it runs afterwards.
  void dropRunningCheck();
  void scheduleNext();
  void setChecking(bool checking);
  void showNewer(const ReleaseFeed& feed, bool userInitiated);
  void couldNotCheck(const QString& reason, bool userInitiated);

  Options options_;
  Prompts& prompts_;
  UrlOpener& urlOpener_;
  os::SettingsStore& settings_;
  os::Clock& clock_;
  os::MainQueue& mainQueue_;
  std::unique_ptr<QNetworkAccessManager> network_;
  QPointer<QNetworkReply> running_;
  // The check's whole time, on the wall clock: the transfer may never fall silent.
  QTimer* deadline_ = nullptr;
  bool checking_ = false;
  bool scheduling_ = false;
  std::shared_ptr<os::WorkItem> next_;
};

}  // namespace tarnhold::app
