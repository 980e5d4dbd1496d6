#pragma once
// What the benchmarks that run the application's state share: a scratch folder removed at the end, and a log
// sink that drops every message (a benchmark measures the work, not the writing of its log).

#include "tarnhold/os/log.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnhold::bench {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnhold-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class DiscardingLogSink : public os::LogSink {
 public:
  void write(const os::LogRecord&) override {}
};

}  // namespace tarnhold::bench
