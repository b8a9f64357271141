// This process's own figures from /proc/self/status, for tests and benchmarks.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace testing_support {

// A "kB" field of /proc/self/status ("VmHWM", "VmSize", ...) in bytes; 0 when
// it isn't there.
inline long long ProcessStatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
  }
  return 0;
}

}  // namespace testing_support
