/*
 * Draws each element of the plan as a coloured line with a circle at both ends, floating a little
 * above the terrain. It reads the sides as they are and changes nothing; without a D3D wrapper it
 * draws nothing.
 */
#include "landscape/CLandscape.h"
#include "players/CFortressPlan.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
constexpr uint32_t CORNER_COLOUR = 0xFF00FFFF;
constexpr uint32_t GATE_COLOUR = 0xFF0000FF;
constexpr uint32_t WALL_COLOUR = 0xFF00FF00;
constexpr uint32_t GAP_COLOUR = 0xFFFFFF00;
// Drawn above the ground so the lines are not hidden by it.
constexpr float LIFT = 10.0f;

CVector3 Lifted(const CLandscape* pLandscape, SPoint2D pt)
{
    CVector3 v(pt.x, pt.y, 0.0f);
    // Without a landscape the ground counts as height 0, so the lines still appear, at LIFT.
    v.z = (pLandscape != nullptr ? pLandscape->GetHeight(v) : 0.0f) + LIFT;
    return v;
}
} // namespace

void CFortressPlan::DrawDebugInfo() const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    for (const SFortressSide& side : m_aSides)
        for (const SWallElementInfo& element : side.aElements)
        {
            const CVector3 a = Lifted(pLandscape, element.ptStart);
            const CVector3 b = Lifted(pLandscape, element.ptEnd);
            pWrapper->DrawDebugCircle(a, 1.0f, CORNER_COLOUR);
            pWrapper->DrawDebugCircle(b, 1.0f, CORNER_COLOUR);
            // The gate is tested first because the planner marks gates on elements that are walls
            // as well.
            const uint32_t dwColour =
                element.bGate != 0 ? GATE_COLOUR : (element.bWall != 0 ? WALL_COLOUR : GAP_COLOUR);
            pWrapper->DrawDebugLine(a, b, dwColour);
        }
}
