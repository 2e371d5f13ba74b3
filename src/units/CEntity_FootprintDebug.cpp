// The footprint's debug drawing: what the navigation maps hold of a unit, seen from above.

#include "units/CEntity.h"

#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/SUnitDescription.h"

bool CEntity::s_bDrawFootprints = false;

namespace
{
constexpr uint32_t FOOTPRINT_COLOUR = 0xFF00FF00;
} // namespace

// Draws either a circle or the footprint's polygons with their bounding rectangle, never both.
void CEntity::DrawFootprint()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const SUnitDescription* pDescription = GetDescription();
    // A unit without a description is still drawn: it skips the circle and falls through to its
    // polygons.
    if (pWrapper == nullptr || !pWrapper->IsDrawDebugOn() || (m_dwEntityFlags & efHIDDEN) ||
        (pDescription != nullptr && pDescription->m_bAISkipCollision != 0))
        return;
    if (pDescription != nullptr && pDescription->m_fRadius2DCollision > 0.0f)
    {
        pWrapper->DrawDebugCircle(m_vOrigin, pDescription->m_fRadius2DCollision, FOOTPRINT_COLOUR);
        return;
    }
    const SEntityFootprint& footprint = GetFootprint();
    // The footprint is flat, so its lines all share one height, just above the unit's origin.
    const float z = m_vOrigin.z + 1.0f;
    auto line = [&](SPoint2D a, SPoint2D b)
    { pWrapper->DrawDebugLine(CVector3(a.x, a.y, z), CVector3(b.x, b.y, z), FOOTPRINT_COLOUR); };
    // Nothing may return between here and EndDebugDraw, or the pair is left open.
    pWrapper->BeginDebugDraw();
    for (int p = 0; p < footprint.GetPolygonCount(); ++p)
    {
        const SPoint2D* pPoints = footprint.aPolygons[p];
        const int nCount = footprint.aCounts[p];
        // The modulo closes the outline: of four points, the last pass joins point 3 to point 0.
        for (int i = 0; i < nCount; ++i)
            line(pPoints[i], pPoints[(i + 1) % nCount]);
    }
    const SRect2D& rc = footprint.rcBounds;
    // The corners run around the rectangle, so neighbours in the array share an edge; another
    // order would draw diagonals.
    const SPoint2D aCorners[4] = {
        {rc.left, rc.top}, {rc.right, rc.top}, {rc.right, rc.bottom}, {rc.left, rc.bottom}};
    for (int i = 0; i < 4; ++i)
        line(aCorners[i], aCorners[(i + 1) % 4]);
    pWrapper->EndDebugDraw();
}
