/*
 * Finds entities around a point by walking one box query over the thing grid and narrowing what it
 * returns. Tests of pointers and flags come first, and measured ones such as footprint gap, reach
 * and contour height follow. The sector search appends each match to the caller's list, while the
 * deck search keeps one running best.
 */
#include "movement/SectorQueries.h"

#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "core/SBoundingBox.h"
#include "movement/EntityReach.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CEntityContourMaps.h"
#include "things/CAgent.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
// A deck counts when its footprint comes within this many of the unit's bounding radii.
constexpr float HOST_REACH_RADII = 3.0f;

SBoundingBox BoxAround(const CVector3& v, float fHalf)
{
    SBoundingBox box;
    box.m_vMin = CVector3(v.x - fHalf, v.y - fHalf, v.z - fHalf);
    box.m_vMax = CVector3(v.x + fHalf, v.y + fHalf, v.z + fHalf);
    return box;
}

// The ground direction of v normalised; (0, 0) for a vector too short to have one.
SPoint2D DirectionOf(float x, float y)
{
    const float fLengthSq = x * x + y * y;
    if (fLengthSq <= GEOM_ZERO_LENGTH_SQ)
        return {0.0f, 0.0f};
    const float fLength = std::sqrt(fLengthSq);
    return {x / fLength, y / fLength};
}

// A part, rider or gunner of another unit goes with that unit.
bool IsCarriedByUnit(const CEntity& entity)
{
    const CEntity* pHolder = dynamic_cast<const CEntity*>(entity.m_pParent);
    return pHolder != nullptr && pHolder->GetBrain() != nullptr;
}
} // namespace

void CollectEntitiesInSector(CEntity* pObserver, float fRange, float fSectorAngle, CDynArray<CEntity*>& aOut)
{
    if (pObserver == nullptr)
        return;
    const CVector3 vAxis = pObserver->m_mOrientation.GetRow(0);
    const SPoint2D vFacing = DirectionOf(vAxis.x, vAxis.y);
    const CVector3& vCentre = pObserver->m_vOrigin;
    // Half the width goes to either side of the facing: a sector of 90 accepts angles below 45
    // left or right, and exactly 45 is out.
    const float fHalfAngle = fSectorAngle / 2.0f;
    CThingQuery query(BoxAround(vCentre, fRange), GRID_KEY_MAIN);
    while (CThing* pThing = query.Next(cbENTITY))
    {
        CEntity* pEntity = static_cast<CEntity*>(pThing);
        if (pEntity == pObserver || (pEntity->m_dwEntityFlags & efDEAD) != 0 || pEntity->m_pSoul == nullptr ||
            IsCarriedByUnit(*pEntity))
            continue;
        float fGap = 0.0f;
        // The gap runs between the ground shapes, not the centres: with a range of 10, an entity
        // 14 away by centre but 8 by gap passes.
        GetFootprintDistance(pEntity, pEntity->m_vOrigin, pObserver, vCentre, nullptr, &fGap, nullptr);
        if (!(fGap < fRange))
            continue;
        // The direction goes to the entity's origin, so a wide one whose edge reaches into the
        // sector is left out while its origin lies outside.
        const SPoint2D vTo = DirectionOf(pEntity->m_vOrigin.x - vCentre.x, pEntity->m_vOrigin.y - vCentre.y);
        if (std::fabs(AngleBetweenVectors(vFacing, vTo)) < fHalfAngle)
            aOut.Add(pEntity);
    }
}

int FindHostContourAt(CEntity* pUnit, const CVector3& vPoint, CEntity*& pHost)
{
    if (pUnit == nullptr || pUnit->GetBrain() == nullptr)
        return -1;
    const SPoint2D p{vPoint.x, vPoint.y};
    // The ground is the height to beat, so a deck level with it never wins. With ground at 2 and
    // decks met at 5, 4 and 6, the best goes 2, 5, 5, 6.
    float fBest = GetGroundHeight(p);
    int nResult = -1;
    const float fReach = HOST_REACH_RADII * pUnit->GetRadius();
    CThingQuery query(BoxAround(vPoint, fReach), GRID_KEY_MOBILE);
    while (CThing* pThing = query.Next(cbENTITY))
    {
        CEntity* pEntity = static_cast<CEntity*>(pThing);
        const CEntityContourMaps* pMaps = pEntity->m_pContourMaps;
        if (pEntity == pUnit || pMaps == nullptr || !IsEntityWithinReach(pUnit, pEntity, fReach))
            continue;
        // The contour is looked up for the unit itself, while its height is read at p, which the
        // caller may place elsewhere.
        const int32_t nContour = pMaps->FindContourUnder(pUnit);
        if (nContour < 0)
            continue;
        bool bOnSurface = false;
        const float fHeight =
            pMaps->GetContourHeight(static_cast<uint32_t>(nContour), p, &bOnSurface, nullptr);
        // Strictly higher: of two decks at one height the first found stays.
        if (bOnSurface && fHeight > fBest)
        {
            fBest = fHeight;
            pHost = pEntity;
            nResult = nContour;
        }
    }
    return nResult;
}

int FindHostContour(CEntity* pUnit, CEntity*& pHost)
{
    if (pUnit == nullptr)
        return -1;
    return FindHostContourAt(pUnit, pUnit->m_vOrigin, pHost);
}
