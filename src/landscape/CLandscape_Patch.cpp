/*
 * Walks the terrain's node tree with a rectangle of grid cells and draws the fans of every node it
 * reaches, either under the caller's texture matrices or under the tile cache's textures.
 * BeginPatchDrawing binds the buffers, DrawPatch or DrawPatchCells may then run repeatedly, and
 * EndPatchDrawing puts the view back. DrawPatchCells fills the patch globals and starts either the
 * plain walk or the tiled one; both read those globals, so only one patch can be in progress at a
 * time. With hardware vertex processing texture coordinates are generated from camera-space
 * positions, while with software processing they are written into the vertices.
 */
#include "landscape/CLandscape.h"

#include "core/CVector3.h"
#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainDrawState.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>

// Patch drawing redraws the frame's own fans under a rectangle, so that whatever a caller lays on
// the ground fits the drawn terrain at every level of detail. It builds no geometry: it only
// chooses which nodes' fans to draw, and under which texture tile.
int32_t g_aPatchRect[4];
int32_t g_nPatchTileLevel = -1;
int32_t g_nPatchTileX = -1;
int32_t g_nPatchTileY = -1;
// Set when the walk enters a new tile and cleared once that tile is bound, so a tile under which
// no fan gets drawn costs no device call.
int32_t g_bPatchTileDirty = 0;
IDirect3DDevice9* g_pPatchDevice = nullptr;
CMatrix4 g_mPatchTileTexture;

namespace
{
// Side-mask bits: the rectangle reaches or passes that side of the node.
constexpr uint32_t SIDE_MIN_X = 8;
constexpr uint32_t SIDE_MAX_X = 4;
constexpr uint32_t SIDE_MIN_Y = 2;
constexpr uint32_t SIDE_MAX_Y = 1;
// With all four bits set the rectangle covers the whole node, and nothing below it needs testing.
constexpr uint32_t SIDES_ALL = 15;

struct SChildOverlap
{
    bool m_abChild[4] = {};     // a split quadrant the rectangle reaches
    uint32_t m_adwMask[4] = {}; // its side mask
    bool m_bOwnFans = false;    // an unsplit quadrant in view that the rectangle reaches
    int32_t m_nCentreX = 0;
    int32_t m_nCentreY = 0;
};

// Strict on all four sides: a point on the border is outside, so (0, 0) is inside only if the
// rectangle starts below zero.
bool IsInside(const STileRect& r, int32_t x, int32_t y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

void ApplyPatchTile()
{
    IDirect3DDevice9* pDevice = g_pPatchDevice;
    pDevice->SetTexture(0, g_TileCache.GetTexture(g_nPatchTileLevel, g_nPatchTileX, g_nPatchTileY));
    if (!g_bSoftwareVertexProcessing)
    {
        // The matrix maps the tile's square to 0 ... 1. At level 3 a tile is 8 cells wide, so s is
        // 0.125; tile 2 starts at grid x = 16, and grid x = 20 gives (20 - 16) * 0.125 = 0.5.
        const float s = std::ldexp(1.0f, -g_nPatchTileLevel);
        const CMatrix4& grid = g_TerrainDraw.m_mCameraToGrid;
        for (int nRow = 0; nRow < 3; ++nRow)
        {
            // Only the first two columns are written, because the stage passes on two coordinates;
            // the rest stays as DrawPatchCells reset it.
            g_mPatchTileTexture.m[nRow][0] = grid.m[nRow][0] * s;
            g_mPatchTileTexture.m[nRow][1] = grid.m[nRow][1] * s;
        }
        g_mPatchTileTexture.m[3][0] =
            (grid.m[3][0] - std::ldexp(static_cast<float>(g_nPatchTileX), g_nPatchTileLevel)) * s;
        g_mPatchTileTexture.m[3][1] =
            (grid.m[3][1] - std::ldexp(static_cast<float>(g_nPatchTileY), g_nPatchTileLevel)) * s;
        pDevice->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&g_mPatchTileTexture));
    }
    g_bPatchTileDirty = 0;
}

