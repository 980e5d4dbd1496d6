// The update checker against a loopback HTTP server in the test process.

#include "tarnhold/app/feed_update_framework.h"
#include "support/fake_seams.h"
#include "tarnhold/os/memory_settings_store.h"
#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarnhold::app::testing {
namespace {

// Answers every request with one canned response; `silent` answers nothing; `trickle` sends headers and then
// one byte of the body every 50 ms, never falling silent and never ending.
class FeedServer : public QObject {
 public:
  // The raw reply written to every request that gets an answer; respond() builds it, and until
  // then an answered request gets no bytes before the disconnect.
  QByteArray response;
  bool silent = false;
  bool trickle = false;
  // Counts each request whose headers arrived, also when `silent` answers nothing, so a test can
  // tell the checker asked even though no reply came.
  int requests = 0;

  FeedServer() {
    // Without a port, listen() takes a free one, so each world has its own server, and url() reads
    // the port back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can stand for several waiting sockets, so all of them are taken
      // here.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request counts only once a read chunk holds the blank line that ends the headers;
          // earlier chunks are dropped and any request body is never looked at.
          if (!socket->readAll().contains("\r\n\r\n")) return;
          ++requests;
          if (silent) return;
          // The reply promises 1000 bytes but sends one space every 50 ms. Against a 0.5 s
          // deadline that is about 10 bytes, far short of the end, so only a deadline on the wall
          // clock can stop the check.
          if (trickle) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
            // Parented to the socket, so the timer dies with the connection and never writes to a
            // deleted socket.
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
            return;
          }
          // `response` already carries "Connection: close", and the disconnect ends the stream, so
          // the client sees the whole body and the end of the reply.
          socket->write(response);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QUrl url(const QString& path = "/releases/feed.json") const {
    return QUrl(QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  // Content-Length is taken from `body`. `extra` goes in as it is, so each header in it must end
  // with "\r\n", as the redirect test's Location header does.
  void respond(const QByteArray& body, const QByteArray& status = "200 OK", const QByteArray& extra = {}) {
    response = "HTTP/1.1 " + status +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
               extra + "Connection: close\r\n\r\n" + body;
  }

 private:
  QTcpServer server_;
};

// The version and the notes go into the JSON unescaped, so callers pass only text without quotes
// or backslashes.
QByteArray feed(const char* version, const char* notes = "https://tarnhold.example/releases/2.0.0/") {
  return QByteArray("{\"latestVersion\": \"") + version + "\", \"releaseNotesURL\": \"" + notes +
         "\", \"minimumSystem\": \"Debian 12\"}";
}

// Network replies come through the real Qt event loop, pumped by qWaitFor. Scheduled checks run on
// `loop`, driven by the virtual clock through runFor, so a test can pass a day in one call.
struct UpdateWorld {
  FeedServer server;
  ScriptedPrompts prompts;
  RecordingUrlOpener opener;
  os::MemorySettingsStore settings;
  os::VirtualClock clock;
  // Declared after `clock` because it is built from it; the order of the members is the order they
  // are built in.
  os::ManualLoop loop{clock};
  std::unique_ptr<FeedUpdateFramework> framework;
  int changes = 0;

  explicit UpdateWorld(double timeout = 15) { make(timeout); }
  // Builds a new framework over the same settings store and drops the old one, so a second call
  // acts like a restart that keeps what the first framework stored.
  void make(double timeout = 15) {
    FeedUpdateFramework::Options o;
    o.feedURL = server.url();
    o.currentVersion = "1.0.0";
    o.site = QUrl("https://tarnhold.example/");
    o.timeoutSeconds = timeout;
    framework = std::make_unique<FeedUpdateFramework>(o, prompts, opener, settings, clock, loop);
    // A check the user asks for raises two changes, one when it starts and one when it ends, which
    // the tests count.
    framework->onChange = [this] { ++changes; };
  }
  // Asks as the user would and waits for the answer.
  void checkAndWait() {
    framework->checkForUpdates();
    // While a check runs, canCheckForUpdates() is false; the wait below turns the real event loop
    // for up to 5 s until it is true again.
    EXPECT_FALSE(framework->canCheckForUpdates()) << "no second check while one runs";
    EXPECT_TRUE(QTest::qWaitFor([this] { return framework->canCheckForUpdates(); }, 5000));
  }
  // Gives "?" when there are no alerts or more than one, so the assertion fails with a visible
  // mismatch and no index out of range.
  std::string onlyAlert() const { return prompts.alerts.size() == 1 ? prompts.alerts[0].messageText : "?"; }
};

TEST(FeedUpdate, AnswersEveryCheckTheUserAskedFor) {
  struct Case {
    const char* name;
    QByteArray body;
    QByteArray status;
    std::string message;
    std::string informativePart;
  };
  // An empty `informativePart`, as for the server error, always matches, since find("") gives 0.
  const std::vector<Case> cases = {
      {"newer", feed("2.0.0"), "200 OK", "A new version of Tarnhold is available", "Tarnhold 2.0.0 is available"},
      {"same", feed("1.0.0"), "200 OK", "You're up to date", "Tarnhold 1.0.0 is the newest version."},
      {"older", feed("0.9"), "200 OK", "You're up to date", "newest version"},
      {"not json", "<html>", "200 OK", "Couldn't check for updates", "not valid JSON"},
      {"no version", "{\"releaseNotesURL\": \"x\"}", "200 OK", "Couldn't check for updates", "latestVersion"},
      {"version with a suffix", feed("2.0.0-beta"), "200 OK", "Couldn't check for updates", "latestVersion"},
      {"server error", feed("2.0.0"), "500 Internal Server Error", "Couldn't check for updates", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateWorld w;
    w.server.respond(c.body, c.status);
    w.checkAndWait();
    ASSERT_EQ(w.onlyAlert(), c.message);
    EXPECT_NE(w.prompts.alerts[0].informativeText.find(c.informativePart), std::string::npos)
        << w.prompts.alerts[0].informativeText;
    EXPECT_EQ(w.prompts.events.front(), "activate") << "the application comes to the front first";
    EXPECT_EQ(w.changes, 2) << "checking, then done";
  }
}

// The feed comes from the network: a version is taken only in its one written form.
TEST(FeedUpdate, AVersionIsTakenOnlyInItsPlainForm) {
  struct Case {
    const char* version;
    bool taken;
  };
  // Taken only as plain digit groups joined by single dots: no spaces, prefix, suffix or empty
  // group. "0.9" is taken, but "2.00" and "0001.0.1" are not.
  const Case cases[] = {
      {"2.0.0", true}, {"10.4", true},      {"0.9", true},       {"3", true},     {" 2.0", false},
      {"2.0 ", false}, {"0001.0.1", false}, {"2.00", false},     {"2..0", false}, {"v2.0", false},
      {"2.0.", false}, {".2", false},       {"2.0-beta", false}, {"", false},     {"\u0662.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    bool taken = true;
    try {
      // The parsed version has to equal the input exactly, so a version that parses but is
      // rewritten into another form also fails.
      EXPECT_EQ(ReleaseFeed::parse(feed(c.version)).latestVersion.toStdString(), c.version);
    } catch (const std::runtime_error& e) {
      taken = false;
      // A rejected version has to throw an error that names the `latestVersion` field.
      EXPECT_NE(std::string(e.what()).find("latestVersion"), std::string::npos) << e.what();
    }
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(FeedUpdate, ReleaseNotesOpenOnlyOnTheSite) {
  struct Case {
    const char* notes;
    std::string opened;
  };
  // Only https notes on exactly the site's host open as given. Plain http, the host used as a
  // path, the host used as a prefix of another host, and a file URL all open the site's releases
  // page instead.
  for (const Case& c : {Case{"https://tarnhold.example/releases/2.0.0/", "https://tarnhold.example/releases/2.0.0/"},
                        Case{"http://tarnhold.example/releases/2.0.0/", "https://tarnhold.example/releases/"},
                        Case{"https://evil.example/tarnhold.example/", "https://tarnhold.example/releases/"},
                        Case{"https://tarnhold.example.evil.example/", "https://tarnhold.example/releases/"},
                        Case{"file:///etc/passwd", "https://tarnhold.example/releases/"}}) {
    SCOPED_TRACE(c.notes);
    UpdateWorld w;
    w.server.respond(feed("2.0.0", c.notes));
    // Button 0 opens the notes; the last case below answers 1 ("Later").
    w.prompts.alertAnswers.push_back(AlertAnswer{0, false});
    w.checkAndWait();
    EXPECT_EQ(w.opener.opened, std::vector<std::string>{c.opened});
  }
  UpdateWorld later;
  later.server.respond(feed("2.0.0"));
  later.prompts.alertAnswers.push_back(AlertAnswer{1, false});
  later.checkAndWait();
  EXPECT_TRUE(later.opener.opened.empty()) << "\"Later\" opens nothing";
}

TEST(FeedUpdate, BoundedInSizeTimeAndWhereItIsRedirected) {
  UpdateWorld large;
  // 100 KiB of spaces before the JSON, which is still valid, so the only thing that can fail is
  // the size.
  large.server.respond(QByteArray(100 * 1024, ' ') + feed("2.0.0"));
  large.checkAndWait();
  ASSERT_EQ(large.onlyAlert(), "Couldn't check for updates");
  EXPECT_EQ(large.prompts.alerts[0].informativeText, "The release feed is larger than expected.");

  UpdateWorld slow(0.3);
  slow.server.silent = true;
  slow.checkAndWait();
  EXPECT_EQ(slow.onlyAlert(), "Couldn't check for updates");
  EXPECT_EQ(slow.prompts.alerts[0].informativeText, "The update server did not answer in time.");

  UpdateWorld redirected;
  // "localhost" is the same server under another host name, so a request count that stays at 1
  // shows the redirect was never followed.
  const QUrl elsewhere = QUrl(QString("http://localhost:%1/feed.json").arg(redirected.server.url().port()));
  redirected.server.respond({}, "302 Found", "Location: " + elsewhere.toString().toUtf8() + "\r\n");
  redirected.checkAndWait();
  EXPECT_EQ(redirected.onlyAlert(), "Couldn't check for updates");
  EXPECT_EQ(redirected.server.requests, 1) << "the other host is never asked";

  UpdateWorld refused;
  FeedUpdateFramework::Options o;
  // Port 1 on loopback has nothing listening, so the connection is refused at once; this world's
  // own server is never asked.
  o.feedURL = QUrl("http://127.0.0.1:1/feed.json");
  o.currentVersion = "1.0.0";
  o.site = QUrl("https://tarnhold.example/");
  refused.framework = std::make_unique<FeedUpdateFramework>(o, refused.prompts, refused.opener, refused.settings,
                                                            refused.clock, refused.loop);
  refused.framework->checkForUpdates();
  EXPECT_TRUE(QTest::qWaitFor([&] { return refused.framework->canCheckForUpdates(); }, 5000));
  EXPECT_EQ(refused.onlyAlert(), "Couldn't check for updates");
}

// However the server sends, a check ends at its deadline on the wall clock: a byte every 50 ms never lets a
// silence timer run out.
TEST(FeedUpdate, ATrickleEndsAtTheDeadline) {
  UpdateWorld w(0.5);
  w.server.trickle = true;
  QElapsedTimer took;
  took.start();
  w.checkAndWait();
  // 5 s is well past the 0.5 s deadline but far below the 1000 bytes × 50 ms a full trickle would
  // take.
  EXPECT_LT(took.elapsed(), 5000);
  ASSERT_EQ(w.onlyAlert(), "Couldn't check for updates");
  EXPECT_EQ(w.prompts.alerts[0].informativeText, "The update server did not answer in time.");
}

// Quit during a check destroys the checker: its reply's end runs nothing, so no alert comes after Quit and no
// next check is left scheduled on a checker that is gone.
TEST(FeedUpdate, DestroyedDuringACheckItRunsNothingMore) {
  for (const bool scheduling : {false, true}) {
    SCOPED_TRACE(scheduling ? "with scheduled checks" : "a check the user asked for");
    UpdateWorld w;
    w.server.silent = true;
    if (scheduling) w.framework->startScheduledChecks();
    w.framework->checkForUpdates();
    // Waits until the request has really reached the server, so the reset below falls in the
    // middle of a running check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.server.requests == 1; }, 5000));
    w.framework.reset();
    // Gives any pending network events 20 ms to reach a checker that no longer exists.
    QTest::qWait(20);
    EXPECT_TRUE(w.prompts.alerts.empty());
    EXPECT_EQ(w.loop.pendingCount(), 0u);
    EXPECT_EQ(w.changes, 1) << "checking, and nothing after";
  }
}

TEST(FeedUpdate, ItLogsUnderACategoryOfItsOwn) {
  auto log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scoped(log);
  UpdateWorld w;
  w.server.respond(feed("1.0.0"));
  w.checkAndWait();
  EXPECT_EQ(log->messages("update"), std::vector<std::string>{"update check: 1.0.0 is current"});
  EXPECT_EQ(log->count("store"), 0u);
}

// Turning the flag off raises one change; make() then reads it back from the shared settings.
TEST(FeedUpdate, TheAutomaticFlagIsKeptAndAnEmptyFeedNeverChecks) {
  UpdateWorld w;
  EXPECT_TRUE(w.framework->automaticallyChecksForUpdates());
  w.framework->setAutomaticallyChecksForUpdates(false);
  EXPECT_EQ(w.changes, 1);
  w.make();
  EXPECT_FALSE(w.framework->automaticallyChecksForUpdates()) << "kept across starts";

  FeedUpdateFramework::Options none;
  none.currentVersion = "1.0.0";
  // With no feed URL nothing can check. It shares `w.loop`, and `w.framework` never scheduled
  // anything, so a count of 0 shows the offline checker scheduled nothing either.
  FeedUpdateFramework offline(none, w.prompts, w.opener, w.settings, w.clock, w.loop);
  EXPECT_FALSE(offline.hasReleaseFeed());
  EXPECT_TRUE(w.framework->hasReleaseFeed());
  EXPECT_FALSE(offline.canCheckForUpdates());
  offline.startScheduledChecks();
  EXPECT_EQ(w.loop.pendingCount(), 0u);
}

TEST(FeedUpdate, TheFirstStartWaitsADayBeforeItsFirstCheck) {
  UpdateWorld w;
  w.server.respond(feed("1.0.0"));
  w.framework->startScheduledChecks();
  // With no recorded last check, the first check comes one day after start: 10 s before it no
  // request, and 20 s more passes the mark.
  w.loop.runFor(24 * 3600 - 10);
  QTest::qWait(50);
  EXPECT_EQ(w.server.requests, 0);
  w.loop.runFor(20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.server.requests == 1; }, 5000));
}

TEST(FeedUpdate, ScheduledChecksComeOnceADayAndOnlyLog) {
  UpdateWorld w;
  w.server.respond("not a feed");
  // A last check one hour ago puts the next one 23 hours from now.
  w.settings.setString(FeedUpdateFramework::kLastCheckKey,
                       *date::formatISO8601(w.clock.wallNow() - std::chrono::hours(1)));
  w.framework->startScheduledChecks();
  w.loop.runFor(23 * 3600 - 10);
  QTest::qWait(50);
  EXPECT_EQ(w.server.requests, 0);
  w.loop.runFor(20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.server.requests == 1 && w.framework->canCheckForUpdates(); }, 5000));
  EXPECT_TRUE(w.prompts.alerts.empty()) << "a failed scheduled check only logs";

  // A newer version is told once; the next day's check of the same version stays quiet.
  w.server.respond(feed("2.0.0"));
  // Day 0 ends with request 2 and one alert for 2.0.0; day 1 ends with request 3 and no new alert,
  // since that version was already told.
  for (int day = 0; day < 2; ++day) {
    w.loop.runFor(24 * 3600 + 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.server.requests == 2 + day && w.framework->canCheckForUpdates(); }, 5000));
  }
  EXPECT_EQ(w.prompts.alerts.size(), 1u);
}

}  // namespace
}  // namespace tarnhold::app::testing
