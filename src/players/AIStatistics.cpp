#include "players/AIStatistics.h"

namespace
{
int64_t s_nSteps = 0;
int64_t s_nUpdates = 0;
} // namespace

void AIStatistics::AddUpdateSteps(int nSteps)
{
    s_nSteps += nSteps;
    ++s_nUpdates;
}

int64_t AIStatistics::GetUpdateSteps()
{
    return s_nSteps;
}

int64_t AIStatistics::GetUpdateCount()
{
    return s_nUpdates;
}

void AIStatistics::Reset()
{
    s_nSteps = 0;
    s_nUpdates = 0;
}
