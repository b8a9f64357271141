// Linux: the process's affinity mask, as sched_getaffinity gives it.
#include "os/processors.h"

#include <sched.h>

#include <thread>

namespace marrowick {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) {
      return static_cast<unsigned>(count);
    }
  }
  // A mask too small for the machine's processors: count them all.
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace marrowick
