// Qt's own messages through the program's log: their level, their category, Qt's words shown and the values they
// are about as private as the program's paths, on the record and on standard error; a fatal one still ends the
// process.

#include "tarnhold/os/qt/qt_message_log.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/stderr_log_sink.h"

#include <gtest/gtest.h>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnhold::os {
namespace {

Q_LOGGING_CATEGORY(testServices, "tarnhold.test.services")

// The route for the test's life, the handler it replaced back afterwards.
struct QtMessageLogTest : ::testing::Test {
  std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
  ScopedLogSink logScope{log};
  QtMessageHandler previous = routeQtMessagesToLog();
  ~QtMessageLogTest() override { qInstallMessageHandler(previous); }
};

const QString kLauncher = QStringLiteral("Unable to detect a launcher for 'file:///home/ann/Private/plan.pdf'");

TEST_F(QtMessageLogTest, EachMessageIsLoggedUnderQtWithItsLevelAndCategoryAndItsValuesPrivate) {
  struct Case {
    const char* what;
    std::function<void()> say;
    LogLevel level;
    std::string shared;  // the line as a shared log shows it
  };
  const std::string launcher = "Unable to detect a launcher for '<private>'";
  const std::vector<Case> cases = {
      // Qt goes on after a warning: no error of the program's.
      {"a warning", [] { qWarning("%s", qUtf8Printable(kLauncher)); }, LogLevel::info, "default: " + launcher},
      {"a critical message", [] { qCritical("%s", qUtf8Printable(kLauncher)); }, LogLevel::error,
       "default: " + launcher},
      {"an information", [] { qInfo("%s", qUtf8Printable(kLauncher)); }, LogLevel::info, "default: " + launcher},
      {"a debug message", [] { qDebug("%s", qUtf8Printable(kLauncher)); }, LogLevel::debug, "default: " + launcher},
      {"a category's warning", [] { qCWarning(testServices, "%s", qUtf8Printable(kLauncher)); }, LogLevel::info,
       "tarnhold.test.services: " + launcher},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->clear();
    c.say();
    const std::vector<LogRecord> records = log->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "qt");
    EXPECT_EQ(records[0].level, c.level);
    EXPECT_EQ(records[0].redactedMessage(), c.shared);
    EXPECT_EQ(StderrLogSink::line(records[0]), "tarnhold " + std::string(toString(c.level)) + " [qt] " + c.shared);
    // The whole text stays on the record, for a sink that may show it.
    EXPECT_NE(records[0].message().find(kLauncher.toStdString()), std::string::npos);
  }
}

// Qt's words say what went wrong; the files, addresses and names they are about stay private.
TEST_F(QtMessageLogTest, QtsWordsAreShownAndWhatItQuotesAndThePathsAndAddressesAmongThemAreNot) {
  struct Case {
    std::string message;
    std::string shared;
  };
  const std::vector<Case> cases = {
      {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-ann'",
       "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '<private>'"},
      {"QStandardPaths: wrong permissions on runtime directory /run/user/1000, 0755 instead of 0700",
       "QStandardPaths: wrong permissions on runtime directory <private>, 0755 instead of 0700"},
      {"QFile::open: File (/home/ann/plan.pdf) already open", "QFile::open: File (<private>) already open"},
      {"QIODevice::read (QFile, \"/home/ann/secret.txt\"): device not open",
       "QIODevice::read (QFile, \"<private>\"): device not open"},
      {"Could not find the Qt platform plugin \"xcb\" in \"\"",
       "Could not find the Qt platform plugin \"<private>\" in \"\""},
      {"Can't open url=https://example.org/?q=ann or see ~/notes.txt.", "Can't open url=<private> or see <private>."},
      {"Qt's 'quoted name' and an unclosed 'quote", "Qt's '<private>' and an unclosed 'quote"},
      {"'/tmp/x/' and 'y'", "'<private>' and '<private>'"},
      {"100% of text/plain and a.b/c", "100% of text/plain and a.b/c"},
      // A line break of Qt's is escaped like any other.
      {"first line\nsecond /etc/ann", "first line\\nsecond <private>"},
      // So many values at most, and the rest as one.
      {"'1' '2' '3' '4' '5' '6' '7' '8' then '9' and '10'",
       "'<private>' '<private>' '<private>' '<private>' '<private>' '<private>' '<private>' '<private>'<private>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    log->clear();
    qWarning("%s", c.message.c_str());
    const std::vector<LogRecord> records = log->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].redactedMessage(), "default: " + c.shared);
  }
  // Shown in full where the user asks for private values.
  log->clear();
  qWarning("%s", cases[0].message.c_str());
  ASSERT_EQ(log->records().size(), 1u);
  EXPECT_EQ(StderrLogSink::line(log->records()[0], true), "tarnhold info [qt] default: " + cases[0].message);
}

// Checked in a process of its own, on standard error as the program writes it.
TEST(QtMessageLog, AFatalMessageIsLoggedPrivatelyAndStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Log::setSink(nullptr);
        routeQtMessagesToLog();
        qFatal("cannot go on with /home/ann/Private/plan.pdf");
      },
      "^tarnhold error \\[qt\\] default: cannot go on with <private>\n$");
}

}  // namespace
}  // namespace tarnhold::os
