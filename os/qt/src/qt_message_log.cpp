#include "tarnhold/os/qt/qt_message_log.h"

#include "tarnhold/os/log.h"

#include <QString>

namespace tarnhold::os {

namespace {

LogLevel levelOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return LogLevel::debug;
    case QtInfoMsg:
      return LogLevel::info;
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
      break;
  }
  return LogLevel::error;
}

}  // namespace

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const Logger logger(kQtLogCategory);
  const char* category = context.category != nullptr ? context.category : "default";
  logger.write(levelOf(type), "%{public}s: %{private}s",
               {detail::toLogValue(category), detail::toLogValue(message.toStdString())});
}

QtMessageHandler routeQtMessagesToLog() {
  return qInstallMessageHandler(&logQtMessage);
}

}  // namespace tarnhold::os
