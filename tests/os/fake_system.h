// A made-up root with the /proc and /sys files MemoryHeadroom reads, for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support {

// Paths as on the real system ("/proc/meminfo") with their contents.
using Files = std::vector<std::pair<std::string, std::string>>;

// A fresh directory under the system's temporary one, removed with the object.
class FakeSystem {
 public:
  explicit FakeSystem(const Files& files = {}) : root_(MakeRoot()) {
    for (const auto& [path, text] : files) {
      Write(path, text);
    }
  }
  ~FakeSystem() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  std::string Root() const { return root_.string(); }

  // Writes `text` at `path`, an absolute path as on the real system. Throws
  // when it can't: a tree missing a file would pass for one without it.
  void Write(const std::string& path, const std::string& text) const {
    const std::filesystem::path file = root_ / std::filesystem::path(path).relative_path();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      throw std::runtime_error("can't write " + file.string());
    }
  }

 private:
  static std::filesystem::path MakeRoot() {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path root = temp / ("marrowick-os-" + std::to_string(random()));
      if (std::filesystem::create_directory(root)) {
        return root;
      }
    }
    throw std::runtime_error("no fresh directory under " + temp.string());
  }

  std::filesystem::path root_;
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
