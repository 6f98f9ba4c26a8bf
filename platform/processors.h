// The processors this process may run on.
#pragma once

namespace platform {

// How many processors the process may run on (taskset, cgroups), at least 1.
int UsableProcessors();

}  // namespace platform
