#pragma once

// The walk through a run of grid references that CThingQuery::Next and CThingQuery::ForEach share:
// each entry is taken once per query, and only a thing of the asked classes comes out of it.

#include "things/CGridTree.h"
#include "things/CThing.h"
#include "things/CThingQuery.h"
#include "things/GridPrefetch.h"
#include "things/SGridEntry.h"

#include <cstdint>
#include <type_traits>

namespace ThingQueryWalk
{
// The entry's thing when the query has not reported the entry yet and the thing is of the
// classes; the entry is stamped as reported either way.
inline CThing* TakeEntry(SGridEntry* pEntry, int32_t nStamp, uint32_t dwClassMask)
{
    if (pEntry == nullptr || pEntry->m_nStamp == nStamp)
        return nullptr;
    pEntry->m_nStamp = nStamp;
    CThing* pThing = pEntry->m_pThing;
    return pThing != nullptr && pThing->HasAnyClassBit(dwClassMask) ? pThing : nullptr;
}
} // namespace ThingQueryWalk

template <typename TFn>
void CThingQuery::ForEach(uint32_t dwClassMask, TFn&& fn)
{
    // The run is a copy, as in Next: the stamps written would otherwise make it be read afresh.
    SGridRun run{};
    int32_t nStamp = 0;
    for (SGridRef* pRef = TakeRun(run, nStamp); pRef != nullptr; pRef = TakeRun(run, nStamp))
    {
        do
        {
            SGridRef* pNext = run.Next(pRef);
            // The caller reads an entity's position and type as well as the filing fields.
            PrefetchGridAhead<THING_PREFETCH_BYTES>(pNext);
            if (CThing* pThing = ThingQueryWalk::TakeEntry(pRef->m_pEntry, nStamp, dwClassMask))
            {
                if constexpr (std::is_void_v<decltype(fn(pThing))>)
                    fn(pThing);
                else if (fn(pThing))
                {
                    Spend();
                    return;
                }
            }
            pRef = pNext;
        } while (pRef != nullptr);
    }
}
