/*
 * Draws the terrain's debug overlays as 2D lines and text through the draw host. DrawOverlays
 * builds one map view from the camera position and grid size and passes it to the mesh and tile
 * cache overlays between a begin and an end call. The mesh overlay walks the quadtree records left
 * by the last tessellation, which it only reads, and turns cells into pixels through
 * STerrainMapView::ToScreen.
 */
#include "landscape/CLandscape.h"

#include "landscape/CHeightField.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

#include <cstdio>

namespace
{
constexpr uint32_t MAP_OUTLINE_COLOR = 0xFFFFFF00;
constexpr uint32_t INSIDE_VIEW_COLOR = 0xFFFFFF00;
constexpr uint32_t CROSSING_VIEW_COLOR = 0xFFFF0000;
constexpr uint32_t OTHER_KIND_COLOR = 0xFF00FF00;
constexpr uint32_t OUTSIDE_VIEW_COLOR = 0xFFADA79E;
constexpr float MAP_LEFT = 410.0f;
constexpr float MAP_TOP = 50.0f;
constexpr float MAP_WIDTH = 400.0f;

// Codes 1 to 3 are the view classes of an unsplit quadrant. The default takes 0, a quadrant not
// yet classified, and a node record met at the lowest level.
uint32_t KindColor(uint16_t wCode)
{
    switch (wCode)
    {
    case 1:
        return INSIDE_VIEW_COLOR;
    case 2:
        return CROSSING_VIEW_COLOR;
    case 3:
        return OUTSIDE_VIEW_COLOR;
    default:
        return OTHER_KIND_COLOR;
    }
}

void OutlineCells(CTerrainDrawHost& host, const STerrainMapView& map, float x0, float y0, float x1, float y1,
                  uint32_t dwColor)
{
    float sx0, sy0, sx1, sy1;
    map.ToScreen(x0, y0, sx0, sy0);
    map.ToScreen(x1, y1, sx1, sy1);
    host.DrawLine2D(sx0, sy0, sx1, sy0, dwColor);
    host.DrawLine2D(sx1, sy0, sx1, sy1, dwColor);
    host.DrawLine2D(sx1, sy1, sx0, sy1, dwColor);
    host.DrawLine2D(sx0, sy1, sx0, sy0, dwColor);
}

// The node covers a square of 2^nLevel cells a side from corner (x, y); nLevel must be at least 1
// for the shift. At level 3 from (0, 0), h is 4 and quadrant 3 starts at (4, 4).
void DrawNodeOutlines(CTerrainDrawHost& host, const STerrainMapView& map, uint16_t nNode, int32_t x,
                      int32_t y, int nLevel)
{
    const STerrainNode& node = g_aTerrainNodes[nNode];
    const int32_t h = int32_t(1) << (nLevel - 1);
    for (int i = 0; i < 4; ++i)
    {
        const int32_t cx = x + ((i & 1) ? h : 0), cy = y + ((i >> 1) ? h : 0);
        const uint16_t wCode = node.m_awChild[i];
        if (wCode >= FIRST_NODE_RECORD && nLevel > 1)
            DrawNodeOutlines(host, map, wCode, cx, cy, nLevel - 1);
        else
            OutlineCells(host, map, static_cast<float>(cx), static_cast<float>(cy),
                         static_cast<float>(cx + h), static_cast<float>(cy + h), KindColor(wCode));
    }
}
} // namespace

void STerrainMapView::ToScreen(float fGridX, float fGridY, float& fX, float& fY) const
{
    // The camera is kept in metres: in cells it is where the map is centred on the screen.
    const float fScale = MAP_WIDTH / static_cast<float>(m_nCells) * m_fZoom;
    // With 400 cells at zoom 1 a cell is one pixel, so a point 10 cells right of and above the
    // camera lands at (420, 40).
    fX = MAP_LEFT + (fGridX - m_vCamera.x * g_fInvGridScale) * fScale;
    fY = MAP_TOP - (fGridY - m_vCamera.y * g_fInvGridScale) * fScale;
}

void CLandscape::DrawOverlays(CTerrainDrawHost& host)
{
    const bool bLevels = m_bDrawTextureLevels && Platform::IsKeyDown(Platform::VK_CONTROL);
    if (!m_bDrawMesh && !m_bDrawTextureCache && !bLevels)
        return;
    STerrainMapView map;
    map.m_vCamera = host.GetCameraPosition();
    // A parked map has 0 cells, and ToScreen divides by this count.
    map.m_nCells = g_nGridCells > 0 ? g_nGridCells : 1;
    host.BeginDebugDraw();
    if (m_bDrawMesh)
        DrawMeshOverlay(host, map);
    if (m_bDrawTextureCache)
        g_TileCache.DrawCacheOverlay(host, map);
    if (bLevels)
        g_TileCache.DrawLevelsOverlay(host, *this);
    host.EndDebugDraw();
}

void CLandscape::DrawMeshOverlay(CTerrainDrawHost& host, const STerrainMapView& map)
{
    const float fSide = static_cast<float>(map.m_nCells);
    OutlineCells(host, map, 0.0f, 0.0f, fSide, fSide, MAP_OUTLINE_COLOR);
    if (g_nVertexCount > 0 && g_nHeightLevels > 0)
        DrawNodeOutlines(host, map, ROOT_NODE, 0, 0, g_nHeightLevels);
    int32_t nTriangles = 0;
    // A fan of n entries gives n - 2 triangles: starts 0, 6, 10 give 4 + 2 = 6. The entry after
    // the last fan must hold the end.
    for (int32_t nFan = 0; nFan < g_nFanCount; ++nFan)
        nTriangles += g_aFanStart[nFan + 1] - g_aFanStart[nFan] - 2;
    char acText[64];
    std::snprintf(acText, sizeof(acText), "Quadtree trias: %i", nTriangles);
    host.DrawText2D(800, 450, MAP_OUTLINE_COLOR, acText);
}
