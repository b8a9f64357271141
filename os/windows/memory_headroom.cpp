// Windows: the headroom is the tightest of
//  - the address space left;
//  - the commit left: Windows doesn't overcommit, so past the commit limit
//    (memory plus page files) allocations fail;
//  - the memory available (free, and the standby cache the system takes back
//    at need): past it the system pages the program out, and a list filled at
//    the speed of the page file is one that has run out. Linux's MemAvailable
//    marks the same line;
//  - a job object's memory limit, on each of its processes or on all of the
//    job (a container's, or one a service runs its programs in), less this
//    process's commit charge, which is what the limit counts. For a limit on
//    the whole job that leaves out what the job's other processes hold: the
//    job's own total is not among the figures it reports here.
// `root` is unused: the figures come from calls, not files. Now() makes two or
// three quick calls and allocates nothing.
#include "os/memory_headroom.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <psapi.h>

#include <algorithm>
#include <initializer_list>

#include "os/windows/memory_figures.h"

namespace marrowick {

namespace windows {

namespace {

std::uint64_t Less(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// The job's memory limits, 0 where none is set; none outside a job.
void ReadJobLimits(MemoryFigures& figures) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  // No handle: the job this process is in.
  if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                   nullptr)) {
    return;
  }
  const DWORD flags = job.BasicLimitInformation.LimitFlags;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
    figures.process_limit = job.ProcessMemoryLimit;
  }
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
    figures.job_limit = job.JobMemoryLimit;
  }
}

}  // namespace

MemoryHeadroom::Bytes HeadroomOf(const MemoryFigures& figures) {
  MemoryHeadroom::Bytes room;
  room.address_space = figures.address_space;
  room.memory = std::min(figures.commit, figures.physical);
  for (const std::uint64_t limit : {figures.process_limit, figures.job_limit}) {
    if (limit != 0) {
      room.memory = std::min(room.memory, Less(limit, figures.private_bytes));
    }
  }
  return room;
}

}  // namespace windows

struct MemoryHeadroom::Sources {};

MemoryHeadroom::MemoryHeadroom(std::string /*root*/) : sources_(std::make_unique<Sources>()) {}

MemoryHeadroom::~MemoryHeadroom() = default;

MemoryHeadroom::MemoryHeadroom(const MemoryHeadroom& /*other*/)
    : sources_(std::make_unique<Sources>()) {}

MemoryHeadroom& MemoryHeadroom::operator=(const MemoryHeadroom& /*other*/) {
  return *this;
}

std::vector<std::string> MemoryHeadroom::Limits() const {
  windows::MemoryFigures figures;
  windows::ReadJobLimits(figures);
  std::vector<std::string> limits;
  if (figures.process_limit != 0) {
    limits.emplace_back("job object: memory of each process");
  }
  if (figures.job_limit != 0) {
    limits.emplace_back("job object: memory of the whole job");
  }
  return limits;
}

MemoryHeadroom::Bytes MemoryHeadroom::Now() const {
  windows::MemoryFigures figures;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status)) {
    figures.address_space = status.ullAvailVirtual;
    figures.commit = status.ullAvailPageFile;
    figures.physical = status.ullAvailPhys;
  } else {
    figures.address_space = figures.commit = figures.physical = kUnlimited;
  }
  windows::ReadJobLimits(figures);
  if (figures.process_limit != 0 || figures.job_limit != 0) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(),
                               reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
      figures.private_bytes = counters.PrivateUsage;
    }
  }
  return windows::HeadroomOf(figures);
}

}  // namespace marrowick
