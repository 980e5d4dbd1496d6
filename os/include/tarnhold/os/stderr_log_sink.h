#pragma once

#include "tarnhold/os/log.h"

#include <memory>
#include <mutex>
#include <string>

namespace tarnhold::os {

// Writes one line per record to standard error, private arguments shown as "<private>" unless it was made to
// show them. Records below `minimum` are dropped.
class StderrLogSink : public LogSink {
 public:
  explicit StderrLogSink(LogLevel minimum = LogLevel::info, bool showPrivate = false)
      : minimum_(minimum), showPrivate_(showPrivate) {}
  void write(const LogRecord& record) override;

  // The variable a user sets to 1 to see the private values of their own log, for looking into a fault: what
  // the log says then is for them, not for sharing.
  static constexpr const char* kShowPrivateVariable = "TARNHOLD_LOG_PRIVATE";
  // The sink the program writes to, private values shown when the variable is 1, read now.
  static std::shared_ptr<StderrLogSink> fromEnvironment();

  bool showsPrivate() const { return showPrivate_; }

  // The line written for a record, without the newline.
  static std::string line(const LogRecord& record, bool showPrivate = false);

 private:
  LogLevel minimum_;
  bool showPrivate_;
  std::mutex mutex_;
};

}  // namespace tarnhold::os
