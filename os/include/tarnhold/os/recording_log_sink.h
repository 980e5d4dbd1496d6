#pragma once

#include "tarnhold/os/log.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::os {

// Keeps every record in memory, for tests to assert on.
class RecordingLogSink : public LogSink {
 public:
  void write(const LogRecord& record) override;

  std::vector<LogRecord> records() const;
  // The full messages of one category, in order.
  std::vector<std::string> messages(std::string_view category) const;
  // Whether a record of the category and level has exactly this full message.
  bool contains(std::string_view category, LogLevel level, std::string_view message) const;
  std::size_t count(std::string_view category) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace tarnhold::os
