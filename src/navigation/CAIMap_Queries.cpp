/*
 * Answers whether a place or a passage is free and which surface lies at a point. GetNavPoint and
 * FindFreeNavPoint turn plain coordinates into points that can name an owner and one of its
 * surfaces, and GetEntitySurfaceMap leads from such a point back to the vector map to ask. Sizes
 * and widths are halved into radii for the vector maps, while the obstacle map takes them whole.
 * The two point lookups share the member m_aCandidateIds and empty it before and after use.
 */
#include "navigation/CAIMap.h"

#include "landscape/GroundHeight.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"
#include "units/CEntity.h"
#include "water/CNeptune.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// Within this of the boundary's first vertex a point counts as on it.
constexpr float VERTEX_TOLERANCE = 0.001f;

SPoint2D Ground(const SNavPoint& p)
{
    return SPoint2D{p.x, p.y};
}

const CLandscape* Landscape()
{
    return g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
}

// The point's own height goes into the test. Without a world or its m_pNeptune, no point is under
// water.
bool IsUnderWaterAt(const SNavPoint& p)
{
    const CNeptune* pNeptune = g_pWorld != nullptr ? g_pWorld->m_pNeptune : nullptr;
    return pNeptune != nullptr && pNeptune->IsUnderWater(CVector3(p.x, p.y, p.z));
}

// The first surface of the entity on which a disc of the radius fits at p: its index, -1 for none.
int32_t FindSurfaceAt(int32_t nThingId, float fRadius, SPoint2D p, CVectorMap*& pMap)
{
    CVectorMap* const* ppMaps = nullptr;
    const int32_t nMaps = g_NavigationLinks.pfnGetSurfaceMaps != nullptr
                              ? g_NavigationLinks.pfnGetSurfaceMaps(nThingId, ppMaps)
                              : 0;
    // Empty slots are passed over but still counted, so the index returned is the one
    // GetEntitySurfaceMap expects.
    for (int32_t i = 0; i < nMaps; ++i)
        if (ppMaps[i] != nullptr && ppMaps[i]->IsPlaceFree(fRadius, p, nullptr, false))
        {
            pMap = ppMaps[i];
            return i;
        }
    return -1;
}
} // namespace

// Owner -1 stands for the landscape. The result is null when the landscape map, the link or the
// surface is not there, so callers must test it.
CVectorMap* CAIMap::GetEntitySurfaceMap(const SNavPoint& p) const
{
    if (p.m_nOwner == -1)
        return m_pVectorMap.get();
    CVectorMap* const* ppMaps = nullptr;
    const int32_t nMaps = p.m_nSurface >= 0 && g_NavigationLinks.pfnGetSurfaceMaps != nullptr
                              ? g_NavigationLinks.pfnGetSurfaceMaps(p.m_nOwner, ppMaps)
                              : 0;
    // The count is asked for afresh on each call: a point naming surface 2 of an owner that now
    // has two maps (0 and 1) gives null.
    return p.m_nSurface >= 0 && p.m_nSurface < nMaps ? ppMaps[p.m_nSurface] : nullptr;
}

bool CAIMap::IsInsideMap(SPoint2D p) const
{
    // The edges are outside: with a side of 512, both 0 and 512 fail. Written as a negated test,
    // it also turns away NaN, and it must precede IsInInnerCell, which relies on positive
    // coordinates.
    if (!(p.x > 0.0f && p.x < m_fSide && p.y > 0.0f && p.y < m_fSide))
        return false;
    const int nCount = m_aBoundary.GetSize();
    // Without a boundary the whole square is playable.
    if (nCount == 0 || IsInInnerCell(p))
        return true;
    const SPoint2D& first = m_aBoundary[0];
    if (std::fabs(p.x - first.x) <= VERTEX_TOLERANCE && std::fabs(p.y - first.y) <= VERTEX_TOLERANCE)
        return false;
    // Only ppINSIDE counts; any other answer means outside.
    return PointInPolygon(p, m_aBoundary.GetData(), nCount) == ppINSIDE;
}

bool CAIMap::IsPlaceFreeForBuilding(float fSize, const SNavPoint& p, bool bAllowOutside) const
{
    if (!bAllowOutside && !IsInsideMap(Ground(p)))
        return false;
    if (IsUnderWaterAt(p))
        return false;
    // With the obstacle map in force, only the map limit and the water are checked for a building.
    if (m_nMapType == amtOBSTACLE)
        return true;
    const CVectorMap* pMap = GetEntitySurfaceMap(p);
    return pMap != nullptr && pMap->IsDiscFreeForBuilding(fSize * 0.5f, Ground(p), bAllowOutside);
}

bool CAIMap::IsPlaceFree(bool bSkip, float fSize, const SNavPoint& p, const CEntity* pIgnore,
                         bool bAllowOutside) const
{
    if (!bAllowOutside && !IsInsideMap(Ground(p)))
        return false;
    // Skipping drops the water and obstacle tests but not the map limit above, which only
    // bAllowOutside lifts.
    if (bSkip)
        return true;
    if (IsUnderWaterAt(p))
        return false;
    pIgnore = RegisteredOrNull(pIgnore);
    // A missing obstacle map means free, whereas a missing vector map below means not free.
    if (m_nMapType == amtOBSTACLE)
        return m_pObstacleMap == nullptr || m_pObstacleMap->IsPlaceFree(fSize, Ground(p), pIgnore);
    const CVectorMap* pMap = GetEntitySurfaceMap(p);
    return pMap != nullptr && pMap->IsPlaceFree(fSize * 0.5f, Ground(p), pIgnore, bAllowOutside);
}

