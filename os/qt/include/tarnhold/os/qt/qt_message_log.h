#pragma once
// Qt's own messages (its platform plugin's, its desktop services', any qWarning in Qt) through the program's log,
// with the privacy of the program's own lines: Qt's text may hold paths and addresses.

#include <QtGlobal>

namespace tarnhold::os {

// The category of Qt's messages in the log.
inline constexpr const char* kQtLogCategory = "qt";

// Installs the route for the whole process and answers the handler it replaces. Each message goes to `Log` under
// "qt": Qt's debug messages at that level, its information and warnings as information (Qt goes on after a
// warning), its critical and fatal messages as errors. The name of Qt's logging category and Qt's
// own words are public, the values its text is about private: what it quotes, and the paths and addresses among
// its words ("default: QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '<private>'"). A fatal message
// stays fatal: Qt aborts once it is logged. May be called from any thread, as Qt calls it.
QtMessageHandler routeQtMessagesToLog();

// One message as the route logs it.
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace tarnhold::os
