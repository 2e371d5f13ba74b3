#include "movement/Proximity.h"

#include "core/CVector3.h"
#include "core/GameSession.h"
#include "landscape/CLandscape.h"
#include "movement/CLineOfSightCache.h"
#include "movement/IMoveAsker.h"
#include "movement/ViewCone.h"
#include "players/CAIRivalManager.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "water/CNeptune.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// Below this AI power every unit sees every other without a ray.
constexpr float LOW_AI_POWER = 0.1f;
// Ray flags of an observer without a unit AI: the landscape and the things.
constexpr uint32_t PLAIN_SIGHT_RAY = RAY_LANDSCAPE | RAY_THINGS;
// A field of view this wide or wider leaves no side unseen.
constexpr float FULL_CIRCLE_DEGREES = 360.0f;

// The cheap tests of IsVisible, steps 2 to 6: 1 visible, 0 not visible, -1 undecided.
int DecideWithoutRay(const CEntity& target, const CVector3& vEye, const CVector3& vView, float fRange,
                     float fNearRange, float fFieldOfView, float fAIPower)
{
    if (fAIPower < LOW_AI_POWER)
        return 1;
    const CVector3 vTo = target.m_vOrigin - vEye;
    const float fDistanceSq = vTo.x * vTo.x + vTo.y * vTo.y + vTo.z * vTo.z;
    if (fDistanceSq < fNearRange * fNearRange)
        return 1;
    if (!(fRange * fRange > fDistanceSq))
        return 0;
    // A full circle of view sees all round: the target straight behind is at half the circle
    // exactly, which the strict test below would miss.
    if (fFieldOfView < FULL_CIRCLE_DEGREES && !IsWithinHalfField(vView, vTo, fFieldOfView))
        return 0;
    const float fTall = target.GetHeight() + target.GetAltitude();
    const float fHalfWidth = target.GetHalfWidth();
    if (fTall * fTall >= 0.01f * fDistanceSq || fHalfWidth * fHalfWidth >= 0.04f * fDistanceSq)
        return 1;
    return -1;
}

// Whether the terrain crosses the segment at or before t (0 at vFrom, 1 at vTo): a cast of the
// things and the terrain together then reports the terrain, not a thing whose box it enters at t.
bool IsGroundHitBefore(CThingGrid& grid, const CVector3& vFrom, const CVector3& vTo, float t)
{
    float tGround = 0.0f;
    return grid.RayCast(vFrom, vTo, RAY_LANDSCAPE, nullptr, &tGround, nullptr, nullptr) && !(t < tGround);
}

// The ray from the eye to the target: visible when the first thing hit is the target, or a part of
// it without a unit AI of its own, and the terrain (when the flags test it) is not hit before it. A
// miss of every thing counts as not visible.
// The things are cast first and the terrain after, only when the nearest thing is the target: in a
// crowd most rays end at another unit, and then the terrain cannot change the answer. The terrain
// decides as the combined cast does: the thing counts only when it lies strictly before the ground.
bool CastSightRay(CEntity& target, CEntity& observer, const CVector3& vEye)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid == nullptr)
        return false;
    const IMoveAsker* pAI = OwnMoverOf(observer);
    const uint32_t dwFlags = pAI != nullptr ? pAI->GetShotRayFlags() : PLAIN_SIGHT_RAY;
    float t = 0.0f;
    CThing* pHit = nullptr;
    if (!pGrid->RayCast(vEye, target.m_vOrigin, dwFlags & ~RAY_LANDSCAPE, MakeRayFilterShot(&observer), &t,
                        nullptr, &pHit) ||
        pHit == nullptr)
        return false;
    CEntity* pOwner = FindEntityWithAI(pHit);
    const CThing* pSeen = pOwner != nullptr ? static_cast<CThing*>(pOwner) : pHit;
    return pSeen == &target &&
           ((dwFlags & RAY_LANDSCAPE) == 0 || !IsGroundHitBefore(*pGrid, vEye, target.m_vOrigin, t));
}
} // namespace

