#pragma once

namespace qcm::platform {

// How many processors this program may run on: those of its affinity mask (taskset, a
// container's limit) where the system tells, else those the machine has; at least 1.
unsigned usable_processors();

}  // namespace qcm::platform
