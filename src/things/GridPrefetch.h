#pragma once

// Fetching ahead along a run of grid references. The references, their entries and their things
// lie scattered in memory, and a walk over a crowded cell or a large query waits for each in turn:
// while one reference is worked on, the thing two references on and the entry three on are asked
// for. The references themselves are read, never changed; reading past the end of a node's own
// references only costs a little bandwidth.

#include "things/CGridTree.h"
#include "things/Prefetch.h"
#include "things/SGridEntry.h"

#include <cstddef>
#include <cstdint>

// What the walk reads of an entry: the thing pointer and the stamp next to it.
constexpr size_t GRID_ENTRY_WALK_OFFSET = offsetof(SGridEntry, m_pThing);
constexpr size_t GRID_ENTRY_WALK_BYTES =
    offsetof(SGridEntry, m_nStamp) + sizeof(int32_t) - GRID_ENTRY_WALK_OFFSET;

// Always inline, as Prefetch is. N_THING_BYTES: how much of the thing from its start.
template <size_t N_THING_BYTES>
[[gnu::always_inline]] inline void PrefetchGridAhead(const SGridRef* pNext)
{
    if (pNext == nullptr)
        return;
    const SGridRef* pSecond = pNext->m_pNext;
    if (pSecond == nullptr)
        return;
    if (const SGridEntry* pEntry = pSecond->m_pEntry)
        Prefetch<N_THING_BYTES>(pEntry->m_pThing);
    if (const SGridRef* pThird = pSecond->m_pNext)
        Prefetch<GRID_ENTRY_WALK_BYTES>(reinterpret_cast<const void*>(
            reinterpret_cast<uintptr_t>(pThird->m_pEntry) + GRID_ENTRY_WALK_OFFSET));
}

// A thing's registration in one grid, for the refiling each move makes, one pointer deeper each
// step: step 0 the entry, step 1 its first reference, step 2 that reference's node and the
// reference ahead of it, which moving the reference to the front of its node's run relinks.
[[gnu::always_inline]] inline void PrefetchGridFiling(const SGridEntry* pEntry, int nStep)
{
    if (pEntry == nullptr)
        return;
    if (nStep == 0)
    {
        Prefetch<sizeof(SGridEntry)>(pEntry);
        return;
    }
    const SGridRef* pRef = pEntry->m_apRefs[0];
    if (pRef == nullptr)
        return;
    if (nStep == 1)
    {
        Prefetch<sizeof(SGridRef)>(pRef);
        return;
    }
    Prefetch<sizeof(SGridNode)>(pRef->m_pNode);
    Prefetch<sizeof(SGridRef)>(pRef->m_pPrev);
}
