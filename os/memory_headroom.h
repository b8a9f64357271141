// How many more bytes this process can take before something stops it.
//
// Systems that overcommit (Linux) let an allocation past what the machine or a
// memory limit can give succeed, and stop the process later, when it touches
// the pages; so a failed allocation can't be the sign to stop, and whoever
// grows large tables asks here first. Address space is counted apart from
// memory: mapping a table that grows takes the one, filling it takes the
// other.
//
// Where the figures come from is worked out once, at construction. Now() then
// allocates nothing, so it can run when memory is short; it reads a few small
// files or asks the system, quick enough to ask often.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace marrowick {

class MemoryHeadroom {
 public:
  static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

  struct Bytes {
    std::uint64_t address_space = kUnlimited;  // more that can be mapped
    std::uint64_t memory = kUnlimited;         // more that can be touched
  };

  // The limits of this process. `root` is where the system's own files are
  // looked for where the figures are read from files (Linux): "/" for the
  // real ones, or a directory laid out like it, for a test. Windows has no
  // such files, and ignores it.
  explicit MemoryHeadroom(std::string root = "/");
  ~MemoryHeadroom();
  MemoryHeadroom(const MemoryHeadroom&);
  MemoryHeadroom& operator=(const MemoryHeadroom&);

  Bytes Now() const;

  // The memory limits that count for this process (memory cgroup
  // directories; a job object's limits on Windows), the tightest-held first;
  // for tests and diagnostics.
  std::vector<std::string> Limits() const;

 private:
  struct Sources;
  std::unique_ptr<Sources> sources_;
};

}  // namespace marrowick
