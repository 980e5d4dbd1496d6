#include "tarnhold/os/stderr_log_sink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnhold::os {

std::shared_ptr<StderrLogSink> StderrLogSink::fromEnvironment() {
  const char* value = std::getenv(kShowPrivateVariable);
  return std::make_shared<StderrLogSink>(LogLevel::info, value != nullptr && std::strcmp(value, "1") == 0);
}

std::string StderrLogSink::line(const LogRecord& record, bool showPrivate) {
  std::string out = "tarnhold ";
  out += toString(record.level);
  out += " [";
  out += record.category;
  out += "] ";
  out += showPrivate ? record.message() : record.redactedMessage();
  return out;
}

void StderrLogSink::write(const LogRecord& record) {
  if (record.level < minimum_) return;
  std::string text = line(record, showPrivate_);
  text += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tarnhold::os
