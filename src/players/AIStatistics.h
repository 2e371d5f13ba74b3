#pragma once

// The computer players' statistics of the unit AI. This form keeps one figure: the sum of the
// movement sub-steps every unit update took, for the benches and the debug text. Main thread only.

#include <cstdint>

namespace AIStatistics
{
// Adds one update's sub-step count.
void AddUpdateSteps(int nSteps);
// The sum since the start or the last Reset, and the number of updates counted.
int64_t GetUpdateSteps();
int64_t GetUpdateCount();
void Reset();
} // namespace AIStatistics