// A node's own fans, drawn whole: the rectangle selects nodes, not triangles.
void DrawNodeFans(uint16_t nNode)
{
    if (g_bPatchTileDirty)
        ApplyPatchTile();
    const int32_t nFan = GetNodeFirstFan(nNode);
    const int32_t nCount = GetNodeFanCount(nNode);
    // A node whose fans the emission had no room for keeps an old entry: never draw past the frame's fans.
    if (nFan + nCount > g_nFanCount)
        return;
    for (int32_t i = 0; i < nCount; ++i)
        DrawTerrainFan(g_pPatchDevice, nFan + i);
}

// Draws everything in view below a node without looking at the rectangle. Child codes from
// FIRST_NODE_RECORD up are node indices to descend into, those below CHILD_OUTSIDE are unsplit
// quadrants covered by this node's own fans, and codes between the two are skipped.
void DrawPatchSubtree(uint16_t nNode)
{
    const STerrainNode& node = g_aTerrainNodes[nNode];
    bool bOwnFans = false;
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t wCode = node.m_awChild[i];
        if (wCode >= FIRST_NODE_RECORD)
            DrawPatchSubtree(wCode);
        else if (wCode < CHILD_OUTSIDE)
            bOwnFans = true;
    }
    if (bOwnFans)
        DrawNodeFans(nNode);
}

// Which quadrants of a node (min corner x, y, half side h) the patch rectangle reaches.
SChildOverlap GetPatchChildOverlap(uint16_t nNode, int32_t x, int32_t y, int32_t h, uint32_t dwMask)
{
    SChildOverlap out;
    const STerrainNode& node = g_aTerrainNodes[nNode];
    const int32_t xm = x + h, ym = y + h;
    out.m_nCentreX = xm;
    out.m_nCentreY = ym;
    const int32_t nMinX = g_aPatchRect[0], nMinY = g_aPatchRect[1];
    const int32_t nMaxX = g_aPatchRect[2], nMaxY = g_aPatchRect[3];
    // Index 0 is the half below the centre line, index 1 the half above. Only the centre is
    // compared, since the caller has already found that the rectangle reaches the node. A
    // rectangle that ends exactly on the centre line does not reach the upper half.
    bool abX[2] = {nMinX < xm, xm < nMaxX};
    bool abY[2] = {nMinY < ym, ym < nMaxY};
    // The centre line is the inner side of both halves, so each half can gain only that side's bit
    // here; outer sides are inherited through dwMask. For a node over x = 0 ... 8 and a rectangle
    // over 2 ... 8, the upper half inherits SIDE_MAX_X and gains SIDE_MIN_X because 2 <= 4, so it
    // is covered in x.
    const uint32_t adwX[2] = {xm <= nMaxX ? SIDE_MAX_X : 0u, nMinX <= xm ? SIDE_MIN_X : 0u};
    const uint32_t adwY[2] = {ym <= nMaxY ? SIDE_MAX_Y : 0u, nMinY <= ym ? SIDE_MIN_Y : 0u};
    for (int i = 0; i < 4; ++i)
    {
        // Bit 0 of the quadrant number picks the x half and bit 1 the y half: quadrant 2 is min x,
        // max y.
        const int nX = i & 1, nY = i >> 1;
        if (!abX[nX] || !abY[nY])
            continue;
        const uint16_t wCode = node.m_awChild[i];
        if (wCode >= FIRST_NODE_RECORD)
        {
            out.m_abChild[i] = true;
            out.m_adwMask[i] = dwMask | adwX[nX] | adwY[nY];
        }
        else if (wCode < CHILD_OUTSIDE)
            out.m_bOwnFans = true;
    }
    return out;
}

