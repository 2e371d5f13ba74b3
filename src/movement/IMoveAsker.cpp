/*
 * Asks the navigation map whether a mover fits at a place, and finds an entity's navigation
 * position from its controller, its AI or its bare origin, in that order of preference.
 */
#include "movement/IMoveAsker.h"

#include "movement/CUnit.h"
#include "navigation/CAIMap.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"

bool IsPlaceFreeFor(const IMoveAsker& mover, bool bFly, const SNavPoint& place, const CEntity* pIgnore)
{
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    const CEntity* pOwner = mover.GetOwner();
    if (pMap == nullptr || pOwner == nullptr)
        return true;
    return pMap->IsPlaceFree(bFly, pOwner->GetDiameter(), place, pIgnore, mover.MayStandOutsideMap());
}

SNavPoint GetEntityNavPosition(const CEntity& entity)
{
    // Uses the authoritative AI, not the acting one from MoverOf, so a network client's own AI
    // does not supply the position.
    IMoveAsker* pMover = OwnMoverOf(entity);
    if (pMover == nullptr)
        return SNavPoint(entity.m_vOrigin.x, entity.m_vOrigin.y, entity.m_vOrigin.z);
    const CUnit& unit = pMover->GetController();
    // A controller not bound yet has no position of its own: the AI's place stands in.
    if (unit.m_pAI == nullptr)
    {
        const CVector3& vPosition = pMover->GetPosition();
        return SNavPoint(vPosition.x, vPosition.y, vPosition.z);
    }
    SNavPoint point;
    unit.GetNavPosition(point);
    return point;
}
