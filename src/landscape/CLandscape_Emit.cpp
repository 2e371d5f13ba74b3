#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainMesh.h"
#include "platform/d3d9/D3D9.h"

#include <cstring>

// The emission walks the frame's quadtree once and writes it as triangle fans around the node
// centres. Every texture tile's fans are written in one run that begins with its tile record: a
// node under finer tiles is met once as part of the tile enclosing it (writing that tile's fans)
// and once in a search that writes nothing itself and only goes down to where the finer tiles
// start. Below the page level, and wherever no finer tile is involved, a subtree is written by one
// tight recursion with no texture bookkeeping.
//
// Room: before a node's fans the emission checks that they fit (fans, indices and, with software
// processing, output vertices); a switch record that does not fit stops the emission as well,
// since the fans after it would be drawn with the wrong texture. The tessellation's node budget
// keeps a frame from getting there.

namespace
{
// Most that one node's fans take: 10 indices (mask 0 with all midpoints), 2 fans, 9 vertices.
constexpr int32_t MAX_NODE_INDICES = 10;
constexpr int32_t MAX_NODE_FANS = 2;
constexpr int32_t MAX_NODE_VERTICES = 9;

// The walk's state for one emission.
struct SEmission
{
    uint16_t* m_pIndices = nullptr;
    bool m_bStopped = false; // out of room: nothing more is written this frame
    int32_t m_nPageLevel = 1;
    // Software vertex processing: the output buffers and the page and tile context.
    bool m_bVertices = false;
    CVector3* m_pPositions = nullptr;
    STransformedVertex* m_pTransformed = nullptr;
    uint32_t m_dwPageStamp = 0;
    float m_fPageOriginX = 0.0f;
    float m_fPageOriginY = 0.0f;
    float m_fPageScale = 0.0f;
    float m_fPageOffset = 0.0f;
    uint32_t m_dwTileStamp = 0;
    uint16_t m_wTileLevel = 0;
    float m_fTileOriginX = 0.0f;
    float m_fTileOriginY = 0.0f;
    float m_fTileScale = 0.0f;
};
SEmission s_Emit;

inline STerrainNode& Node(uint16_t wNode)
{
    return g_aTerrainNodes[wNode];
}

// A switch record goes behind the last one, or over it when no fan was written since it came.
template <class TRecord, class TFan>
bool AppendSwitch(TRecord* pList, int32_t& nCount, TFan TRecord::*pFan, const TRecord& record)
{
    if (nCount > 0 && static_cast<int32_t>(pList[nCount - 1].*pFan) == g_nFanCount)
    {
        pList[nCount - 1] = record;
        return true;
    }
    if (nCount >= TERRAIN_SWITCH_CAPACITY)
        return false;
    pList[nCount++] = record;
    return true;
}

void Stop()
{
    s_Emit.m_bStopped = true;
    g_dwMeshLimits |= MESH_LIMIT_EMISSION;
}

void BeginTile(uint16_t x, uint16_t y, uint16_t wLevel)
{
    const STileSwitch record{x, y, wLevel, static_cast<uint16_t>(g_nFanCount)};
    if (!AppendSwitch(g_aTileSwitches, g_nTileSwitchCount, &STileSwitch::m_wFan, record))
        Stop();
    if (!s_Emit.m_bVertices)
        return;
    s_Emit.m_dwTileStamp = (static_cast<uint32_t>(x) << 16) + y;
    s_Emit.m_wTileLevel = wLevel;
    s_Emit.m_fTileOriginX = static_cast<float>(static_cast<int32_t>(x) << wLevel);
    s_Emit.m_fTileOriginY = static_cast<float>(static_cast<int32_t>(y) << wLevel);
    s_Emit.m_fTileScale = 1.0f / static_cast<float>(1 << wLevel);
}

void BeginPage(uint16_t x, uint16_t y)
{
    const SPageSwitch record{x, y, g_nFanCount};
    if (!AppendSwitch(g_aPageSwitches, g_nPageSwitchCount, &SPageSwitch::m_nFan, record))
        Stop();
    if (!s_Emit.m_bVertices)
        return;
    // Set 2 runs from 1/2^P at the page's min edge to 1 - 1/2^P at its max edge: the page texture
    // keeps a one-texel margin on each side. Written as offset + scale x (x - page min), which also
    // holds for pages of two cells, where the margins meet in the middle.
    const int32_t nSide = 1 << s_Emit.m_nPageLevel;
    s_Emit.m_dwPageStamp = (static_cast<uint32_t>(x) << 16) + y;
    s_Emit.m_fPageOriginX = static_cast<float>(x * nSide);
    s_Emit.m_fPageOriginY = static_cast<float>(y * nSide);
    s_Emit.m_fPageScale = static_cast<float>(nSide - 2) / static_cast<float>(nSide * nSide);
    s_Emit.m_fPageOffset = 1.0f / static_cast<float>(nSide);
}

// The output vertex of tessellation vertex s in the current page and tile: made on its first use
// there, found through its remap record after.
uint16_t PutVertex(uint16_t s)
{
    SVertexRemap& remap = g_pVertexRemap[s];
    if (remap.m_dwPageStamp == s_Emit.m_dwPageStamp && remap.m_dwTileStamp == s_Emit.m_dwTileStamp &&
        remap.m_wTileLevel == s_Emit.m_wTileLevel)
        return remap.m_wOutputVertex;
    const uint16_t wOut = g_wOutputVertexCount++;
    remap.m_dwPageStamp = s_Emit.m_dwPageStamp;
    remap.m_dwTileStamp = s_Emit.m_dwTileStamp;
    remap.m_wTileLevel = s_Emit.m_wTileLevel;
    remap.m_wOutputVertex = wOut;
    const CVector3& v = g_pSourceVertices[s];
    s_Emit.m_pPositions[wOut] = v;
    STransformedVertex& t = s_Emit.m_pTransformed[wOut];
    t.m_fU1 = (v.x - s_Emit.m_fTileOriginX) * s_Emit.m_fTileScale;
    t.m_fV1 = (v.y - s_Emit.m_fTileOriginY) * s_Emit.m_fTileScale;
    t.m_fU2 = s_Emit.m_fPageOffset + (v.x - s_Emit.m_fPageOriginX) * s_Emit.m_fPageScale;
    t.m_fV2 = s_Emit.m_fPageOffset + (v.y - s_Emit.m_fPageOriginY) * s_Emit.m_fPageScale;
    return wOut;
}

// The quadrants of a node whose fans are not written are marked outside the view, so that nobody
// reading the tree (the patch drawing) takes the node's fan entry, left from an older frame, for
// this frame's.
void MarkNotDrawn(STerrainNode& node)
{
    for (uint16_t& wCode : node.m_awChild)
        if (wCode < CHILD_OUTSIDE)
            wCode = CHILD_OUTSIDE;
}

// The node's own fans for the mask, with its corners.
template <bool VERTICES>
void WriteNodeFans(uint16_t wNode, uint32_t nMask, const uint16_t awCorner[4])
{
    STerrainNode& node = Node(wNode);
    if (!s_Emit.m_bStopped &&
        (g_nFanCount + MAX_NODE_FANS > TERRAIN_FAN_CAPACITY ||
         g_nIndexCount + MAX_NODE_INDICES > TERRAIN_INDEX_CAPACITY ||
         (VERTICES && g_wOutputVertexCount + MAX_NODE_VERTICES > TERRAIN_OUTPUT_VERTEX_CAPACITY)))
        Stop();
    if (s_Emit.m_bStopped)
    {
        MarkNotDrawn(node);
        return;
    }
    uint16_t awFan[MAX_NODE_INDICES];
    int anLength[2];
    const int nFans =
        BuildNodeFans(nMask, node.m_wCentreVertex, awCorner, node.m_awEdgeVertex, awFan, anLength);
    if (nFans == 0)
    {
        MarkNotDrawn(node);
        return;
    }
    g_aNodeFirstFan[wNode] = static_cast<uint32_t>(g_nFanCount) | (nFans == 2 ? NODE_TWO_FANS : 0u);
    uint16_t* pOut = s_Emit.m_pIndices + g_nIndexCount;
    const uint16_t* pIn = awFan;
    for (int f = 0; f < nFans; ++f)
    {
        g_aFanStart[g_nFanCount++] = g_nIndexCount;
        for (int i = 0; i < anLength[f]; ++i)
            *pOut++ = VERTICES ? PutVertex(*pIn++) : *pIn++;
        g_nIndexCount += anLength[f];
    }
}

// Corners of child i from the parent's corners c, midpoints m and centre.
inline void ChildCorners(int i, const uint16_t c[4], const uint16_t m[4], uint16_t wCentre, uint16_t out[4])
{
    switch (i)
    {
    case 0:
        out[0] = c[0], out[1] = m[2], out[2] = wCentre, out[3] = m[0];
        break;
    case 1:
        out[0] = m[2], out[1] = c[1], out[2] = m[1], out[3] = wCentre;
        break;
    case 2:
        out[0] = m[0], out[1] = wCentre, out[2] = m[3], out[3] = c[3];
        break;
    default:
        out[0] = wCentre, out[1] = m[1], out[2] = c[2], out[3] = m[3];
        break;
    }
}

// A whole subtree's fans, children before their parent, without texture switches.
template <bool VERTICES>
void EmitSubtree(uint16_t wNode, const uint16_t awCorner[4])
{
    const STerrainNode& node = Node(wNode);
    uint32_t nMask = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t wCode = node.m_awChild[i];
        if (wCode < CHILD_OUTSIDE)
            continue;
        nMask |= 1u << i;
        if (wCode >= FIRST_NODE_RECORD)
        {
            uint16_t awChild[4];
            ChildCorners(i, awCorner, node.m_awEdgeVertex, node.m_wCentreVertex, awChild);
            EmitSubtree<VERTICES>(wCode, awChild);
        }
    }
    if (nMask != 15)
        WriteNodeFans<VERTICES>(wNode, nMask, awCorner);
}

