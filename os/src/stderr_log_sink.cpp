#include "tarnhold/os/stderr_log_sink.h"

#include <cstdio>

namespace tarnhold::os {

std::string StderrLogSink::line(const LogRecord& record) {
  std::string out = "tarnhold ";
  out += toString(record.level);
  out += " [";
  out += record.category;
  out += "] ";
  out += record.redactedMessage();
  return out;
}

void StderrLogSink::write(const LogRecord& record) {
  if (record.level < minimum_) return;
  std::string text = line(record);
  text += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tarnhold::os
