#pragma once

#include "tarnhold/os/log.h"

#include <mutex>

namespace tarnhold::os {

// Writes one line per record to standard error, private arguments shown as "<private>". Records below
// `minimum` are dropped.
class StderrLogSink : public LogSink {
 public:
  explicit StderrLogSink(LogLevel minimum = LogLevel::info) : minimum_(minimum) {}
  void write(const LogRecord& record) override;

  // The line written for a record, without the newline.
  static std::string line(const LogRecord& record);

 private:
  LogLevel minimum_;
  std::mutex mutex_;
};

}  // namespace tarnhold::os