void EmitNode(uint16_t wNode, bool bTileStart, bool bRefine, bool bInTile, bool bSearchOnly, uint16_t x,
              uint16_t y, uint16_t wLevel, const uint16_t awCorner[4]);

// The node's part of the current tile: each split child that starts no tile of its own is walked
// (as part of this tile when bTiles, with its refine bit), and the quadrants left unsplit in view
// are the node's own fans. Without bTiles the node's tile flags are not read (they are valid only
// where the tile pass went).
void EmitTilePart(uint16_t wNode, uint16_t x, uint16_t y, uint16_t wLevel, const uint16_t awCorner[4],
                  bool bTiles)
{
    const STerrainNode& node = Node(wNode);
    const uint16_t wFlags = bTiles ? node.m_wTileFlags : 0;
    uint32_t nMask = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t wCode = node.m_awChild[i];
        if (wCode < CHILD_OUTSIDE)
            continue;
        nMask |= 1u << i;
        if (wCode >= FIRST_NODE_RECORD && (wFlags & (0x10u << i)) == 0)
        {
            uint16_t awChild[4];
            ChildCorners(i, awCorner, node.m_awEdgeVertex, node.m_wCentreVertex, awChild);
            EmitNode(wCode, false, (wFlags & (1u << i)) != 0, bTiles, false,
                     static_cast<uint16_t>(2 * x + (i & 1)), static_cast<uint16_t>(2 * y + (i >> 1)),
                     static_cast<uint16_t>(wLevel - 1), awChild);
        }
    }
    if (nMask == 15)
        return;
    if (s_Emit.m_bVertices)
        WriteNodeFans<true>(wNode, nMask, awCorner);
    else
        WriteNodeFans<false>(wNode, nMask, awCorner);
}

