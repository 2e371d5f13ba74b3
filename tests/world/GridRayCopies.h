#pragma once

// The check that every filed grid entry's copy of its thing's place and box, which ray casts read
// in place of the thing, is what the thing holds now.

#include "things/CGridTree.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <cstring>

// The filed entries of a main grid whose copy differs from their thing, bit for bit.
inline int CountStaleRayCopies(CThingGrid& grid)
{
    int nStale = 0;
    for (const SGridRef* pRef = grid.GetTree().GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
    {
        const SGridEntry* pEntry = pRef->m_pEntry;
        SGridEntry fresh{};
        fresh.SetRayBox(pEntry->m_pThing);
        nStale += std::memcmp(fresh.m_afRayBox, pEntry->m_afRayBox, sizeof(fresh.m_afRayBox)) != 0 ? 1 : 0;
    }
    return nStale;
}

// The same over the world's main grid, the one that keeps copies.
inline int CountStaleRayCopies(CWorld& world)
{
    return world.m_pThingGrid != nullptr ? CountStaleRayCopies(*world.m_pThingGrid) : 0;
}
