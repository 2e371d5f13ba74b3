// The grids of entities besides the main grid: which entities belong in a player's grid and in the
// mobile-units grid, moving them between grids, and the queue of entities whose navigation
// footprint waits to be rebuilt.

#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>

namespace
{
bool RegisteredIn(uint32_t dwGridFlags)
{
    return (dwGridFlags & tfREGISTERED) != 0;
}
} // namespace

bool CWorld::IsMobileGridMember(CThing* pEntity)
{
    SEntityTraits traits;
    if (pEntity == nullptr || !m_pHost->GetEntityTraits(pEntity, traits))
        return false;
    return !traits.m_bParentHasAI && !pEntity->HasAnyClassBit(cbMISSILE) && !traits.m_bPreview &&
           !traits.m_bExhaustedSite && !traits.m_bHiddenFromLocal && !traits.m_bSkipsCollision;
}

bool CWorld::IsPlayerGridMember(CThing* pEntity)
{
    SEntityTraits traits;
    if (pEntity == nullptr || !m_pHost->GetEntityTraits(pEntity, traits))
        return false;
    const bool bEligible =
        ((traits.m_nOwner >= 0 || traits.m_bHasAI || traits.m_bPredatorLair) && traits.m_bHasHitPoints) ||
        traits.m_bResourceIssuer || traits.m_bAttackable;
    if (!bEligible)
        return false;
    return !(!traits.m_bHasAI && traits.m_bParentHasAI) && !pEntity->HasAnyClassBit(cbMISSILE) &&
           !traits.m_bExhaustedSite && !traits.m_bPreview && !traits.m_bHiddenFromLocal && !traits.m_bHidden;
}

void CWorld::UpdateEntityGrids(CThing* pEntity, int32_t nPreviousPlayer)
{
    SEntityTraits traits;
    if (pEntity == nullptr || !m_pHost->GetEntityTraits(pEntity, traits))
        return;
    const int32_t nOwner = traits.m_nOwner;
    // Key -1 (neutral) is a player grid like any other.
    if (nPreviousPlayer != nOwner && RegisteredIn(pEntity->m_dwPlayerGridFlags) &&
        pEntity->m_nPlayerGridKey == nPreviousPlayer)
        if (CThingGrid* pGrid = GetThingGrid(nPreviousPlayer, false))
            pGrid->Unregister(pEntity);
    if (IsPlayerGridMember(pEntity))
    {
        CThingGrid* pGrid = GetThingGrid(nOwner, true);
        if (pGrid != nullptr && !RegisteredIn(pEntity->m_dwPlayerGridFlags))
            pGrid->Register(pEntity);
    }
    else
        UnregisterFromPlayerGrid(pEntity);

    if (IsMobileGridMember(pEntity))
    {
        CThingGrid* pGrid = GetThingGrid(GRID_KEY_MOBILE, true);
        if (pGrid != nullptr && !RegisteredIn(pEntity->m_dwMobileGridFlags))
            pGrid->Register(pEntity);
    }
    else if (RegisteredIn(pEntity->m_dwMobileGridFlags) && m_pMobileGrid != nullptr)
        m_pMobileGrid->Unregister(pEntity);
}

void CWorld::UnregisterFromPlayerGrid(CThing* pEntity)
{
    if (pEntity == nullptr || !RegisteredIn(pEntity->m_dwPlayerGridFlags))
        return;
    SEntityTraits traits;
    if (!m_pHost->GetEntityTraits(pEntity, traits) || pEntity->m_nPlayerGridKey != traits.m_nOwner)
        return;
    if (CThingGrid* pGrid = GetThingGrid(traits.m_nOwner, false))
        pGrid->Unregister(pEntity);
}

void CWorld::UnregisterEntityGrids(CThing* pEntity)
{
    if (pEntity == nullptr)
        return;
    UnregisterFromPlayerGrid(pEntity);
    if (RegisteredIn(pEntity->m_dwMobileGridFlags) && m_pMobileGrid != nullptr)
        m_pMobileGrid->Unregister(pEntity);
}

