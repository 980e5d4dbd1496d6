#pragma once
// The resident memory a piece of work adds at its peak: free heap pages are handed back first, the peak
// resident set is reset (/proc/self/clear_refs), the work runs, and the new peak is compared with the
// resident set before it. Linux only; answers -1 when /proc cannot be used.

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tarnhold::bench {

inline std::int64_t statusKilobytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

template <class F>
std::int64_t peakResidentGrowthBytes(F&& work) {
  ::malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset) return -1;
  }
  const std::int64_t before = statusKilobytes("VmRSS");
  work();
  const std::int64_t peak = statusKilobytes("VmHWM");
  if (before < 0 || peak < 0) return -1;
  return (peak - before) * 1024;
}

}  // namespace tarnhold::bench