// Descends only into quadrants the rectangle reaches, and hands over to the untested walk as soon
// as the mask is full. h is half the node's side, and x, y its min corner, all in cells.
void DrawPatchClipped(uint16_t nNode, int32_t h, int32_t x, int32_t y, uint32_t dwMask)
{
    if (dwMask == SIDES_ALL)
    {
        DrawPatchSubtree(nNode);
        return;
    }
    const SChildOverlap overlap = GetPatchChildOverlap(nNode, x, y, h, dwMask);
    const STerrainNode& node = g_aTerrainNodes[nNode];
    // The min-x pair first, then the max-x pair; the node's own fans last.
    static const int s_anOrder[4] = {0, 2, 1, 3};
    for (int i : s_anOrder)
        if (overlap.m_abChild[i])
            DrawPatchClipped(node.m_awChild[i], h / 2, (i & 1) ? overlap.m_nCentreX : x,
                             (i >> 1) ? overlap.m_nCentreY : y, overlap.m_adwMask[i]);
    if (overlap.m_bOwnFans)
        DrawNodeFans(nNode);
}

// The patch counterpart of the emission's walk: the same tile runs, so each fan is drawn under
// the tile the terrain pass drew it with.
void DrawPatchTiled(uint16_t nNode, bool bTileStart, bool bRefine, bool bInTile, bool bSearchOnly, int32_t x,
                    int32_t y, int nLevel, uint32_t dwMask)
{
    if (bTileStart)
    {
        // Tile indices count tiles of this level: x = 24 at level 3 is tile 3. The texture itself
        // is bound later, by the first fan drawn.
        g_nPatchTileLevel = nLevel;
        g_nPatchTileX = x >> nLevel;
        g_nPatchTileY = y >> nLevel;
        g_bPatchTileDirty = 1;
    }
    const int32_t h = int32_t(1) << (nLevel - 1);
    // Without refinement no other tile starts below this node, so the plain walk can finish it
    // under the current tile.
    if (!bRefine)
    {
        DrawPatchClipped(nNode, h, x, y, dwMask);
        return;
    }
    const SChildOverlap overlap = GetPatchChildOverlap(nNode, x, y, h, dwMask);
    const STerrainNode& node = g_aTerrainNodes[nNode];
    const uint16_t wFlags = node.m_wTileFlags;
    auto corner = [&](int i, int32_t& cx, int32_t& cy)
    {
        cx = (i & 1) ? overlap.m_nCentreX : x;
        cy = (i >> 1) ? overlap.m_nCentreY : y;
    };
    // First pass: everything that belongs to the current tile is drawn before any child moves the
    // globals on to another tile. Children that start their own tile are left out.
    if (!bSearchOnly)
    {
        for (int i = 0; i < 4; ++i)
            if (overlap.m_abChild[i] && !(wFlags & (0x10u << i)))
            {
                int32_t cx, cy;
                corner(i, cx, cy);
                DrawPatchTiled(node.m_awChild[i], false, (wFlags & (1u << i)) != 0, true, false, cx, cy,
                               nLevel - 1, overlap.m_adwMask[i]);
            }
        if (overlap.m_bOwnFans)
            DrawNodeFans(nNode);
    }
    // A call made from the first pass stops here; the tiles that start below it are found by the
    // second pass of the node that opened the run.
    if (bInTile)
        return;
    // Second pass: a child that starts a tile is drawn under it, and one that only refines is
    // walked again in search of tile starts further down, without drawing its fans twice. In the
    // flags, bits 0 to 3 mean refine and bits 4 to 7 tile start, so quadrant 2 uses 0x04 and 0x40.
    for (int i = 0; i < 4; ++i)
    {
        const bool bChildRefine = (wFlags & (1u << i)) != 0;
        const bool bChildStart = (wFlags & (0x10u << i)) != 0;
        if (overlap.m_abChild[i] && (bChildRefine || bChildStart))
        {
            int32_t cx, cy;
            corner(i, cx, cy);
            DrawPatchTiled(node.m_awChild[i], bChildStart, bChildRefine, false, !bChildStart, cx, cy,
                           nLevel - 1, overlap.m_adwMask[i]);
        }
    }
}
} // namespace

