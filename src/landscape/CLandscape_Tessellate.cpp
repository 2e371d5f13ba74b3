#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/CTileCache.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>

// The quadtree is refined in three layers: quadrants wholly outside the view are marked and never
// split; above the lightmap page level every quadrant in view is split; at and below it a quadrant
// is split, and an edge midpoint added, only while the camera is within the split distance of the
// vertex's error code. A midpoint placed on an edge makes the neighbour across it split down to the
// same level, so both sides share it and no T-junction opens a crack; texture tiles force the split
// of every quadrant that is a tile of its own or lies under finer tiles.
//
// Room: a refinement of choice (view split above the page level, distance split, distance midpoint,
// tile split) is made only while the tree is a reserve short of the node budget and the vertices a
// reserve short of their capacity; the reserves cover the forced splits a refinement may set off.
// Forced splits and the midpoints that close the tree check the hard capacities themselves.

namespace
{
// The most nodes and vertices the forced splits of one refinement take in practice is a few per
// level; these leave room for several times that on the largest map.
constexpr int32_t NODE_RESERVE = 128;
constexpr int32_t VERTEX_RESERVE = 512;

// Per-frame inputs of the walk, set by Tessellate.
int32_t s_nPageLevel = 1;
int32_t s_nPyramidBase = 1;
bool s_bPyramid = false;
bool s_bErrorMap = false;

// The two quadrants that share each edge.
constexpr int EDGE_QUADRANTS[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};

inline STerrainNode& Node(uint16_t wNode)
{
    return g_aTerrainNodes[wNode];
}

inline int32_t OuterXEdge(int k)
{
    return k & 1;
}
inline int32_t OuterYEdge(int k)
{
    return 2 + (k >> 1);
}

// The centre of quadrant k of a node centred at (cx, cy) whose quadrants have level L >= 1.
inline void QuadrantCentre(int k, int32_t L, int32_t cx, int32_t cy, int32_t& qx, int32_t& qy)
{
    const int32_t h = 1 << (L - 1);
    qx = (k & 1) != 0 ? cx + h : cx - h;
    qy = (k & 2) != 0 ? cy + h : cy - h;
}

bool HasRoomToRefine()
{
    if (g_nNextNode - ROOT_NODE + NODE_RESERVE > g_nTerrainNodeBudget)
    {
        g_dwMeshLimits |= MESH_LIMIT_NODES;
        return false;
    }
    if (g_nVertexCount + VERTEX_RESERVE > TERRAIN_VERTEX_CAPACITY)
    {
        g_dwMeshLimits |= MESH_LIMIT_VERTICES;
        return false;
    }
    return true;
}

uint16_t AppendVertex(int32_t x, int32_t y)
{
    const float fHeight = g_pHeights != nullptr ? static_cast<float>(HeightAt(x, y)) : 0.0f;
    g_pVertexWrite[g_nVertexCount] = CVector3(static_cast<float>(x), static_cast<float>(y), fHeight);
    return static_cast<uint16_t>(g_nVertexCount++);
}

// The split test of grid vertex (x, y). Computed in 64 bits: a map wider than the camera clamp
// allows (over 2896 cells) would overflow 32.
bool PassesSplitTest(int32_t x, int32_t y)
{
    const int64_t dx = g_nCameraCellX - x;
    const int64_t dy = g_nCameraCellY - y;
    const uint8_t byCode = s_bErrorMap ? g_ErrorMap.GetCode(x, y) : 0;
    return static_cast<int64_t>(g_aSplitDistance[byCode]) > 128 * (dx * dx + dy * dy);
}

// The view class of quadrant k (centre (x, y), level L) of node A.
uint16_t ClassifyQuadrant(const STerrainNode& a, int k, int32_t L, int32_t x, int32_t y)
{
    if (a.m_byViewClass == CHILD_INSIDE)
        return CHILD_INSIDE;
    if (L < s_nPyramidBase || !s_bPyramid)
        return CHILD_CROSSING;
    const uint16_t wCode = a.m_awChild[k];
    if (wCode == CHILD_INSIDE || wCode == CHILD_CROSSING)
        return wCode;
    const SHeightRange& range = g_HeightPyramid.Entry(L, x >> L, y >> L);
    const float fHalf = static_cast<float>(1 << (L - 1));
    const float fX = static_cast<float>(x);
    const float fY = static_cast<float>(y);
    const float fMin = static_cast<float>(range.m_nMin);
    const float fMax = static_cast<float>(range.m_nMax);
    for (int i = 0; i < TERRAIN_VIEW_PLANES; ++i)
    {
        const SPlane& plane = g_aViewPlanes[i];
        const float px = fX + static_cast<float>(g_anNearCornerX[i]) * fHalf;
        const float py = fY + static_cast<float>(g_anNearCornerY[i]) * fHalf;
        const float ph = g_anNearHeightSelect[i] != 0 ? fMax : fMin;
        if (plane.m_vNormal.x * px + plane.m_vNormal.y * py + plane.m_vNormal.z * ph > plane.m_fDist)
            return CHILD_OUTSIDE;
    }
    for (int i = 0; i < TERRAIN_VIEW_PLANES; ++i)
    {
        const SPlane& plane = g_aViewPlanes[i];
        const float px = fX - static_cast<float>(g_anNearCornerX[i]) * fHalf;
        const float py = fY - static_cast<float>(g_anNearCornerY[i]) * fHalf;
        const float ph = g_anNearHeightSelect[i] != 0 ? fMin : fMax;
        if (plane.m_vNormal.x * px + plane.m_vNormal.y * py + plane.m_vNormal.z * ph > plane.m_fDist)
            return CHILD_CROSSING;
    }
    return CHILD_INSIDE;
}

void SplitQuadrant(int k, uint16_t wNode, int32_t L, int32_t cx, int32_t cy);
void OnQuadrantCulled(int k, uint16_t wNode, int32_t L, int32_t cx, int32_t cy);

// The midpoint of edge e of node A (level L + 1, centre (cx, cy)); shared with the neighbour
// across the edge, which is made to split down to A's level when it is coarser.
void MakeMidpoint(uint16_t wNode, int e, int32_t L, int32_t cx, int32_t cy)
{
    if (g_nVertexCount >= TERRAIN_VERTEX_CAPACITY)
    {
        g_dwMeshLimits |= MESH_LIMIT_VERTICES;
        return;
    }
    const int32_t s = 1 << L;
    int32_t x = cx;
    int32_t y = cy;
    int32_t nx = cx; // the centre of the square of A's size across the edge
    int32_t ny = cy;
    switch (e)
    {
    case 0:
        x -= s;
        nx -= 2 * s;
        break;
    case 1:
        x += s;
        nx += 2 * s;
        break;
    case 2:
        y -= s;
        ny -= 2 * s;
        break;
    default:
        y += s;
        ny += 2 * s;
        break;
    }
    STerrainNode& a = Node(wNode);
    const uint16_t wVertex = AppendVertex(x, y);
    a.m_awEdgeVertex[e] = wVertex;
    const uint16_t wNeighbour = a.m_awNeighbour[e];
    if (wNeighbour == 0)
        return;
    STerrainNode& m = Node(wNeighbour);
    if (m.m_awNeighbour[e ^ 1] == wNode)
    {
        m.m_awEdgeVertex[e ^ 1] = wVertex;
        return;
    }
    // The neighbour is one level coarser: its quadrant beside A is split to A's level.
    const int kOther = a.m_byQuadrant ^ (e < 2 ? 1 : 2);
    if (m.m_awChild[kOther] == CHILD_OUTSIDE)
    {
        a.m_awNeighbour[e] = 0;
        return;
    }
    if (m.m_awChild[kOther] < FIRST_NODE_RECORD)
    {
        // The coarser node's centre lies half its quadrant's side from the square's centre.
        const int32_t mx = (kOther & 1) != 0 ? nx - s : nx + s;
        const int32_t my = (kOther & 2) != 0 ? ny - s : ny + s;
        SplitQuadrant(kOther, wNeighbour, L + 1, mx, my);
    }
    const uint16_t wCode = m.m_awChild[kOther];
    if (wCode >= FIRST_NODE_RECORD)
    {
        // Linked both ways by the new child; a child that was there already is linked here.
        a.m_awNeighbour[e] = wCode;
        Node(wCode).m_awNeighbour[e ^ 1] = wNode;
        Node(wCode).m_awEdgeVertex[e ^ 1] = wVertex;
    }
    else
        a.m_awNeighbour[e] = 0;
}

// Links a new node across one of its edges: toward a sibling (inner) or toward the parent's
// neighbour (outer).
void LinkInner(uint16_t wNode, uint16_t wChild, int nEdge, int j)
{
    const uint16_t wCode = Node(wNode).m_awChild[j];
    STerrainNode& c = Node(wChild);
    if (wCode >= FIRST_NODE_RECORD)
    {
        c.m_awNeighbour[nEdge] = wCode;
        Node(wCode).m_awNeighbour[nEdge ^ 1] = wChild;
    }
    else if (wCode == CHILD_OUTSIDE)
        c.m_awNeighbour[nEdge] = 0;
    else
        c.m_awNeighbour[nEdge] = wNode;
}

void LinkOuter(const STerrainNode& a, uint16_t wChild, int nEdge, int j)
{
    const uint16_t wOther = a.m_awNeighbour[nEdge];
    STerrainNode& c = Node(wChild);
    if (wOther >= FIRST_NODE_RECORD && Node(wOther).m_awChild[j] >= CHILD_OUTSIDE)
    {
        const uint16_t wCode = Node(wOther).m_awChild[j];
        if (wCode >= FIRST_NODE_RECORD)
        {
            c.m_awNeighbour[nEdge] = wCode;
            Node(wCode).m_awNeighbour[nEdge ^ 1] = wChild;
        }
        else
            c.m_awNeighbour[nEdge] = 0;
    }
    else
        c.m_awNeighbour[nEdge] = wOther;
}

// The child node of quadrant k of A, centred at (qx, qy), of view class wClass.
void CreateChild(int k, uint16_t wNode, int32_t qx, int32_t qy, uint16_t wClass)
{
    if (g_nNextNode >= TERRAIN_NODE_CAPACITY || g_nVertexCount >= TERRAIN_VERTEX_CAPACITY)
    {
        g_dwMeshLimits |= g_nNextNode >= TERRAIN_NODE_CAPACITY ? MESH_LIMIT_NODES : MESH_LIMIT_VERTICES;
        return;
    }
    STerrainNode& a = Node(wNode);
    const uint16_t wChild = static_cast<uint16_t>(g_nNextNode);
    a.m_awChild[k] = wChild;
    STerrainNode& c = Node(wChild);
    for (int i = 0; i < 4; ++i)
        c.m_awChild[i] = c.m_awEdgeVertex[i] = c.m_awNeighbour[i] = 0;
    LinkInner(wNode, wChild, OuterXEdge(k) ^ 1, k ^ 1);
    LinkInner(wNode, wChild, OuterYEdge(k) ^ 1, k ^ 2);
    LinkOuter(a, wChild, OuterXEdge(k), k ^ 1);
    LinkOuter(a, wChild, OuterYEdge(k), k ^ 2);
    ++g_nNextNode;
    c.m_wCentreVertex = AppendVertex(qx, qy);
    c.m_byQuadrant = static_cast<uint8_t>(k);
    c.m_byViewClass = static_cast<uint8_t>(wClass);
}

// The split of quadrant k once it is known to be in view: both outer midpoints first, so that the
// neighbours across them are of A's level when the child is linked, then the child.
void SplitInView(int k, uint16_t wNode, int32_t L, int32_t cx, int32_t cy, uint16_t wClass)
{
    if (Node(wNode).m_awEdgeVertex[OuterXEdge(k)] == 0)
        MakeMidpoint(wNode, OuterXEdge(k), L, cx, cy);
    if (Node(wNode).m_awEdgeVertex[OuterYEdge(k)] == 0)
        MakeMidpoint(wNode, OuterYEdge(k), L, cx, cy);
    int32_t qx;
    int32_t qy;
    QuadrantCentre(k, L, cx, cy, qx, qy);
    CreateChild(k, wNode, qx, qy, wClass);
}

// Classifies quadrant k (level L) of node A centred at (cx, cy) and, unless it is outside the view,
// splits it. Called only for a quadrant coded 0, 1 or 2.
void SplitQuadrant(int k, uint16_t wNode, int32_t L, int32_t cx, int32_t cy)
{
    int32_t qx;
    int32_t qy;
    QuadrantCentre(k, L, cx, cy, qx, qy);
    const uint16_t wClass = ClassifyQuadrant(Node(wNode), k, L, qx, qy);
    if (wClass == CHILD_OUTSIDE)
    {
        Node(wNode).m_awChild[k] = CHILD_OUTSIDE;
        OnQuadrantCulled(k, wNode, L, cx, cy);
        return;
    }
    SplitInView(k, wNode, L, cx, cy, wClass);
}

// Quadrant k of A is outside the view: each of its outer edges still gets its midpoint when the
// sibling sharing that edge is in view, because the sibling's fan must stop there.
void OnQuadrantCulled(int k, uint16_t wNode, int32_t L, int32_t cx, int32_t cy)
{
    for (int nSide = 0; nSide < 2; ++nSide)
    {
        const int e = nSide == 0 ? OuterXEdge(k) : OuterYEdge(k);
        const int j = nSide == 0 ? k ^ 2 : k ^ 1;
        STerrainNode& a = Node(wNode);
        if (a.m_awEdgeVertex[e] != 0 || a.m_awChild[j] == CHILD_OUTSIDE)
            continue;
        if (a.m_awChild[j] == CHILD_UNTESTED)
        {
            int32_t qx;
            int32_t qy;
            QuadrantCentre(j, L, cx, cy, qx, qy);
            const uint16_t wClass = ClassifyQuadrant(a, j, L, qx, qy);
            a.m_awChild[j] = wClass;
            if (wClass == CHILD_OUTSIDE)
            {
                OnQuadrantCulled(j, wNode, L, cx, cy);
                continue;
            }
        }
        MakeMidpoint(wNode, e, L, cx, cy);
    }
}

// At and below the page level: split by distance.
void RefinePageNode(uint16_t wNode, int32_t L, int32_t cx, int32_t cy)
{
    if (L > 0)
        for (int k = 0; k < 4; ++k)
        {
            int32_t qx;
            int32_t qy;
            QuadrantCentre(k, L, cx, cy, qx, qy);
            if (Node(wNode).m_awChild[k] < CHILD_OUTSIDE)
            {
                const uint16_t wClass = ClassifyQuadrant(Node(wNode), k, L, qx, qy);
                if (wClass == CHILD_OUTSIDE)
                {
                    Node(wNode).m_awChild[k] = CHILD_OUTSIDE;
                    OnQuadrantCulled(k, wNode, L, cx, cy);
                }
                else if (PassesSplitTest(qx, qy) && HasRoomToRefine())
                    SplitInView(k, wNode, L, cx, cy, wClass);
            }
            const uint16_t wChild = Node(wNode).m_awChild[k];
            if (wChild >= FIRST_NODE_RECORD)
                RefinePageNode(wChild, L - 1, qx, qy);
        }
    const int32_t s = 1 << L;
    for (int e = 0; e < 4; ++e)
    {
        const STerrainNode& a = Node(wNode);
        if (a.m_awEdgeVertex[e] != 0)
            continue;
        const int kFirst = EDGE_QUADRANTS[e][0];
        const int kSecond = EDGE_QUADRANTS[e][1];
        if (a.m_awChild[kFirst] == CHILD_OUTSIDE && a.m_awChild[kSecond] == CHILD_OUTSIDE)
            continue;
        const int32_t x = e == 0 ? cx - s : (e == 1 ? cx + s : cx);
        const int32_t y = e == 2 ? cy - s : (e == 3 ? cy + s : cy);
        if (PassesSplitTest(x, y) && HasRoomToRefine())
            MakeMidpoint(wNode, e, L, cx, cy);
    }
}

// Above the page level: every quadrant in view is split.
void TessellateNode(uint16_t wNode, int32_t L, int32_t cx, int32_t cy)
{
    if (L + 1 == s_nPageLevel)
    {
        RefinePageNode(wNode, L, cx, cy);
        return;
    }
    for (int k = 0; k < 4; ++k)
    {
        if (Node(wNode).m_awChild[k] < CHILD_OUTSIDE && HasRoomToRefine())
            SplitQuadrant(k, wNode, L, cx, cy);
        const uint16_t wChild = Node(wNode).m_awChild[k];
        if (wChild >= FIRST_NODE_RECORD)
        {
            int32_t qx;
            int32_t qy;
            QuadrantCentre(k, L, cx, cy, qx, qy);
            TessellateNode(wChild, L - 1, qx, qy);
        }
    }
}

inline bool StrictlyInside(const STileRect& r, int32_t x, int32_t y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

// The tile pass: splits every quadrant in view that starts a tile of its level or lies under finer
// tiles, and records both in the node's tile flags for the emission.
void RefineForTiles(uint16_t wNode, int32_t L, int32_t px, int32_t py)
{
    Node(wNode).m_wTileFlags = 0;
    // Quadrants of level 0 are single cells: never split, so no tile starts at one.
    if (L < 1)
        return;
    const int32_t h = 1 << (L - 1);
    for (int k = 0; k < 4; ++k)
    {
        const int32_t x = 2 * px + (k & 1);
        const int32_t y = 2 * py + (k >> 1);
        const bool bRefine = StrictlyInside(g_TileCache.m_aFinerCovered[L], x, y);
        const bool bRing = StrictlyInside(g_TileCache.m_aNeeded[L], x, y) &&
                           !StrictlyInside(g_TileCache.m_aFinerNeeded[L], x, y);
        if (!bRefine && !bRing)
            continue;
        // The node's centre from the child's position: the quadrant centre less half its side.
        const int32_t qx = (x << L) + h;
        const int32_t qy = (y << L) + h;
        const int32_t cx = (k & 1) != 0 ? qx - h : qx + h;
        const int32_t cy = (k & 2) != 0 ? qy - h : qy + h;
        if (Node(wNode).m_awChild[k] < CHILD_OUTSIDE && HasRoomToRefine())
            SplitQuadrant(k, wNode, L, cx, cy);
        const uint16_t wChild = Node(wNode).m_awChild[k];
        if (wChild < FIRST_NODE_RECORD)
            continue;
        if (bRefine)
        {
            Node(wNode).m_wTileFlags |= static_cast<uint16_t>(1u << k);
            RefineForTiles(wChild, L - 1, x, y);
        }
        if (bRing)
            Node(wNode).m_wTileFlags |= static_cast<uint16_t>(0x10u << k);
    }
}

// The frame's view data in grid space, and the camera cell.
void SetupView(const SPlane* pPlanes, const CVector3& vCamera, int32_t N)
{
    for (int i = 0; i < TERRAIN_VIEW_PLANES; ++i)
    {
        const SPlane& plane = pPlanes[i];
        g_anNearCornerX[i] = plane.m_vNormal.x >= 0.0f ? -1 : 1;
        g_anNearCornerY[i] = plane.m_vNormal.y >= 0.0f ? -1 : 1;
        g_anNearHeightSelect[i] = plane.m_vNormal.z <= 0.0f ? 1 : 0;
        g_aViewPlanes[i] = plane;
        g_aViewPlanes[i].m_vNormal.x *= g_fGridScale;
        g_aViewPlanes[i].m_vNormal.y *= g_fGridScale;
        g_aViewPlanes[i].m_vNormal.z *= g_fHeightScale;
    }
    const int32_t K = GetCameraClampMargin(N);
    g_nCameraCellX = ClampCameraCell(vCamera.x * g_fInvGridScale, N, K);
    g_nCameraCellY = ClampCameraCell(vCamera.y * g_fInvGridScale, N, K);
}
} // namespace

int32_t GetCameraClampMargin(int32_t N)
{
    // 2896 is the integer part of the square root of 2^23: with the camera within this many cells
    // of the map's far corner the split test's 128 (dx^2 + dy^2) stays below 2^31.
    return std::max(0, 2896 - N);
}

int32_t ClampCameraCell(float fCells, int32_t N, int32_t K)
{
    // Truncation toward zero after adding a half: 2.5 gives 3, -3.7 gives -3. The float is bounded
    // first so the conversion is defined for any camera.
    const float fLimit = static_cast<float>(N + K) + 1.0f;
    const float fRounded = std::clamp(fCells + 0.5f, -fLimit, fLimit);
    const int32_t nCell = std::isnan(fRounded) ? 0 : static_cast<int32_t>(fRounded);
    return std::clamp(nCell, -K, N + K);
}

void CLandscape::Tessellate()
{
    if (!m_bLoaded || g_nHeightLevels < 1)
        return;
    const float fZoom =
        g_LandscapeLinks.pfnGetCameraZoom != nullptr ? g_LandscapeLinks.pfnGetCameraZoom() : 1.0f;
    if (std::fabs(fZoom - m_fCameraZoom) > 0.001f)
        RecomputeParameters();

    g_dwMeshLimits = 0;
    g_nNextNode = ROOT_NODE + 1;
    STerrainNode& root = g_aTerrainNodes[ROOT_NODE];
    root = STerrainNode{};
    root.m_byViewClass = CHILD_CROSSING;

    // The vertex target: the processor's own array, copied into the device buffer at the end. No
    // buffer leaves the frame without terrain: the root is marked outside the view, so the
    // emission and the patches find nothing to draw.
    g_nVertexCount = g_nTessellationVertexCount = 0;
    g_pVertexWrite = nullptr;
    if (g_bSoftwareVertexProcessing)
        g_pVertexWrite = g_pSourceVertices;
    else if (m_pPositionBuffer != nullptr)
        g_pVertexWrite = GetTerrainStagingVertices();
    if (g_pVertexWrite == nullptr)
    {
        for (uint16_t& wCode : root.m_awChild)
            wCode = CHILD_OUTSIDE;
        return;
    }

    const int32_t n = g_nHeightLevels;
    const int32_t N = g_nHeightCells;
    AppendVertex(N / 2, N / 2);
    AppendVertex(0, 0);
    AppendVertex(N, 0);
    AppendVertex(N, N);
    AppendVertex(0, N);

    // The page level comes from the file; the loader keeps it within 1 ... n, and so does this.
    s_nPageLevel = std::clamp<int32_t>(g_LandHeader.m_nPageLevel, 1, n);
    g_wPageLevel = static_cast<uint16_t>(s_nPageLevel);
    s_bPyramid = g_HeightPyramid.IsBuilt();
    s_nPyramidBase = s_bPyramid ? g_HeightPyramid.GetBase() : n + 1;
    s_bErrorMap = g_ErrorMap.IsBuilt() && g_ErrorMap.GetSide() == N + 1;

    // Without a view the whole map is in view: planes that no point lies outside.
    SPlane aPlanes[TERRAIN_VIEW_PLANES];
    for (SPlane& plane : aPlanes)
    {
        plane.m_vNormal = CVector3(0.0f, 0.0f, 0.0f);
        plane.m_fDist = 1.0f;
    }
    CVector3 vCamera(0.0f, 0.0f, 0.0f);
    if (g_LandscapeLinks.pfnGetView != nullptr && !g_LandscapeLinks.pfnGetView(aPlanes, vCamera))
    {
        for (SPlane& plane : aPlanes)
        {
            plane.m_vNormal = CVector3(0.0f, 0.0f, 0.0f);
            plane.m_fDist = 1.0f;
        }
        vCamera = CVector3(0.0f, 0.0f, 0.0f);
    }
    SetupView(aPlanes, vCamera, N);

    g_TileCache.SelectLevels(vCamera, *this);
    if (StrictlyInside(g_TileCache.m_aFinerCovered[n], 0, 0))
        RefineForTiles(ROOT_NODE, n - 1, 0, 0);
    TessellateNode(ROOT_NODE, n - 1, N / 2, N / 2);

    g_pVertexWrite = nullptr;
    if (!g_bSoftwareVertexProcessing &&
        !UploadPositions(GetTerrainStagingVertices(), static_cast<uint32_t>(g_nVertexCount)))
    {
        // As if the buffer could not be had at the start: nothing of this mesh is drawn.
        g_nVertexCount = 0;
        for (uint16_t& wCode : g_aTerrainNodes[ROOT_NODE].m_awChild)
            wCode = CHILD_OUTSIDE;
    }
    g_nTessellationVertexCount = g_nVertexCount;
    if (g_LandscapeLinks.pfnGetGameTime != nullptr)
        m_dFillTime = g_LandscapeLinks.pfnGetGameTime();
    ReportMeshLimits();
}

void CLandscape::ReportMeshLimits()
{
    if (g_dwMeshLimits == 0 || m_bMeshLimitsReported)
        return;
    m_bMeshLimitsReported = true;
    const char* pszWhat = (g_dwMeshLimits & MESH_LIMIT_EMISSION) != 0 ? "fans or switch records"
                          : (g_dwMeshLimits & MESH_LIMIT_NODES) != 0  ? "nodes"
                                                                      : "vertices";
    Report("Terrain mesh: a frame reached the mesh's capacity of %s; some ground is drawn coarser or "
           "left out.\n",
           pszWhat);
}
