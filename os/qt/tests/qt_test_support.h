#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace tarnhold::os {

// The one application object of the test process (Qt Core only; no display is needed).
inline QCoreApplication& testApplication() {
  static int argc = 1;
  static char name[] = "tarnhold_os_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Turns the event loop until `done` answers true; the timeout only guards against a hang.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::seconds guard = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

}  // namespace tarnhold::os
