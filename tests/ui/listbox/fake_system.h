// A made-up root with the /proc and /sys files MemoryRoom reads, for tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Paths as on the real system ("/proc/meminfo") with their contents.
using Files = std::vector<std::pair<std::string, std::string>>;

class FakeSystem {
 public:
  explicit FakeSystem(const Files& files = {}) {
    for (const auto& [path, text] : files) {
      Write(path, text);
    }
  }

  std::string Root() const { return dir_.path().toStdString(); }

  // Writes `text` at `path`, an absolute path as on the real system.
  void Write(const std::string& path, const std::string& text) const {
    const QString file = dir_.path() + QString::fromStdString(path);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QDir().mkpath(QFileInfo(file).path());
      out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    out.write(text.data(), static_cast<qint64>(text.size()));
  }

 private:
  QTemporaryDir dir_;
};

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// /proc/meminfo with `available` bytes of MemAvailable.
inline std::string MemInfo(std::uint64_t available) {
  return "MemTotal:       32000000 kB\nMemFree:         1000000 kB\nMemAvailable:   " +
         std::to_string(available / 1024) + " kB\nBuffers:           43544 kB\n";
}

// /proc/self/limits with a soft RLIMIT_AS of `address_space` bytes (0: none).
inline std::string Limits(std::uint64_t address_space) {
  const std::string soft = address_space == 0 ? "unlimited" : std::to_string(address_space);
  return "Limit                     Soft Limit           Hard Limit           Units     \n"
         "Max stack size            8388608              unlimited            bytes     \n"
         "Max address space         " +
         soft +
         "            unlimited            bytes     \n"
         "Max file locks            unlimited            unlimited            locks     \n";
}

// /proc/self/status with a VmSize of `size` bytes.
inline std::string Status(std::uint64_t size) {
  return "Name:\ttest\nVmPeak:\t  9999999 kB\nVmSize:\t" + std::to_string(size / 1024) +
         " kB\nVmRSS:\t   1000 kB\n";
}

}  // namespace testing_support