void CWorld::MoveEntityInGrids(CThing* pEntity, const CVector3* pPosition, const CMatrix3* pOrientation,
                               const CVector3* pExtents)
{
    // Every move of every unit comes here: one in no grid of entities needs nothing more.
    if (pEntity == nullptr ||
        (!RegisteredIn(pEntity->m_dwPlayerGridFlags) && !RegisteredIn(pEntity->m_dwMobileGridFlags)))
        return;
    SEntityTraits traits;
    if (!m_pHost->GetMotionTraits(pEntity, traits))
        return;
    CThingGrid::SFiling filing;
    MoveEntityInGrids(pEntity, traits.m_nOwner, pPosition, pOrientation, pExtents, filing);
}

void CWorld::MoveEntityInGrids(CThing* pEntity, int32_t nOwner, const CVector3* pPosition,
                               const CMatrix3* pOrientation, const CVector3* pExtents,
                               CThingGrid::SFiling& filing)
{
    if (pEntity == nullptr)
        return;
    // Both grids file the same placement over the same terrain: the second takes the first's filing.
    if (RegisteredIn(pEntity->m_dwPlayerGridFlags) && pEntity->m_nPlayerGridKey == nOwner)
        if (CThingGrid* pGrid = GetThingGrid(nOwner, false))
            pGrid->MoveThing(pEntity, pPosition, pOrientation, pExtents, filing);
    if (RegisteredIn(pEntity->m_dwMobileGridFlags) && m_pMobileGrid != nullptr)
        m_pMobileGrid->MoveThing(pEntity, pPosition, pOrientation, pExtents, filing);
}

void CWorld::QueueForAIMap(CThing* pEntity)
{
    if (pEntity == nullptr || m_aAIMapQueue.Add(pEntity) < 0)
        return;
    pEntity->AddRef();
}

void CWorld::RemoveFromAIMapQueue(CThing* pEntity)
{
    // The last one takes the place of the one that leaves: the order is not kept.
    for (int i = 0; i < m_aAIMapQueue.GetSize(); ++i)
        if (m_aAIMapQueue[i] == pEntity)
        {
            const int nLast = m_aAIMapQueue.GetSize() - 1;
            m_aAIMapQueue[i] = m_aAIMapQueue[nLast];
            m_aAIMapQueue.RemoveAt(nLast);
            pEntity->Release();
            return;
        }
}

void CWorld::FlushAIMapQueue()
{
    CDynArray<CThing*> aQueued(64);
    TakeAIMapQueue(aQueued);
    for (CThing* pEntity : aQueued)
    {
        EnterAIMap(pEntity);
        pEntity->Release();
    }
}

void CWorld::TakeAIMapQueue(CDynArray<CThing*>& out)
{
    // Emptied first: a release may delete an entity, and a rebuilt footprint may queue another.
    CDynArray<CThing*> aQueued(std::move(m_aAIMapQueue));
    m_aAIMapQueue = CDynArray<CThing*>(64);
    // By thing id: the navigation map's nodes and links come out of the order footprints enter it,
    // and paths of equal cost are told apart by that order. A loaded game queues its entities in
    // the saved object order; by id they enter as they did when they were made, so the loaded map
    // finds the paths the saved one would have.
    std::stable_sort(aQueued.begin(), aQueued.end(),
                     [this](CThing* a, CThing* b)
                     { return m_pHost->GetEntityId(a) < m_pHost->GetEntityId(b); });
    out = std::move(aQueued);
}

void CWorld::EnterAIMap(CThing* pEntity)
{
    m_pHost->ClearEntityFlags(pEntity, AI_MAP_QUEUED_FLAG);
    m_pHost->RemoveFromAIMap(pEntity);
    m_pHost->RegisterInAIMap(pEntity, false);
}