void GetRootTileFlags(bool& bTileStart, bool& bRefine)
{
    const int n = g_nHeightLevels;
    bTileStart = bRefine = false;
    // The level indexes the tile cache's arrays. Outside their range both flags stay false, and
    // the tree is drawn without choosing a tile.
    if (n < 0 || n >= CTileCache::LEVEL_COUNT)
        return;
    bRefine = IsInside(g_TileCache.m_aFinerCovered[n], 0, 0);
    bTileStart = IsInside(g_TileCache.m_aNeeded[n], 0, 0) && !IsInside(g_TileCache.m_aFinerNeeded[n], 0, 0);
}

// Must come before the draw calls, which set neither vertex format nor streams nor indices
// themselves.
void CLandscape::BeginPatchDrawing()
{
    CTerrainDrawHost* pHost = g_LandscapeLinks.pDrawHost;
    IDirect3DDevice9* pDevice = pHost != nullptr ? m_pDevice : nullptr;
    if (pDevice == nullptr || m_pPositionBuffer == nullptr)
        return;
    pDevice->SetVertexShader(nullptr);
    if (!g_bSoftwareVertexProcessing)
    {
        pDevice->SetFVF(D3DFVF_XYZ);
        pDevice->SetStreamSource(0, m_pPositionBuffer, 0, 12);
    }
    else if (m_bUseDiffuseBuffer)
    {
        // The stride is 16 bytes of transformed position, 4 of colour and two coordinate pairs of
        // 8 bytes each, 36 in all; without the colour it is 32.
        pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        pDevice->SetStreamSource(0, m_pDiffuseBuffer, 0, 36);
    }
    else
    {
        pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
        pDevice->SetStreamSource(0, m_pTransformedBuffer, 0, 32);
    }
    pDevice->SetIndices(m_pIndexBuffer);
    pHost->SetLandscapeViewAsWorld();
}

void CLandscape::DrawPatch(const CVector3* pMin, const CVector3* pMax, bool bUseTiles,
                           const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1)
{
    if (pMin == nullptr || pMax == nullptr || g_nGridCells <= 0)
        return;
    const int32_t N = g_nGridCells;
    // Corners are rounded outwards so that partly touched cells count: 1.5 to 4.5 cells becomes 1
    // to 5. The differing clamps keep the first cell at most N - 1 and the end at least 1.
    const int32_t x0 = FloorToIndex(pMin->x * g_fInvGridScale, 0, N - 1);
    const int32_t y0 = FloorToIndex(pMin->y * g_fInvGridScale, 0, N - 1);
    const int32_t x1 = CeilToIndex(pMax->x * g_fInvGridScale, 1, N);
    const int32_t y1 = CeilToIndex(pMax->y * g_fInvGridScale, 1, N);
    DrawPatchCells(x0, y0, x1, y1, bUseTiles, pMatrix0, bGrid0, pMatrix1, bGrid1);
}

void CLandscape::DrawShadowPatch(const CVector3& vMin, const CVector3& vMax, const CMatrix4& mTexture)
{
    DrawPatch(&vMin, &vMax, false, &mTexture, false, nullptr, false);
}

