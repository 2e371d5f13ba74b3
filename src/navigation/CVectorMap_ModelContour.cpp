// The vector map of a building's walkable surface, built from one contour of its model.

#include "navigation/CVectorMap.h"

#include "navigation/CEntityContourMaps.h"
#include "navigation/ModelContour.h"

#include <cmath>
#include <new>

// Reads the numbered contour from the owner into a local SModelContour and hands it to
// BuildFromContour; a null owner or index -1 leaves the map untouched.
void CVectorMap::BuildFromModelContour(CEntityContourMaps* pOwner, int32_t nContour, SPoint2D vPosition,
                                       const SMatrix2& mRotation)
{
    if (pOwner == nullptr || nContour == -1)
        return;
    SModelContour contour;
    pOwner->ReadContour(nContour, contour);
    BuildFromContour(contour, pOwner, nContour, vPosition, mRotation);
}

// Owner, index and placement are stored before the outline is checked, so a map whose outline is
// empty or refused still carries them but gets no grid, nodes or holes.
void CVectorMap::BuildFromContour(const SModelContour& contour, CEntityContourMaps* pOwner, int32_t nContour,
                                  SPoint2D vPosition, const SMatrix2& mRotation)
{
    if (pOwner == nullptr || nContour == -1)
        return;
    m_pOwner = pOwner;
    m_nContourIndex = nContour;
    m_vPosition = vPosition;
    m_mRotation = mRotation;
    if (contour.aOutline.empty() ||
        !SetContour(contour.aOutline.data(), static_cast<uint32_t>(contour.aOutline.size())))
        return;
    // The bounds below must be taken after this: a 10 by 10 square turned by 45 degrees spans
    // about 14.1 each way.
    m_Contour.ToWorld(vPosition, mRotation);

    // One cell over the placed outline; a one-cell grid has no corner nodes.
    const SRect2D rc = BoundingRectOfPoints(m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount));
    const float fWidth = rc.right - rc.left, fHeight = rc.top - rc.bottom;
    // The cell is square with the longer extent as its side: bounds 30 wide and 12 high give 30.
    const float fSide = std::fabs(std::fabs(fWidth) >= std::fabs(fHeight) ? fWidth : fHeight);
    if (!InitGrid(SPoint2D{rc.left, rc.bottom}, fSide, 1))
        return;
    BuildContourNodes();

    if (!contour.aExits.empty())
    {
        m_pExits = new (std::nothrow) SVectorMapExit[contour.aExits.size()];
        if (m_pExits != nullptr)
        {
            // Set only once the array exists, so a failed allocation leaves no count without exits
            // behind it.
            m_dwExits = static_cast<uint32_t>(contour.aExits.size());
            for (uint32_t e = 0; e < m_dwExits; ++e)
                FillExitRun(m_pExits[e], contour.aExits[e].first, contour.aExits[e].second);
            BuildExitNodes();
        }
    }
    BuildBorderSegments();

    // A hole is an obstacle of nobody: a passage across it is refused outright.
    for (const std::vector<SPoint2D>& aHole : contour.aInner)
    {
        if (aHole.empty())
            continue;
        CHandicap* pHandicap = NewHandicap();
        // Holes already added stay; the remaining ones are left out.
        if (pHandicap == nullptr)
            break;
        pHandicap->SetPolygon(aHole.data(), static_cast<uint32_t>(aHole.size()));
        // With -1, IsPassageFree returns blocked before it looks up the owner's surface maps, and
        // names no blocker.
        pHandicap->m_nOwnerId = -1;
        AddHandicap(pHandicap, false, false, true);
    }
}
