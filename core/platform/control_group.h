// The memory limit a Linux control group sets on this process.
#pragma once

#include <cstdint>
#include <string>

namespace zentavo {

// The control-group memory limit of this process read below `cgroupRoot` (normally
// "/sys/fs/cgroup"): cgroup v2 memory.max or v1 memory.limit_in_bytes, the lowest found; 0 when
// none is set.
std::uint64_t ControlGroupMemoryLimit(const std::string& cgroupRoot = "/sys/fs/cgroup");

}  // namespace zentavo
