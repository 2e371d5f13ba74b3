#pragma once

// Time keeping: a steady clock in place of the performance counter and the multimedia timer.
// Never goes backwards and ignores changes of the wall clock; safe from any thread. Use it for
// frame times and timeouts, never for dates (SystemInfo.h gives the local time).

#include <cstdint>

namespace Platform
{

// Counter value in GetCounterFrequency() units per second (nanoseconds).
int64_t GetCounter();
int64_t GetCounterFrequency();

// Milliseconds of the same clock as a 32-bit value: wraps after 49.7 days, so callers subtract
// two readings as unsigned 32-bit numbers and never compare them directly.
uint32_t GetMilliseconds();

// The processor time the calling thread has used, in nanoseconds: what a step costs whatever the
// other threads (sound mixing, network) and the other programs on the machine are doing.
int64_t GetThreadCpuNanoseconds();

// Sleeps at least the given time (0 yields the processor).
void Sleep(uint32_t nMilliseconds);

} // namespace Platform
