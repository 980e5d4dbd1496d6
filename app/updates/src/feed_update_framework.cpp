#include "tarnhold/app/feed_update_framework.h"

#include "tarnhold/app/prompts.h"
#include "tarnhold/app/url_opener.h"
#include "tarnhold/date.h"
#include "tarnhold/os/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>

#include <chrono>
#include <stdexcept>

namespace tarnhold::app {

namespace {

QVersionNumber versionOf(const QString& text) {
  const QVersionNumber v = QVersionNumber::fromString(text);
  // The whole text must be a version in its one written form ("1.2.0"): not a prefix of one ("1.2.0-beta"),
  // nor one with blanks or leading zeros (" 2.0", "0001.0.1"), which the parser would skip over.
  if (v.isNull() || v.toString() != text) return {};
  return v;
}

std::string text(const QString& s) {
  return s.toStdString();
}

// The update checker's own log category: its messages are neither the layouts file's nor any other part's.
const os::Logger& updateLog() {
  static const os::Logger logger("update");
  return logger;
}

}  // namespace

ReleaseFeed ReleaseFeed::parse(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    throw std::runtime_error("the release feed is not valid JSON (" + text(error.errorString()) + ")");
  }
  if (!document.isObject()) throw std::runtime_error("the release feed is not a JSON object");
  const QJsonObject object = document.object();
  ReleaseFeed feed;
  const QJsonValue latest = object.value("latestVersion");
  if (!latest.isString() || versionOf(latest.toString()).isNull()) {
    throw std::runtime_error("the release feed has no valid \"latestVersion\"");
  }
  feed.latestVersion = latest.toString();
  const QJsonValue notes = object.value("releaseNotesURL");
  if (!notes.isString()) throw std::runtime_error("the release feed has no \"releaseNotesURL\"");
  feed.releaseNotesURL = QUrl(notes.toString(), QUrl::StrictMode);
  const QJsonValue minimum = object.value("minimumSystem");
  if (!minimum.isUndefined()) {
    if (!minimum.isString()) throw std::runtime_error("the release feed's \"minimumSystem\" is not a text");
    feed.minimumSystem = minimum.toString();
  }
  return feed;
}

FeedUpdateFramework::FeedUpdateFramework(Options options, Prompts& prompts, UrlOpener& urlOpener,
                                         os::SettingsStore& settings, os::Clock& clock, os::MainQueue& mainQueue)
    : options_(std::move(options)),
      prompts_(prompts),
      urlOpener_(urlOpener),
      settings_(settings),
      clock_(clock),
      mainQueue_(mainQueue),
      deadline_(new QTimer(this)) {
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] {
    if (!running_) return;
    running_->setProperty("timedOut", true);
    running_->abort();
  });
}

FeedUpdateFramework::~FeedUpdateFramework() {
  // Quitting during a check: the reply's finished signal must find nobody, so no alert comes after Quit and
  // nothing is scheduled on a framework that is going away.
  if (next_) next_->cancel();
  next_.reset();
  dropRunningCheck();
  network_.reset();
}

void FeedUpdateFramework::dropRunningCheck() {
  deadline_->stop();
  if (QNetworkReply* reply = running_.data()) {
    reply->disconnect(this);
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    delete reply;
  }
  running_ = nullptr;
}

bool FeedUpdateFramework::hasReleaseFeed() const {
  return !options_.feedURL.isEmpty();
}

bool FeedUpdateFramework::canCheckForUpdates() const {
  return !options_.feedURL.isEmpty() && !checking_;
}

bool FeedUpdateFramework::automaticallyChecksForUpdates() const {
  return settings_.boolValue(kAutomaticKey).value_or(true);
}

void FeedUpdateFramework::setAutomaticallyChecksForUpdates(bool value) {
  if (value == automaticallyChecksForUpdates()) return;
  settings_.setBool(kAutomaticKey, value);
  if (scheduling_) scheduleNext();
  if (onChange) onChange();
}

void FeedUpdateFramework::checkForUpdates() {
  if (!canCheckForUpdates()) return;
  check(true);
}

void FeedUpdateFramework::startScheduledChecks() {
  if (scheduling_ || options_.feedURL.isEmpty()) return;
  scheduling_ = true;
  scheduleNext();
}

void FeedUpdateFramework::scheduleNext() {
  if (next_) next_->cancel();
  next_.reset();
  if (!automaticallyChecksForUpdates()) return;
  // The first start only sets the clock going: the first automatic check comes a full interval later, so
  // starting the program never reaches the network by itself.
  std::optional<Date> last;
  if (std::optional<std::string> stored = settings_.stringValue(kLastCheckKey)) last = date::parseISO8601(*stored);
  if (!last) {
    last = clock_.wallNow();
    if (std::optional<std::string> now = date::formatISO8601(*last)) settings_.setString(kLastCheckKey, *now);
  }
  const double since = std::chrono::duration<double>(clock_.wallNow() - *last).count();
  // A clock set back counts as a check just made.
  const double wait = since < 0 ? options_.checkIntervalSeconds : std::max(0.0, options_.checkIntervalSeconds - since);
  // Never in the same turn as start-up: the first check waits for the loop.
  next_ = mainQueue_.postAfter(std::max(wait, 1.0), [this] {
    next_.reset();
    if (canCheckForUpdates()) {
      check(false);
    } else {
      scheduleNext();
    }
  });
}

