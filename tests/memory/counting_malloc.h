// A count of the bytes this process has allocated through malloc and its relatives, so a test can
// see the real peak of a piece of work, libjpeg's own allocations included.
#pragma once

#include <cstdint>

namespace zentavo::test {

// Starts a new peak at the bytes allocated now.
void ResetAllocationPeak();
// Bytes allocated now and the highest that figure reached since ResetAllocationPeak.
std::int64_t AllocatedBytes();
std::int64_t PeakAllocatedBytes();

}  // namespace zentavo::test
