#include "tarnhold/os/recording_log_sink.h"

namespace tarnhold::os {

void RecordingLogSink::write(const LogRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> RecordingLogSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> RecordingLogSink::messages(std::string_view category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : records_) {
    if (r.category == category) out.push_back(r.message());
  }
  return out;
}

bool RecordingLogSink::contains(std::string_view category, LogLevel level, std::string_view message) const {
  std::lock_guard lock(mutex_);
  for (const auto& r : records_) {
    if (r.category == category && r.level == level && r.message() == message) return true;
  }
  return false;
}

std::size_t RecordingLogSink::count(std::string_view category) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : records_) n += r.category == category ? 1 : 0;
  return n;
}

void RecordingLogSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace tarnhold::os
