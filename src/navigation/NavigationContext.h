#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

class CNodeStore;

// A candidate of the nearest-three linking: a node, its distance and the blocked flag its link
// would get.
struct SNavCandidate
{
    uint32_t dwNode;
    float fLength;
    bool bBlocked;
};

// The state that the vector maps' builds and searches share: one build or search runs at a time,
// on the main thread. What each field serves is in its comment; debug builds assert that no use
// of a part begins while another use of the same part is under way (CNavigationScope).
struct SNavigationContext
{
    // Parts of the context, for CNavigationScope.
    enum EUse : uint32_t
    {
        nuOPTIMIZE = 0x1,   // link pruning: the ignore flag and the engine's cost limit
        nuCANDIDATES = 0x2, // the nearest-three candidate list
        nuSORT = 0x4,       // the distance sort's scratch
    };

    // Path searches run by link pruning; the debug view prints it.
    int32_t nPathFinderInOptimaze = 0;
    // While set, searches follow blocked links too.
    bool bIgnoreBlockedLinks = false;
    SNavCandidate aCandidates[3] = {};
    int32_t nCandidates = 0;
    // The parts in use (CNavigationScope).
    uint32_t dwBusy = 0;
};

extern SNavigationContext g_NavContext;

// Marks a part of the context in use for its lifetime; in debug builds a second use of the same
// part while the first is under way asserts. Restores nothing else: a user that changes a field
// for its duration (the ignore flag, say) restores it in its own scope.
class CNavigationScope
{
public:
    explicit CNavigationScope(uint32_t dwUse);
    ~CNavigationScope();
    CNavigationScope(const CNavigationScope&) = delete;
    CNavigationScope& operator=(const CNavigationScope&) = delete;

private:
    uint32_t m_dwUse;
};
