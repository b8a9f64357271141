// How many more bytes this process can take before something stops it.
//
// Linux overcommits: an allocation past what the machine or a memory cgroup
// can give still succeeds, and the process is killed later, when it touches
// the pages. So a failed allocation can't be the sign to stop; the list asks
// here before it grows. The answer is the tightest of
//  - the address space left: the RLIMIT_AS soft limit less VmSize;
//  - for each memory cgroup the process is in, its own group and every parent
//    whose limit covers it: the limit less what the group holds, page cache it
//    can drop (inactive file pages) not counted. A sparse file read fills the
//    cache up to the limit, and that must not read as memory taken;
//  - the system's MemAvailable.
//
// Address space is counted apart from memory: mapping a table that grows
// takes the one, filling it takes the other.
//
// Where the files are is worked out once, at construction, from
// /proc/self/cgroup and /proc/self/mountinfo. Now() then reads three to seven
// small files (about 20 us each on a virtual machine) and allocates nothing, so
// it can run when memory is short.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace marrowick {

class MemoryRoom {
 public:
  static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

  struct Bytes {
    std::uint64_t address_space = kUnlimited;  // more that can be mapped
    std::uint64_t memory = kUnlimited;         // more that can be touched
  };

  // The limits of this process as seen under `root`: "/" for the real ones, or
  // a directory laid out like it, with proc/ and sys/, for a test.
  explicit MemoryRoom(std::string root = "/");

  Bytes Now() const;

  // The cgroup directories whose limits count, the process's own first.
  std::vector<std::string> Groups() const;

 private:
  // One cgroup directory with the paths of its files.
  struct Group {
    std::string dir;
    std::string limit;  // memory.limit_in_bytes (v1) or memory.max (v2)
    std::string high;   // memory.high (v2): above it the kernel throttles
    std::string usage;  // memory.usage_in_bytes (v1) or memory.current (v2)
    std::string stat;   // memory.stat
  };

  // The groups from `path` (below the mount at `hierarchy`) up; `top_is_root`
  // when the mount shows the whole hierarchy.
  void AddGroups(const std::string& hierarchy, const std::string& path, bool v2, bool top_is_root);

  std::string meminfo_;
  std::string status_;
  std::string limits_;
  std::vector<Group> groups_;
};

}  // namespace marrowick