// Only the map under the start is asked, even if the end names another surface. fZ and
// bCheckDestInside have no effect with the obstacle map.
bool CAIMap::IsPassageFree(bool bSkip, float fWidth, float fZ, const SNavPoint& from, const SNavPoint& to,
                           const CEntity* pIgnore, bool bCheckDestInside)
{
    if (bSkip)
        return true;
    pIgnore = RegisteredOrNull(pIgnore);
    if (m_nMapType == amtOBSTACLE)
        return m_pObstacleMap == nullptr ||
               m_pObstacleMap->IsPassageFree(fWidth, Ground(from), Ground(to), pIgnore);
    CVectorMap* pMap = GetEntitySurfaceMap(from);
    return pMap != nullptr && pMap->IsPassageFree(fWidth * 0.5f, fZ, Ground(from), Ground(to), pIgnore,
                                                  bCheckDestInside, nullptr);
}

// A surface wins over the ground: the first candidate with a free spot of radius 0 at p gives
// owner, index and height, otherwise the landscape's height is used.
SNavPoint CAIMap::GetNavPoint(SPoint2D p)
{
    m_aCandidateIds.RemoveAll();
    const SNavPoint ground(p.x, p.y, GetGroundHeight(Landscape(), p));
    if (m_nMapType != amtVECTOR || m_pVectorMap == nullptr)
        return ground;
    m_pVectorMap->GetOwnersAtPoint(p, m_aCandidateIds);
    SNavPoint result = ground;
    for (int i = 0; i < m_aCandidateIds.GetSize(); ++i)
    {
        CVectorMap* pSurface = nullptr;
        const int32_t nPart = FindSurfaceAt(m_aCandidateIds[i], 0.0f, p, pSurface);
        if (nPart >= 0)
        {
            result = SNavPoint(p.x, p.y, pSurface->GetHeightAt(p), m_aCandidateIds[i], nPart);
            break;
        }
    }
    m_aCandidateIds.RemoveAll();
    return result;
}

// Unlike GetNavPoint, this prefers the ground and turns to the surfaces only when the disc does
// not fit there.
bool CAIMap::FindFreeNavPoint(SPoint2D p, float fRadius, SNavPoint* pOut)
{
    if (pOut == nullptr)
        return false;
    const SNavPoint ground(p.x, p.y, GetGroundHeight(Landscape(), p));
    if (m_nMapType == amtOBSTACLE)
    {
        *pOut = ground;
        // The obstacle map takes a full size, so radius 1.5 is asked as 3. The ground point has
        // been written to pOut even if the answer is false.
        return m_pObstacleMap == nullptr || m_pObstacleMap->IsPlaceFree(2.0f * fRadius, p, nullptr);
    }
    if (m_pVectorMap == nullptr)
        return false;
    m_aCandidateIds.RemoveAll();
    // This call also collects the candidate owners that the loop below tries.
    bool bFound = m_pVectorMap->IsDiscFree(fRadius, p, m_aCandidateIds);
    if (bFound)
        *pOut = ground;
    for (int i = 0; !bFound && i < m_aCandidateIds.GetSize(); ++i)
    {
        CVectorMap* pSurface = nullptr;
        const int32_t nPart = FindSurfaceAt(m_aCandidateIds[i], fRadius, p, pSurface);
        if (nPart >= 0)
        {
            *pOut = SNavPoint(p.x, p.y, pSurface->GetHeightAt(p), m_aCandidateIds[i], nPart);
            bFound = true;
        }
    }
    m_aCandidateIds.RemoveAll();
    return bFound;
}

SRect2D CAIMap::GetMapRect() const
{
    if (m_aBoundary.GetSize() > 0)
        return BoundingRectOfPoints(m_aBoundary.GetData(), m_aBoundary.GetSize());
    // The order is top, left, bottom, right: side 512 gives 512, 0, 0, 512. The fmax and fmin
    // pairs keep top and right from falling below bottom and left if the side is negative.
    return SRect2D{std::fmax(m_fSide, 0.0f), std::fmin(m_fSide, 0.0f), std::fmin(m_fSide, 0.0f),
                   std::fmax(m_fSide, 0.0f)};
}

// This is the middle of the map's square, not of the boundary's rectangle.
CVector3 CAIMap::GetMapCentre() const
{
    const SPoint2D centre{m_fSide * 0.5f, m_fSide * 0.5f};
    return CVector3(centre.x, centre.y, GetGroundHeight(Landscape(), centre));
}

// With a boundary set, this measures the boundary's bounding rectangle: one of 300 by 400 gives
// 500.
float CAIMap::GetMapDiagonal() const
{
    const SRect2D rc = GetMapRect();
    return std::hypot(rc.right - rc.left, rc.top - rc.bottom);
}