CLineOfSightCache* FindLineOfSightCache()
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return nullptr;
    return &pWorld->m_pAIRivalManager->GetLineOfSightCache();
}

CEntity* FindEntityWithAI(CThing* pThing)
{
    for (CAgent* pAgent = pThing; pAgent != nullptr; pAgent = pAgent->m_pParent)
    {
        CEntity* pEntity = dynamic_cast<CEntity*>(pAgent);
        if (pEntity != nullptr && OwnMoverOf(*pEntity) != nullptr)
            return pEntity;
    }
    return nullptr;
}

float GetGroundHeight(const SPoint2D& p)
{
    const CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pLandscape == nullptr)
        return -1.0f;
    return pWorld->m_pLandscape->GetHeight(CVector3(p.x, p.y, 0.0f));
}

bool IsSubmerged(const CVector3& vPoint, float* pLevel)
{
    const CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pNeptune == nullptr)
        return false;
    // The still levels: waves follow the view's clock, which the simulation must not depend on.
    return pWorld->m_pNeptune->IsUnderWater(vPoint, pLevel);
}

bool HeightBandsOverlap(const CEntity* pA, const CEntity* pB)
{
    if (pA == nullptr || pB == nullptr)
        return false;
    if (pA == pB)
        return true;
    return !(pA->m_fBottomZ > pB->m_fTopZ || pB->m_fBottomZ > pA->m_fTopZ);
}

bool GetTangentDirection(const SPoint2D& v, float fRadius, int nSide, SPoint2D& vOut)
{
    const float fSign = nSide == 1 ? 1.0f : -1.0f;
    const float fE = v.LengthSq();
    const float fG = fE - fRadius * fRadius;
    if (fG < 0.0f || fE <= 0.0f)
        return false;
    const float fRoot = std::sqrt(fG);
    vOut = {(v.x * fRoot - fRadius * fSign * v.y) / fE, (fRadius * fSign * v.x + fRoot * v.y) / fE};
    return true;
}

bool IsVisible(CEntity* pTarget, CEntity* pObserver, const CVector3& vEye, const CVector3& vView,
               float fRange, float fNearRange, float fFieldOfView)
{
    if (pTarget == nullptr || pObserver == nullptr)
        return false;
    const float fAIPower = GetAIPower();
    const int nCheap = DecideWithoutRay(*pTarget, vEye, vView, fRange, fNearRange, fFieldOfView, fAIPower);
    if (nCheap >= 0)
        return nCheap == 1;
    CLineOfSightCache* pCache = FindLineOfSightCache();
    uint8_t byVisible = 0;
    if (pCache != nullptr && pCache->Lookup(pTarget, pObserver, byVisible))
        return byVisible == 1;
    // The weapon mounts' line-of-fire tests answer before the ray once the turrets aim; until then
    // the ray decides, and its answer is kept for the pair.
    byVisible = CastSightRay(*pTarget, *pObserver, vEye) ? 1 : 0;
    if (pCache != nullptr)
        pCache->Insert(pTarget, pObserver, byVisible);
    return byVisible == 1;
}

bool GetWaterLevelAt(const SPoint2D& p, float& fLevel)
{
    const CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pNeptune == nullptr)
        return false;
    float fFound = NO_WATER_LEVEL;
    pWorld->m_pNeptune->IsUnderWater(CVector3(p.x, p.y, 0.0f), &fFound);
    if (!(fFound > NO_WATER_LEVEL))
        return false;
    fLevel = fFound;
    return true;
}

bool GetMaxWaterLevel(const SPoint2D* pPoints, int nCount, float& fLevel)
{
    fLevel = NO_WATER_LEVEL;
    for (int i = 0; i < nCount; ++i)
    {
        float fAt = 0.0f;
        if (GetWaterLevelAt(pPoints[i], fAt) && fAt > fLevel)
            fLevel = fAt;
    }
    return fLevel > NO_WATER_LEVEL;
}
