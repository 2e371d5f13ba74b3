#include "platform/Timer.h"

#include <chrono>
#include <thread>
#include <time.h>

namespace Platform
{

int64_t GetCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t GetCounterFrequency()
{
    return 1000000000;
}

uint32_t GetMilliseconds()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(GetCounter() / 1000000));
}

int64_t GetThreadCpuNanoseconds()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Sleep(uint32_t nMilliseconds)
{
    if (nMilliseconds == 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

} // namespace Platform