void CLandscape::DrawPatchCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool bUseTiles,
                                const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1)
{
    CTerrainDrawHost* pHost = g_LandscapeLinks.pDrawHost;
    IDirect3DDevice9* pDevice = pHost != nullptr ? m_pDevice : nullptr;
    if (pDevice == nullptr || !pHost->IsLandscapeDrawn() || g_nVertexCount == 0 || !m_bLoaded)
        return;
    g_TerrainDraw.m_pDevice = pDevice;
    // The stage matrices below are built from the device and camera matrices stored here, so this
    // has to come first.
    g_TerrainDraw.SetCamera(pHost->GetViewMatrix());
    if (pMatrix0 != nullptr && pMatrix1 != nullptr)
        SetPatchStageMatrices(pMatrix0, bGrid0, pMatrix1, bGrid1);
    else if (pMatrix0 != nullptr)
        SetPatchStageMatrix(0, pMatrix0, bGrid0);
    else if (pMatrix1 != nullptr)
        SetPatchStageMatrix(1, pMatrix1, bGrid1);

    g_aPatchRect[0] = x0;
    g_aPatchRect[1] = y0;
    g_aPatchRect[2] = x1;
    g_aPatchRect[3] = y1;
    g_nPatchTileLevel = g_nPatchTileX = g_nPatchTileY = -1;
    g_mPatchTileTexture = CMatrix4();
    g_pPatchDevice = pDevice;
    // Keeps ApplyPatchTile from running with the level of -1 until the walk has entered a tile.
    g_bPatchTileDirty = 0;
    const bool bHardware = !g_bSoftwareVertexProcessing;
    if (bUseTiles && bHardware)
    {
        pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    const int32_t N = g_nGridCells;
    // The root's mask. Testing for equality is enough only while the cells lie within 0 ... N,
    // which direct callers must ensure. A rectangle over the whole map gives 15 and skips all
    // clipping.
    uint32_t dwMask = 0;
    if (x0 == 0)
        dwMask |= SIDE_MIN_X;
    if (x1 == N)
        dwMask |= SIDE_MAX_X;
    if (y0 == 0)
        dwMask |= SIDE_MIN_Y;
    if (y1 == N)
        dwMask |= SIDE_MAX_Y;
    if (bUseTiles)
    {
        bool bTileStart = false, bRefine = false;
        GetRootTileFlags(bTileStart, bRefine);
        DrawPatchTiled(ROOT_NODE, bTileStart, bRefine, false, false, 0, 0, g_nHeightLevels, dwMask);
        // Direct3D holds a reference to a bound texture, so the last tile is released from the
        // stage.
        pDevice->SetTexture(0, nullptr);
    }
    else
        DrawPatchClipped(ROOT_NODE, N / 2, 0, 0, dwMask);

    // Only the stages this call switched to generated coordinates go back to their own coordinate
    // set.
    if (bHardware)
    {
        if (bUseTiles || pMatrix0 != nullptr)
        {
            pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        }
        if (pMatrix1 != nullptr)
        {
            pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        }
    }
}

void CLandscape::EndPatchDrawing()
{
    if (CTerrainDrawHost* pHost = g_LandscapeLinks.pDrawHost)
        if (m_pDevice != nullptr)
            pHost->SetViewAsWorld();
}

// The product takes a camera-space position to grid or world space first, then through the
// caller's matrix, so that matrix is written for cells if bGrid is set and for world units
// otherwise.
void CLandscape::SetPatchStageMatrix(uint32_t nStage, const CMatrix4* pMatrix, bool bGrid)
{
    if (g_bSoftwareVertexProcessing)
    {
        if (nStage == 0)
            WritePatchTexCoords(pMatrix, bGrid, nullptr, false);
        else
            WritePatchTexCoords(nullptr, false, pMatrix, bGrid);
        return;
    }
    IDirect3DDevice9* pDevice = g_TerrainDraw.m_pDevice;
    CMatrix4 mTexture;
    Matrix4Multiply(mTexture, bGrid ? g_TerrainDraw.m_mCameraToGrid : g_TerrainDraw.m_mCameraToWorld,
                    *pMatrix);
    pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + nStage),
                          reinterpret_cast<const D3DMATRIX*>(&mTexture));
}

void CLandscape::SetPatchStageMatrices(const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1,
                                       bool bGrid1)
{
    // In software both stages' coordinates are written in one call; in hardware the stages are
    // independent.
    if (g_bSoftwareVertexProcessing)
    {
        WritePatchTexCoords(pMatrix0, bGrid0, pMatrix1, bGrid1);
        return;
    }
    SetPatchStageMatrix(0, pMatrix0, bGrid0);
    SetPatchStageMatrix(1, pMatrix1, bGrid1);
}
