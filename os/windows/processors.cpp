// Windows: the process's affinity mask, as GetProcessAffinityMask gives it
// (within its processor group).
#include "os/processors.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

namespace marrowick {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace marrowick
