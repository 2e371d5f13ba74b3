#pragma once

// The thing model: agents and things, their counted links and saved-game references, the thing
// grids with their queries and ray casts, the update scheduler, the thing registry and the pools of
// their small records. Every subsystem that makes things builds on it, so it sits right above core
// and may use only platform and core; what it asks of the world around it (the terrain, the lights,
// the drawing, the shadow casters' lightmaps, the clocks and the saved game) goes through its doors
// IThingWorld.h, IShadowCasterSink.h and WorldLinks.h.

#include "things/CAgent.h"
#include "things/Prefetch.h"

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
