// How many processors this process may run on: those its affinity allows
// (taskset, a job object's or a container's cpuset), not every one the machine
// has, so that work shared out over threads doesn't crowd a few cores.
#pragma once

namespace marrowick {

// At least 1.
unsigned UsableProcessors();

}  // namespace marrowick
