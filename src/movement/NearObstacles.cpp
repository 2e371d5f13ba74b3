#include "movement/NearObstacles.h"

#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "movement/CUnit.h"
#include "movement/EntityReach.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CEntityContourMaps.h"
#include "render/CModel.h"
#include "things/CRefCounted.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/ThingQueryWalk.h"
#include "units/AreEnemies.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

namespace
{
constexpr float NO_CEILING = -1e20f;
// The squared distance of the nearest give-way partner before any is found.
constexpr float NO_PARTNER_SQ = 1e20f;
// A dying entity this much lower than the unit (in heights) is stepped over.
constexpr float STEP_OVER_HEIGHTS = 1.3f;

// Siege machines and ships drive through trees.
bool IsMachineClass(int nClass)
{
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

// A resource source that still gives wood.
bool IsStandingTree(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    return pDescription != nullptr && pDescription->m_nResourcesIssue == rtWOOD &&
           entity.m_wResourceQuantity != 0;
}

bool IsDying(const CEntity& entity)
{
    return (entity.m_dwEntityFlags & efDEAD) != 0;
}

// A unit AI that can move and is moving now.
bool IsMovingMobile(const IMoveAsker* pAI)
{
    return pAI != nullptr && pAI->GetSpeedLevelCount() > 1 && pAI->GetController().m_fVelocity != 0.0f;
}

// The unit's foot point: its ground position moved by its model's base offset along its own up axis.
SPoint2D GetFootPoint(const CEntity& unit)
{
    const CModel* pModel = unit.GetCurrentModel();
    const float fOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    const CVector3 vUp = unit.m_mOrientation.GetRow(2);
    return SPoint2D{unit.m_vOrigin.x + fOffset * vUp.x, unit.m_vOrigin.y + fOffset * vUp.y};
}

// What one scan carries from entity to entity.
struct SScan
{
    CEntity* pUnit;
    IMoveAsker* pAI;
    const CEntity* pTarget;
    CDynArray<SNearObstacle>& aObstacles;
    int32_t* pAvoidState;
    CEntity*& pHost;
    int32_t& nHostContour;
    float& fCeiling;
    SPoint2D vPlace; // the unit's ground position when the scan began
    // The highest surface found under the unit so far; the ground under it until one is, looked
    // up only when a surface is there to compare (most scans meet none).
    float fHostHeight = 0.0f;
    bool bHostHeightKnown = false;
    float fNearestPartnerSq = NO_PARTNER_SQ;
};

void RecordEntity(SScan& scan, CEntity& entity)
{
    if (scan.pAI->GetPlatform() != nullptr && (entity.m_dwEntityFlags & efIN_AI_MAP) != 0)
        return;
    const IMoveAsker* pOtherAI = MoverOf(entity);
    // A unit sitting in a house, factory, vehicle or ship is not on the ground, whatever its position.
    if (pOtherAI != nullptr && Behaviours::IsInHost(pOtherAI->GetBehaviour()))
        return;
    if (scan.pAI->IsFlying())
    {
        const SUnitDescription* pDescription = entity.GetDescription();
        if (pDescription != nullptr && pDescription->m_bAISetIntoMap != 0)
        {
            const float fHeight = entity.GetHeight();
            if (fHeight > scan.fCeiling)
                scan.fCeiling = fHeight;
            return;
        }
    }

    const bool bDying = IsDying(entity);
    const bool bPassable = (bDying && STEP_OVER_HEIGHTS * entity.GetHeight() < scan.pUnit->GetHeight()) ||
                           CanPushAside(scan.pUnit, &entity, true);
    SNearObstacle record;
    record.m_pEntity = &entity;
    record.m_bTarget = &entity == scan.pTarget ? 1 : 0;
    record.m_bPassable = bPassable ? 1 : 0;
    // Only a moving, solid friend can be a give-way partner. The relation is asked last: it is the
    // dearest of the tests, and most records already fail a cheaper one.
    if (scan.pAvoidState != nullptr && !bDying && !bPassable && IsMovingMobile(scan.pAI) &&
        IsMovingMobile(pOtherAI) && !AreEnemies(scan.pUnit, &entity))
    {
        const float dx = entity.m_vOrigin.x - scan.pUnit->m_vOrigin.x;
        const float dy = entity.m_vOrigin.y - scan.pUnit->m_vOrigin.y;
        const float fDistanceSq = dx * dx + dy * dy;
        if (fDistanceSq < scan.fNearestPartnerSq)
        {
            const int nAnswer = scan.pAI->DecideGiveWay(&entity);
            if (nAnswer != 0)
            {
                *scan.pAvoidState = nAnswer;
                scan.fNearestPartnerSq = fDistanceSq;
                record.m_bGaveWay = 1;
            }
        }
    }
    if (scan.aObstacles.Add(record) >= 0)
        AddRefTo(&entity);
}

// The highest walkable contour of the entity under the unit's feet becomes the host when it lies
// above every surface found so far (the first of two equal ones stays).
void ConsiderHost(SScan& scan, CEntity& entity)
{
    const CEntityContourMaps* pMaps = entity.m_pContourMaps;
    if (pMaps == nullptr || scan.pAI->IsFlying())
        return;
    if (scan.pAI->StandsAtGroundNormal() && IsWallPieceClass(entity.GetUnitClass()))
        return;
    const int32_t nContour = pMaps->FindContourUnder(scan.pUnit);
    if (nContour < 0)
        return;
    bool bOnSurface = false;
    const float fHeight = pMaps->GetContourHeight(static_cast<uint32_t>(nContour), GetFootPoint(*scan.pUnit),
                                                  &bOnSurface, nullptr);
    if (!bOnSurface)
        return;
    if (!scan.bHostHeightKnown)
    {
        scan.fHostHeight = GetGroundHeight(scan.vPlace);
        scan.bHostHeightKnown = true;
    }
    if (fHeight > scan.fHostHeight)
    {
        scan.fHostHeight = fHeight;
        scan.pHost = &entity;
        scan.nHostContour = nContour;
    }
}
} // namespace

void CollectNearObstacles(CEntity* pUnit, float fRadius, const CEntity* pTarget,
                          CDynArray<SNearObstacle>& aObstacles, int32_t* pAvoidState, CEntity*& pHost,
                          int32_t& nHostContour, float& fCeiling)
{
    fCeiling = NO_CEILING;
    if (pUnit == nullptr)
        return;
    IMoveAsker* pAI = MoverOf(*pUnit);
    if (pAI == nullptr)
        return;
    const CVector3 vOrigin = pUnit->m_vOrigin;
    SScan scan{pUnit,        pAI,         pTarget,
               aObstacles,   pAvoidState, pHost,
               nHostContour, fCeiling,    SPoint2D{vOrigin.x, vOrigin.y}};
    const bool bMachine = IsMachineClass(pUnit->GetUnitClass());
    const float fUnitRadius = pUnit->GetRadius();

    SBoundingBox box;
    box.AddCube(vOrigin, fRadius);
    CThingQuery query(box, GRID_KEY_MOBILE);
    query.ForEach(cbENTITY,
                  [&](CThing* pThing)
                  {
                      CEntity* pEntity = static_cast<CEntity*>(pThing);
                      // A removed entity is on its way out of the grid: holding a reference to it
                      // would keep a dead record in the list until the next scan.
                      if (pEntity == pUnit || pEntity->IsRemoved())
                          return;
                      if (bMachine && IsStandingTree(*pEntity))
                          return;
                      if (!IsEntityWithinReach(pUnit, fUnitRadius, pEntity, fRadius))
                          return;
                      if (HeightBandsOverlap(pUnit, pEntity))
                          RecordEntity(scan, *pEntity);
                      ConsiderHost(scan, *pEntity);
                  });
}
