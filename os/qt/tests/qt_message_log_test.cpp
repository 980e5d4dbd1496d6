// Qt's own messages through the program's log: their level, their category, and their text as private as the
// program's paths, on the record and on standard error; a fatal one still ends the process.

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

TEST_F(QtMessageLogTest, EachMessageIsLoggedUnderQtWithItsLevelAndCategoryAndItsTextPrivate) {
  struct Case {
    const char* what;
    std::function<void()> say;
    LogLevel level;
    std::string shared;  // the line as a shared log shows it
  };
  const std::vector<Case> cases = {
      {"a warning", [] { qWarning("%s", qUtf8Printable(kLauncher)); }, LogLevel::error, "default: <private>"},
      {"a critical message", [] { qCritical("%s", qUtf8Printable(kLauncher)); }, LogLevel::error,
       "default: <private>"},
      {"an information", [] { qInfo("%s", qUtf8Printable(kLauncher)); }, LogLevel::info, "default: <private>"},
      {"a debug message", [] { qDebug("%s", qUtf8Printable(kLauncher)); }, LogLevel::debug, "default: <private>"},
      {"a category's warning", [] { qCWarning(testServices, "%s", qUtf8Printable(kLauncher)); }, LogLevel::error,
       "tarnhold.test.services: <private>"},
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

// Checked in a process of its own, on standard error as the program writes it.
TEST(QtMessageLog, AFatalMessageIsLoggedPrivatelyAndStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Log::setSink(nullptr);
        routeQtMessagesToLog();
        qFatal("cannot go on with /home/ann/Private/plan.pdf");
      },
      "^tarnhold error \\[qt\\] default: <private>\n$");
}

}  // namespace
}  // namespace tarnhold::os