void FeedUpdateFramework::setChecking(bool checking) {
  if (checking_ == checking) return;
  checking_ = checking;
  if (onChange) onChange();
}

void FeedUpdateFramework::check(bool userInitiated) {
  setChecking(true);
  if (!network_) {
    network_ = std::make_unique<QNetworkAccessManager>();
    // A redirect may not leave the feed's host.
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  }
  QNetworkRequest request(options_.feedURL);
  request.setHeader(QNetworkRequest::UserAgentHeader, "Tarnhold/" + options_.currentVersion);
  QNetworkReply* reply = network_->get(request);
  running_ = reply;
  const qint64 maxBytes = options_.maxBytes;
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) {
      reply->setProperty("tooLarge", true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
    if (received > maxBytes) {
      reply->setProperty("tooLarge", true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finished(reply, userInitiated); });
  deadline_->start(static_cast<int>(options_.timeoutSeconds * 1000));
}

void FeedUpdateFramework::finished(QNetworkReply* reply, bool userInitiated) {
  deadline_->stop();
  reply->deleteLater();
  running_ = nullptr;
  if (const std::optional<std::string> now = date::formatISO8601(clock_.wallNow())) {
    settings_.setString(kLastCheckKey, *now);
  }
  const qint64 received = reply->bytesAvailable();
  // An aborted reply has nothing to read.
  const QByteArray bytes = received <= options_.maxBytes && reply->isOpen() ? reply->readAll() : QByteArray();
  QString reason;
  if (received > options_.maxBytes || reply->property("tooLarge").toBool()) {
    reason = "The release feed is larger than expected.";
  } else if (reply->property("timedOut").toBool() || reply->error() == QNetworkReply::TimeoutError) {
    reason = "The update server did not answer in time.";
  } else if (reply->error() != QNetworkReply::NoError) {
    reason = reply->errorString();
  } else if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
    reason = "The update server redirected to another site.";
  }
  setChecking(false);
  if (scheduling_) scheduleNext();
  if (!reason.isEmpty()) {
    couldNotCheck(reason, userInitiated);
    return;
  }
  ReleaseFeed feed;
  try {
    feed = ReleaseFeed::parse(bytes);
  } catch (const std::exception& e) {
    couldNotCheck(QString::fromStdString(e.what()), userInitiated);
    return;
  }
  const QVersionNumber current = versionOf(options_.currentVersion);
  if (!current.isNull() && QVersionNumber::compare(versionOf(feed.latestVersion), current) > 0) {
    showNewer(feed, userInitiated);
    return;
  }
  updateLog().info("update check: %{public}s is current", text(options_.currentVersion));
  if (!userInitiated) return;
  prompts_.activateApp();
  Alert alert;
  alert.style = Alert::Style::informational;
  alert.messageText = "You're up to date";
  alert.addInformative({"Tarnhold ", Quoted{text(options_.currentVersion)}, " is the newest version."});
  prompts_.runAlert(alert);
}

QUrl FeedUpdateFramework::notesAddress(const QUrl& fromFeed) const {
  const bool onSite = fromFeed.isValid() && fromFeed.scheme() == "https" && fromFeed.userInfo().isEmpty() &&
                      fromFeed.host().compare(options_.site.host(), Qt::CaseInsensitive) == 0 &&
                      (fromFeed.port() == -1 || fromFeed.port() == 443);
  return onSite ? fromFeed : options_.site.resolved(QUrl("releases/"));
}

void FeedUpdateFramework::showNewer(const ReleaseFeed& feed, bool userInitiated) {
  updateLog().info("update check: %{public}s is available", text(feed.latestVersion));
  // A scheduled check reminds of one version once; the user can always ask again.
  if (!userInitiated && settings_.stringValue(kAnnouncedKey) == text(feed.latestVersion)) return;
  settings_.setString(kAnnouncedKey, text(feed.latestVersion));
  prompts_.activateApp();
  Alert alert;
  alert.style = Alert::Style::informational;
  alert.messageText = "A new version of Tarnhold is available";
  alert.addInformative({"Tarnhold ", Quoted{text(feed.latestVersion)}, " is available; you have ",
                        Quoted{text(options_.currentVersion)}, "."});
  if (!feed.minimumSystem.isEmpty()) alert.addInformative({" It needs ", Quoted{text(feed.minimumSystem)}, "."});
  alert.buttons = {AlertButton{"Release Notes"}, AlertButton{"Later"}};
  alert.cancelButton = 1;
  if (prompts_.runAlert(alert).button == 0) {
    urlOpener_.open(notesAddress(feed.releaseNotesURL).toString().toStdString());
  }
}

void FeedUpdateFramework::couldNotCheck(const QString& reason, bool userInitiated) {
  updateLog().error("update check failed: %{public}s", text(reason));
  if (!userInitiated) return;
  prompts_.activateApp();
  Alert alert;
  alert.style = Alert::Style::warning;
  alert.messageText = "Couldn't check for updates";
  alert.addInformative({Quoted{text(reason)}});
  prompts_.runAlert(alert);
}

}  // namespace tarnhold::app
