// The figures MemoryHeadroom reads from Windows, and the headroom they leave:
// apart from the reading, so that tests can try figures the machine running
// them doesn't have.
#pragma once

#include <cstdint>

#include "os/memory_headroom.h"

namespace marrowick::windows {

struct MemoryFigures {
  std::uint64_t address_space = 0;  // user address space left unreserved
  std::uint64_t commit = 0;         // the system's commit limit less its commit charge
  std::uint64_t physical = 0;       // free memory and the standby cache it can take back
  // A job object's limits, 0 for none: on each process, and on all of the job.
  std::uint64_t process_limit = 0;
  std::uint64_t job_limit = 0;
  std::uint64_t private_bytes = 0;  // this process's commit charge
};

MemoryHeadroom::Bytes HeadroomOf(const MemoryFigures& figures);

}  // namespace marrowick::windows
