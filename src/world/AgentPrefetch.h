#pragma once

// The battle world: agents and things, the thing grids, the update scheduler, the thing registry,
// snapshots, scenery and the world's console commands; the running game's world and tables (CGameTables.h)
// and the host interface through which the world asks the application (CWorldHost.h). It may use the
// folders below it, platform to effects.

#include "world/CAgent.h"
#include "world/Prefetch.h"

// How many agents ahead each step of the fetch-ahead runs.
constexpr int AGENT_PREFETCH_TURNS = 2;
// How far ahead the head of an agent is fetched: one step before its first stage.
constexpr int AGENT_PREFETCH_REACH = (CAgent::PREFETCH_STAGES + 1) * AGENT_PREFETCH_TURNS;

// Before the update of one agent in a run of them: asks for the records of the agents a few turns
// ahead, each step one pointer deeper than the one before it (the head first, then the update's
// stages in order). peek(k) gives the agent k places after the one about to run, or null.
template <typename TPeek>
void PrefetchAgentsAhead(TPeek peek)
{
    if (const CAgent* pAhead = peek(AGENT_PREFETCH_REACH))
        Prefetch<THING_PREFETCH_BYTES>(pAhead);
    for (int nStage = 0; nStage < CAgent::PREFETCH_STAGES; ++nStage)
        if (const CAgent* pAhead = peek((CAgent::PREFETCH_STAGES - nStage) * AGENT_PREFETCH_TURNS))
            pAhead->PrefetchForUpdate(nStage);
}
