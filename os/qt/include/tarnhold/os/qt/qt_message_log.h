#pragma once
// Qt's own messages (its platform plugin's, its desktop services', any qWarning in Qt) through the program's log,
// with the privacy of the program's own lines: Qt's text may hold paths and addresses.

#include <QtGlobal>

namespace tarnhold::os {

// The category of Qt's messages in the log.
inline constexpr const char* kQtLogCategory = "qt";

// Installs the route for the whole process and answers the handler it replaces. Each message goes to `Log` under
// "qt": Qt's debug and info messages at those levels, its warnings, critical and fatal messages as errors; the
// text private, the name of Qt's logging category public ("qt.qpa.xcb: <private>"). A fatal message stays fatal:
// Qt aborts once it is logged. May be called from any thread, as Qt calls it.
QtMessageHandler routeQtMessagesToLog();

// One message as the route logs it.
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace tarnhold::os