void EmitNode(uint16_t wNode, bool bTileStart, bool bRefine, bool bInTile, bool bSearchOnly, uint16_t x,
              uint16_t y, uint16_t wLevel, const uint16_t awCorner[4])
{
    // Once stopped, the walk goes on only to mark what it does not write.
    if (bTileStart && !s_Emit.m_bStopped)
        BeginTile(x, y, wLevel);
    if (wLevel == s_Emit.m_nPageLevel && !s_Emit.m_bStopped)
        BeginPage(x, y);
    if (!bRefine)
    {
        if (wLevel > s_Emit.m_nPageLevel)
            // Above the page level every quadrant in view is split and walked down to its page,
            // unless the tessellation ran out of room there: such a quadrant is drawn as part of
            // this node rather than left open.
            EmitTilePart(wNode, x, y, wLevel, awCorner, false);
        else if (s_Emit.m_bVertices)
            EmitSubtree<true>(wNode, awCorner);
        else
            EmitSubtree<false>(wNode, awCorner);
        return;
    }
    if (!bSearchOnly)
        EmitTilePart(wNode, x, y, wLevel, awCorner, true);
    if (bInTile)
        return;
    // The search: down to the children where finer tiles start or lie.
    const STerrainNode& node = Node(wNode);
    const uint16_t wFlags = node.m_wTileFlags;
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t wCode = node.m_awChild[i];
        const bool bChildRefine = (wFlags & (1u << i)) != 0;
        const bool bChildStart = (wFlags & (0x10u << i)) != 0;
        if (wCode < FIRST_NODE_RECORD || (!bChildRefine && !bChildStart))
            continue;
        uint16_t awChild[4];
        ChildCorners(i, awCorner, node.m_awEdgeVertex, node.m_wCentreVertex, awChild);
        EmitNode(wCode, bChildStart, bChildRefine, false, !bChildStart,
                 static_cast<uint16_t>(2 * x + (i & 1)), static_cast<uint16_t>(2 * y + (i >> 1)),
                 static_cast<uint16_t>(wLevel - 1), awChild);
    }
}

inline bool StrictlyInside(const STileRect& r, int32_t x, int32_t y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

// The closing record: a last record with no fan after it is dropped, and the record behind the
// last one takes the frame's fan count.
template <class TRecord, class TFan>
void CloseSwitches(TRecord* pList, int32_t& nCount, TFan TRecord::*pFan)
{
    if (nCount > 0 && static_cast<int32_t>(pList[nCount - 1].*pFan) == g_nFanCount)
        --nCount;
    pList[nCount].*pFan = static_cast<TFan>(g_nFanCount);
}
} // namespace

void CLandscape::EmitMesh()
{
    if (!m_bLoaded)
        return;
    s_Emit = SEmission();
    g_nIndexCount = g_nFanCount = g_nPageSwitchCount = g_nTileSwitchCount = 0;

    // Every buffer locked, or the frame goes without terrain: no fans, nothing half written. The
    // indices are written into the processor's array and only the frame's go to the device.
    void* pIndices = m_pIndexBuffer != nullptr ? GetTerrainStagingIndices() : nullptr;
    bool bLocked = pIndices != nullptr;
    bool bPositionsLocked = false;
    bool bTransformedLocked = false;
    if (bLocked && g_bSoftwareVertexProcessing)
    {
        void* pPositions = nullptr;
        void* pTransformed = nullptr;
        bPositionsLocked = m_pPositionBuffer != nullptr &&
                           m_pPositionBuffer->Lock(0, 0, &pPositions, D3DLOCK_DISCARD) == D3D_OK &&
                           pPositions != nullptr;
        bTransformedLocked = bPositionsLocked && m_pTransformedBuffer != nullptr &&
                             m_pTransformedBuffer->Lock(0, 0, &pTransformed, D3DLOCK_DISCARD) == D3D_OK &&
                             pTransformed != nullptr;
        bLocked = bTransformedLocked;
        m_bPositionBufferLocked = bPositionsLocked ? 1 : 0;
        s_Emit.m_bVertices = true;
        s_Emit.m_pPositions = static_cast<CVector3*>(pPositions);
        s_Emit.m_pTransformed = static_cast<STransformedVertex*>(pTransformed);
        g_pVertexWrite = s_Emit.m_pPositions;
        g_wOutputVertexCount = 0;
    }

    if (bLocked)
    {
        s_Emit.m_pIndices = static_cast<uint16_t*>(pIndices);
        s_Emit.m_nPageLevel = g_wPageLevel;
        const int32_t n = g_nHeightLevels;
        const bool bRefine = StrictlyInside(g_TileCache.m_aFinerCovered[n], 0, 0);
        const bool bTileStart = StrictlyInside(g_TileCache.m_aNeeded[n], 0, 0) &&
                                !StrictlyInside(g_TileCache.m_aFinerNeeded[n], 0, 0);
        static const uint16_t awRootCorners[4] = {1, 2, 3, 4};
        EmitNode(ROOT_NODE, bTileStart, bRefine, false, false, 0, 0, static_cast<uint16_t>(n), awRootCorners);
    }
    else
    {
        g_nIndexCount = g_nFanCount = g_nPageSwitchCount = g_nTileSwitchCount = 0;
    }

    if (s_Emit.m_bVertices)
    {
        if (bTransformedLocked)
            m_pTransformedBuffer->Unlock();
        if (bPositionsLocked)
            m_pPositionBuffer->Unlock();
        m_bPositionBufferLocked = 0;
        g_pVertexWrite = nullptr;
        std::memset(g_pVertexRemap, 0xFF,
                    sizeof(SVertexRemap) * static_cast<size_t>(g_nTessellationVertexCount));
        g_nVertexCount = bLocked ? g_wOutputVertexCount : 0;
    }
    if (g_nIndexCount > 0 && !UploadIndices(GetTerrainStagingIndices(), static_cast<uint32_t>(g_nIndexCount)))
        g_nIndexCount = g_nFanCount = g_nPageSwitchCount = g_nTileSwitchCount = 0;

    g_aFanStart[g_nFanCount] = g_nIndexCount;
    CloseSwitches(g_aPageSwitches, g_nPageSwitchCount, &SPageSwitch::m_nFan);
    CloseSwitches(g_aTileSwitches, g_nTileSwitchCount, &STileSwitch::m_wFan);
    ReportMeshLimits();
}
